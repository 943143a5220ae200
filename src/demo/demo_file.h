// Demo layout: the header line, the block record and the walk over blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <vector>

#include "codec/demo_stream.h"
#include "demo/block_head.h"

namespace kel::demo {

// The header line of every demo this program writes: "-1\n".
inline constexpr uint8_t kHeaderLine[] = {0x2D, 0x31, 0x0A};
// A demo's header line must end within this many bytes.
inline constexpr int kMaxHeaderLine = 16;

// The messages of one block: [begin, end) with begin = offset + kBlockHeader.
struct BlockSpan {
  int32_t index = 0;
  int64_t begin = 0;
  int64_t end = 0;
};

// Offset of block 0: just after the first line feed. -1 when the first
// kMaxHeaderLine bytes hold none (not a demo). Leaves the stream at 0.
int64_t FindFirstBlock(codec::DemoStream& stream);

// Reads a block's length field; -1 at the end of the data.
int32_t NextBlock(codec::DemoStream& stream);

// What a walk over a demo's blocks found.
struct BlockWalk {
  std::vector<int32_t> offsets;  // block offsets, then the end of the data
  bool truncated = false;        // a partial block was left out
  bool pastOffsets = false;      // the demo goes on past what an entry holds
};

// Walks the blocks from `first`, printing "Block %d\r" for each step, and
// stops at the end of the data or at the first block that does not fit in
// it (negative length, or an end past the end of the file), which it reports
// and leaves out.
BlockWalk NumBlocks(codec::DemoStream& stream, int64_t first, std::ostream& out);

// What a walk that hands its offsets on found.
struct BlockCount {
  int64_t entries = 0;       // block offsets, then the end of the data
  bool truncated = false;    // a partial block was left out
  bool pastOffsets = false;  // a block ends past kLastOffset: the walk stopped before it, silently
};

// A blockfile's entry holds 31 bits: no block may end past 2 GiB - 1.
inline constexpr int64_t kLastOffset = 0x7FFFFFFF;

// Takes the offsets of a walk in order, a piece at a time.
using OffsetSink = std::function<void(std::span<const int32_t>)>;
// Offsets handed over at once (the last piece may be shorter).
inline constexpr size_t kOffsetPiece = 16384;

// NumBlocks without the table: the offsets go to `take` as they are found.
// Reads the demo in place through the stream's window.
BlockCount WalkBlocks(codec::DemoStream& stream, int64_t first, std::ostream& out, const OffsetSink& take);

}  // namespace kel::demo
