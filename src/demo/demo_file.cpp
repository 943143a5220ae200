// Header line and block walk.
#include "demo/demo_file.h"

#include <charconv>
#include <limits>
#include <string>

#include "codec/field_codec.h"
#include "command/print.h"

namespace kel {

int64_t FindFirstBlock(DemoStream& arc) {
  arc.Seek(0);
  int64_t found = -1;
  for (int i = 0; i < kMaxHeaderLine; ++i) {
    const int c = arc.Get();
    if (c < 0) break;
    if (c == '\n') {
      found = i + 1;
      break;
    }
  }
  arc.Seek(0);
  return found;
}

int32_t NextBlock(DemoStream& arc) { return ReadLong(arc); }

namespace {

// "Block %d\r" for every step of the walk: hundreds of thousands of lines,
// gathered and written in large pieces.
class Progress {
 public:
  explicit Progress(std::ostream& out) : out_(out) {}
  ~Progress() { Flush(); }
  void Line(size_t n) {
    if (text_.size() > kChunk) Flush();
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    text_.append("Block ");
    text_.append(digits, r.ptr);
    text_.push_back('\r');
  }
  void Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  static constexpr size_t kChunk = 1 << 16;
  std::ostream& out_;
  std::string text_;
};

}  // namespace

BlockWalk NumBlocks(DemoStream& arc, int64_t first, std::ostream& out) {
  BlockWalk walk;
  Progress progress(out);
  const int64_t size = arc.Size();
  int64_t nextbl = first;
  for (;;) {
    walk.offsets.push_back(static_cast<int32_t>(nextbl));
    progress.Line(walk.offsets.size());
    if (nextbl == size) break;
    arc.Seek(nextbl);
    const int32_t length = NextBlock(arc);
    const int64_t end = nextbl + kBlockHeader + int64_t{length};
    if (length < 0 || size - nextbl < kBlockHeader || end > size || end > std::numeric_limits<int32_t>::max()) {
      progress.Flush();
      Print(out, "Demo ends inside block %d at offset %d; it is left out.\n", static_cast<int>(walk.offsets.size() - 1),
            static_cast<int>(nextbl));
      walk.truncated = true;
      break;
    }
    nextbl = end;
  }
  arc.Seek(0);
  return walk;
}

}  // namespace kel
