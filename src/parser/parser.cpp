// The parser frame: type byte, mode, position line and dispatch.
#include "parser/parser.h"

#include "codec/field_codec.h"
#include "command/print.h"
#include "parser/handlers.h"

namespace kel {

int parser(DemoStream& arc, RunState& run, const BlockSpan& block, const ParserMode& mode, std::ostream& out) {
  const int typebyte = ReadByte(arc);
  if (typebyte < 0) return 0;  // nothing left in the block or the file

  handlers::Call c{{arc, run, block, out, mode}};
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
