// Entering and leaving a block in the block walkers.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "codec/demo_stream.h"
#include "demo/demo_file.h"

namespace kel {

// The messages of block i of a loaded table.
inline BlockSpan SpanOf(const std::vector<int32_t>& blp, int32_t i) {
  const size_t k = static_cast<size_t>(i);
  return BlockSpan{i, int64_t{blp[k]} + kBlockHeader, int64_t{blp[k + 1]}};
}

// Seeks to the block's first message and bounds reads and writes by its end.
BlockSpan EnterBlock(DemoStream& arc, const std::vector<int32_t>& blp, int32_t i);

// Lifts the bound. When the walk passed the block's end (a message read with
// another length than it was written with), prints the out-of-step warning
// and returns false.
bool LeaveBlock(DemoStream& arc, const BlockSpan& block, std::ostream& out);

}  // namespace kel
