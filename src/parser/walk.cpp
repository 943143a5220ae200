// Block entry and exit for the walkers.
#include "parser/walk.h"

#include "command/print.h"

namespace kel {

BlockSpan EnterBlock(DemoStream& stream, const std::vector<int32_t>& blp, int32_t i) {
  const BlockSpan block = SpanOf(blp, i);
  stream.SeekBounded(block.begin, block.end);
  return block;
}

bool LeaveBlock(DemoStream& stream, const BlockSpan& block, std::ostream& out) {
  const int64_t pos = stream.Tell();
  stream.ClearLimit();
  if (pos <= block.end) return true;
  Print(out, "Block %d out of step at offset %d; rest of block skipped.\n", static_cast<int>(block.index),
        static_cast<int>(pos));
  return false;
}

}  // namespace kel
