// The parser frame: type byte, mode, position line and dispatch.
#include "parser/parser.h"

#include "codec/field_codec.h"
#include "codec/print.h"
#include "parser/handlers.h"

namespace kel {

ParserMode ModeOf(int searchbyte, int entnum) {
  ParserMode mode;
  mode.show = searchbyte == NOSEARCH;
  mode.searchbyte = searchbyte;
  mode.entity = entnum;
  switch (entnum) {
    case REMDAMAGE:
      mode.op = Operation::kBlankDamage;
      break;
    case REMCLIENTDATA:
      mode.op = Operation::kCleanClientData;
      break;
    case RCLANDAMAGE:
      mode.op = Operation::kCleanAll;
      break;
    case REMANGLESONLY:
      mode.op = Operation::kAnglesOnly;
      break;
    case CAMPOSITION:
      mode.op = Operation::kPlaceCamera;
      break;
    default:
      mode.op = searchbyte == COMPRESSION ? Operation::kCompress : Operation::kRead;
      break;
  }
  return mode;
}

int parser(DemoStream& arc, RunState& run, const BlockSpan& block, int searchbyte, int entnum, std::ostream& out) {
  return parser(arc, run, block, ModeOf(searchbyte, entnum), out);
}

int parser(DemoStream& arc, RunState& run, const BlockSpan& block, const ParserMode& mode, std::ostream& out) {
  const int typebyte = ReadByte(arc);
  if (typebyte < 0) return 0;  // nothing left in the block or the file

  handlers::Call c{arc, run, block, out, mode};
  if (typebyte == mode.searchbyte && handlers::Removes(mode.op))
    Print(out,
          "Posici"
          "\xA2"
          "n %d.\n",
          static_cast<int>(arc.Tell()));

  if (typebyte <= UPDATEFRAGS) return handlers::ServerMessage(c, typebyte);
  if (typebyte == CLIENTDATA) return handlers::ClientData(c);
  if (typebyte <= SPAWNBASELINE) return handlers::SpawnMessage(c, typebyte);
  if (typebyte <= SELLSCREEN) return handlers::EventMessage(c, typebyte);
  if (typebyte & UPDATEENTITY) return handlers::EntityUpdate(c, typebyte);
  return 0;  // 0x22 to 0x7F: a one-byte message with no meaning
}

}  // namespace kel
