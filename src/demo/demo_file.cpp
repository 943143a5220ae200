// Header line and block walk.
#include "demo/demo_file.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "codec/field_codec.h"
#include "command/print.h"
#include "demo/block_reader.h"

namespace kel::demo {

int64_t FindFirstBlock(codec::DemoStream& stream) {
  stream.Seek(0);
  int64_t found = -1;
  for (int i = 0; i < kMaxHeaderLine; ++i) {
    const int c = stream.Get();
    if (c < 0) break;
    if (c == '\n') {
      found = i + 1;
      break;
    }
  }
  stream.Seek(0);
  return found;
}

int32_t NextBlock(codec::DemoStream& stream) { return codec::ReadLong(stream); }

namespace {

// "Block %d\r" for every step of the walk: hundreds of thousands of lines,
// counted in decimal in place and written in large pieces.
class Progress {
 public:
  explicit Progress(std::ostream& out) : out_(out), text_(kChunk + kLongestLine) { std::memcpy(line_, "Block 0\r", 8); }
  ~Progress() { Flush(); }
  // The line of the next step: 1, 2, 3...
  void Step() {
    Count();
    if (used_ > kChunk) Flush();
    // A fixed-size copy: the buffer has room past the line for it.
    std::memcpy(text_.data() + used_, line_, sizeof line_);
    used_ += lineLength_;
  }
  void Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  static constexpr size_t kChunk = 1 << 16;
  static constexpr size_t kDigitsAt = 6;      // after "Block "
  static constexpr size_t kLongestLine = 32;  // "Block ", 20 digits, "\r"

  // Adds one to the number in the line, which ends in '\r'.
  void Count() {
    for (size_t i = lineLength_ - 1; i > kDigitsAt;) {
      --i;
      if (line_[i] != '9') {
        ++line_[i];
        return;
      }
      line_[i] = '0';
    }
    // All nines: one digit more, "1" then zeros.
    line_[kDigitsAt] = '1';
    line_[lineLength_ - 1] = '0';
    line_[lineLength_] = '\r';
    ++lineLength_;
  }

  std::ostream& out_;
  std::vector<char> text_;
  size_t used_ = 0;
  char line_[kLongestLine] = {};
  size_t lineLength_ = 8;  // "Block 0\r": no step yet
};

}  // namespace

BlockCount WalkBlocks(codec::DemoStream& stream, int64_t first, std::ostream& out, const OffsetSink& take) {
  BlockCount found;
  Progress progress(out);
  std::vector<int32_t> piece(kOffsetPiece);
  piece[0] = static_cast<int32_t>(first);
  size_t held = 1;
  found.entries = 1;
  progress.Step();
  bool cut = false;
  int64_t next = first;  // the end of the last whole block
  {
    // Only the length fields are needed: every block is stepped over.
    BlockReader reader(stream, kHoldNoBlock);
    reader.StartBlocksAt(first);
    for (bool more = true; more;) {
      ReadStatus status = ReadStatus::kBlock;
      const size_t room = piece.size() - held;
      const size_t got = reader.NextEnds(room, &status, [&](int64_t end) {
        // An entry holds 31 bits: the table cannot go on past them.
        if (end > kLastOffset) {
          found.pastOffsets = true;
          return false;
        }
        next = end;
        piece[held++] = static_cast<int32_t>(end);
        progress.Step();
        return true;
      });
      if (got < room) {
        // A block that does not fit in the file or in an entry.
        more = false;
        cut = status != ReadStatus::kEnd;
      }
      found.entries += static_cast<int64_t>(got);
      if (held == piece.size()) {
        take(std::span<const int32_t>(piece.data(), held));
        held = 0;
      }
    }
  }
  if (cut && !found.pastOffsets) {
    progress.Flush();
    command::Print(out, "Demo ends inside block %d at offset %d; it is left out.\n",
                   static_cast<int>(found.entries - 1), static_cast<int>(next));
    found.truncated = true;
  }
  if (held > 0) take(std::span<const int32_t>(piece.data(), held));
  return found;
}

BlockWalk NumBlocks(codec::DemoStream& stream, int64_t first, std::ostream& out) {
  BlockWalk walk;
  const BlockCount found = WalkBlocks(stream, first, out, [&](std::span<const int32_t> piece) {
    walk.offsets.insert(walk.offsets.end(), piece.begin(), piece.end());
  });
  walk.truncated = found.truncated;
  walk.pastOffsets = found.pastOffsets;
  return walk;
}

}  // namespace kel::demo
