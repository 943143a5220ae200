// Block copying and range lists.
#include "demo/copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "command/number.h"

namespace kel {

namespace {

// Below this a copy goes through the windows: a system call per block would
// cost more than the bytes.
constexpr int64_t kKernelCopyFrom = int64_t{1} << 16;

bool IsRegular(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Copies the bytes from `from` up to `to` of `in` to `out`'s position.
void CopyBytes(DemoStream& in, DemoStream& out, int64_t from, int64_t to) {
  // Both files, with what their windows hold written out: the kernel moves
  // what it can, and the windows copy the rest, which reports any failure.
  if (to - from >= kKernelCopyFrom && in.Descriptor() >= 0 && out.Descriptor() >= 0 && in.Flush() && out.Flush()) {
    const int64_t at = out.Tell();
    const int64_t moved = MoveBytesInKernel(in.Descriptor(), from, out.Descriptor(), at, to - from);
    if (moved > 0) {
      out.Reload(at + moved);
      from += moved;
    }
  }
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

int64_t MoveBytesInKernel(int inFd, int64_t from, int outFd, int64_t to, int64_t n) {
  if (n <= 0 || !IsRegular(inFd) || !IsRegular(outFd)) return 0;
  int64_t done = 0;
  while (done < n) {
    off64_t inAt = from + done;
    off64_t outAt = to + done;
    const int64_t left = n - done;
    const size_t want = left < int64_t{1} << 30 ? static_cast<size_t>(left) : size_t{1} << 30;
    const ssize_t moved = ::copy_file_range(inFd, &inAt, outFd, &outAt, want, 0);
    if (moved < 0 && errno == EINTR) continue;
    // Other file systems, old kernels, the end of the input or a failure
    // (which the caller's own writes meet again and report).
    if (moved <= 0) break;
    done += moved;
  }
  return done;
}

void CopyBlock(DemoStream& in, DemoStream& out, const std::vector<int32_t>& blp, int32_t num) {
  const size_t i = static_cast<size_t>(num);
  CopyBytes(in, out, blp[i], blp[i + 1]);
}

void CopyBlockRange(DemoStream& in, DemoStream& out, const std::vector<int32_t>& blp, int32_t x, int32_t y) {
  if (x <= y) {
    // Ascending blocks lie one after another: one copy of all their bytes.
    CopyBytes(in, out, blp[static_cast<size_t>(x)], blp[static_cast<size_t>(y) + 1]);
    return;
  }
  for (int32_t i = x; i >= y; --i) CopyBlock(in, out, blp, i);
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

void CopyRanges(DemoStream& in, DemoStream& out, const std::vector<int32_t>& blp,
                const std::vector<BlockRange>& ranges) {
  for (const BlockRange& r : ranges) CopyBlockRange(in, out, blp, r.first, r.last);
}

}  // namespace kel
