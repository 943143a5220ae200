// Header line and block walk.
#include "demo/demo_file.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "codec/field_codec.h"
#include "command/print.h"

namespace kel {

int64_t FindFirstBlock(DemoStream& stream) {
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

int32_t NextBlock(DemoStream& stream) { return ReadLong(stream); }

namespace {

// "Block %d\r" for every step of the walk: hundreds of thousands of lines,
// counted in decimal in place and written in large pieces.
class Progress {
 public:
  explicit Progress(std::ostream& out) : out_(out), text_(kChunk + kLongestLine) {}
  ~Progress() { Flush(); }
  // The line of the next step: 1, 2, 3...
  void Next() {
    Count();
    if (used_ > kChunk) Flush();
    char* line = text_.data() + used_;
    std::memcpy(line, "Block ", 6);
    const size_t n = sizeof digits_ - first_;
    std::memcpy(line + 6, digits_ + first_, n);
    line[6 + n] = '\r';
    used_ += 7 + n;
  }
  void Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  static constexpr size_t kChunk = 1 << 16;
  static constexpr size_t kLongestLine = 32;  // "Block ", 20 digits, "\r"

  // Adds one to the number in digits_[first_, end).
  void Count() {
    for (size_t i = sizeof digits_; i > first_;) {
      --i;
      if (digits_[i] != '9') {
        ++digits_[i];
        return;
      }
      digits_[i] = '0';
    }
    digits_[--first_] = '1';
  }

  std::ostream& out_;
  std::vector<char> text_;
  size_t used_ = 0;
  char digits_[20] = {};
  size_t first_ = sizeof digits_;  // no digits: zero
};

}  // namespace

BlockCount WalkBlocks(DemoStream& stream, int64_t first, std::ostream& out, const OffsetSink& take) {
  BlockCount found;
  Progress progress(out);
  const int64_t size = stream.Size();
  std::vector<int32_t> piece(kOffsetPiece);
  size_t held = 0;
  // The window's bytes [viewBase, viewEnd), read in place.
  const uint8_t* view = nullptr;
  int64_t viewBase = 0;
  int64_t viewEnd = 0;
  int64_t nextbl = first;
  for (;;) {
    piece[held++] = static_cast<int32_t>(nextbl);
    ++found.entries;
    if (held == piece.size()) {
      take(std::span<const int32_t>(piece.data(), held));
      held = 0;
    }
    progress.Next();
    if (nextbl == size) break;
    if (size - nextbl >= kBlockHeader && nextbl + 4 > viewEnd) {
      size_t length = 0;
      view = stream.View(nextbl, 4, &length);
      viewBase = nextbl;
      viewEnd = nextbl + static_cast<int64_t>(length);
    }
    // Fewer than 4 bytes in view: the file is shorter than its size said.
    const bool whole = size - nextbl >= kBlockHeader && viewEnd - nextbl >= 4;
    const int32_t length = whole ? static_cast<int32_t>(LoadLong(view + (nextbl - viewBase))) : -1;
    const int64_t end = nextbl + kBlockHeader + int64_t{length};
    if (length < 0 || end > size || end > std::numeric_limits<int32_t>::max()) {
      progress.Flush();
      Print(out, "Demo ends inside block %d at offset %d; it is left out.\n", static_cast<int>(found.entries - 1),
            static_cast<int>(nextbl));
      found.truncated = true;
      break;
    }
    nextbl = end;
  }
  if (held > 0) take(std::span<const int32_t>(piece.data(), held));
  stream.Seek(0);
  return found;
}

BlockWalk NumBlocks(DemoStream& stream, int64_t first, std::ostream& out) {
  BlockWalk walk;
  const BlockCount found = WalkBlocks(stream, first, out, [&](std::span<const int32_t> piece) {
    walk.offsets.insert(walk.offsets.end(), piece.begin(), piece.end());
  });
  walk.truncated = found.truncated;
  return walk;
}

}  // namespace kel
