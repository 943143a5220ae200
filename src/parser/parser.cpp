// The message parser (to be written).
#include "parser/parser.h"

#include "codec/field_codec.h"

namespace kel {

int parser(DemoStream& arc, RunState&, const BlockSpan&, int, int, std::ostream&) {
  ReadByte(arc);
  return 0;
}

}  // namespace kel
