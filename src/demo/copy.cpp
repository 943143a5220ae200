// Block copying and range lists.
#include "demo/copy.h"

#include <array>

#include "command/number.h"

namespace kel {

namespace {

// Copies the bytes from `from` up to `to` of `in` to `out`'s position.
void CopyBytes(DemoStream& in, DemoStream& out, int64_t from, int64_t to) {
  int64_t n = to - from;
  in.Seek(from);
  std::array<uint8_t, 1 << 15> chunk;
  while (n > 0) {
    const size_t want = n < static_cast<int64_t>(chunk.size()) ? static_cast<size_t>(n) : chunk.size();
    const size_t got = in.Read(chunk.data(), want);
    out.Write(chunk.data(), got);
    if (got < want) break;  // the end of the data
    n -= static_cast<int64_t>(got);
  }
}

}  // namespace

void CopiarBlock(DemoStream& in, DemoStream& out, const std::vector<int32_t>& blp, int32_t num) {
  const size_t i = static_cast<size_t>(num);
  CopyBytes(in, out, blp[i], blp[i + 1]);
}

void CopiarRangoBlocks(DemoStream& in, DemoStream& out, const std::vector<int32_t>& blp, int32_t x, int32_t y) {
  if (x <= y) {
    // Ascending blocks lie one after another: one copy of all their bytes.
    CopyBytes(in, out, blp[static_cast<size_t>(x)], blp[static_cast<size_t>(y) + 1]);
    return;
  }
  for (int32_t i = x; i >= y; --i) CopiarBlock(in, out, blp, i);
}

std::vector<BlockRange> ParseRangeList(std::string_view str) {
  std::vector<BlockRange> ranges;
  for (;;) {
    const size_t slash = str.find('/');
    const std::string_view entry = str.substr(0, slash);
    const size_t dash = entry.find('-');
    const std::string_view start = entry.substr(0, dash);
    std::string_view end = start;
    if (dash != std::string_view::npos) {
      end = entry.substr(dash + 1);
      end = end.substr(0, end.find('-'));  // text after a second "-" is ignored
    }
    ranges.push_back({Atoi(start), Atoi(end)});
    if (slash == std::string_view::npos) break;
    str.remove_prefix(slash + 1);
  }
  return ranges;
}

void CopiarDeArgv(DemoStream& in, DemoStream& out, const std::vector<int32_t>& blp,
                  const std::vector<BlockRange>& ranges) {
  for (const BlockRange& r : ranges) CopiarRangoBlocks(in, out, blp, r.desde, r.hasta);
}

}  // namespace kel
