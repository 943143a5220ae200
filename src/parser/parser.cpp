// The parser frame: type byte, mode flags, position line and dispatch.
#include "parser/parser.h"

#include "codec/field_codec.h"
#include "codec/print.h"
#include "parser/handlers.h"

namespace kel {

int parser(DemoStream& arc, RunState& run, const BlockSpan& block, int searchbyte, int entnum, std::ostream& out) {
  const int typebyte = ReadByte(arc);
  if (typebyte < 0) return 0;  // nothing left in the block or the file

  handlers::Call c{arc, run, block, out};
  c.entnum = entnum;
  c.showflag = searchbyte == NOSEARCH;
  if (entnum == RCLANDAMAGE || entnum == REMANGLESONLY || entnum == REMDAMAGE || entnum == REMCLIENTDATA)
    c.removeflag = entnum;
  else
    c.camposflag = entnum == CAMPOSITION;
  c.compressflag = searchbyte == COMPRESSION;

  if (typebyte == searchbyte && c.removeflag != 0)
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
