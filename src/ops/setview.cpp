// The view change walk.
#include "ops/setview.h"

#include <algorithm>

#include "message/message_codes.h"
#include "parser/parser.h"
#include "parser/walk.h"

namespace kel {

// Each block is parsed only up to its first answered set-view message; with QUICKCHANGE the walk
// stops after the first block that had one. Otherwise it visits all but the last of the first
// numbl blocks (numbl 10 with 20 positions visits blocks 0 to 8).
void SetViewTo(DemoStream& in, RunState& run, int entity, int32_t numbl, int changeflag, std::ostream& out) {
  const int32_t last = std::min(numbl, static_cast<int32_t>(run.blpos.size())) - 1;
  for (int32_t i = 0; i < last && !in.Eof(); ++i) {
    const BlockSpan block = EnterBlock(in, run.blpos, i);
    int change = 0;
    while (change == 0 && in.Tell() < block.end && !in.Eof()) change = parser(in, run, block, SETVIEW, entity, out);
    LeaveBlock(in, block, out);
    if (change != 0 && changeflag == QUICKCHANGE) return;
  }
}

}  // namespace kel
