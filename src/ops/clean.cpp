// The cleaning walk.
#include "ops/clean.h"

#include <algorithm>

#include "message/message_codes.h"
#include "parser/parser.h"
#include "parser/walk.h"

namespace kel {

void LimpiarDemo(DemoStream& in, RunState& run, int32_t maxbl, int cleantype, std::ostream& out) {
  // The search value picks the messages whose positions are reported.
  const int search = cleantype == REMCLIENTDATA ? CLIENTDATA : DAMAGE;
  const int32_t last = std::min(maxbl, static_cast<int32_t>(run.blpos.size())) - 1;
  for (int32_t i = 0; i < last && !in.Eof(); ++i) {
    const BlockSpan block = EnterBlock(in, run.blpos, i);
    while (in.Tell() < block.end && !in.Eof()) parser(in, run, block, search, cleantype, out);
    LeaveBlock(in, block, out);
  }
}

}  // namespace kel
