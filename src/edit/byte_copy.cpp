#include "edit/byte_copy.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "demo/copy.h"

namespace kel::edit {

namespace {

constexpr size_t kChunk = size_t{1} << 20;

int WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

int CopyByReading(int inFd, int64_t from, int64_t to, int outFd) {
  std::vector<uint8_t> buffer(kChunk);
  while (from < to) {
    const size_t want = to - from < static_cast<int64_t>(kChunk) ? static_cast<size_t>(to - from) : kChunk;
    const ssize_t got = ::pread(inFd, buffer.data(), want, static_cast<off_t>(from));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return EIO;
    if (const int error = WriteAll(outFd, buffer.data(), static_cast<size_t>(got)); error != 0) return error;
    from += got;
  }
  return 0;
}

}  // namespace

int CopyRange(int inFd, int64_t from, int64_t to, int outFd) {
  // The kernel moves what it can at the output's position (all of it between
  // two files on one file system); reads and writes do the rest, and meet
  // and report whatever stopped it.
  const off_t at = ::lseek(outFd, 0, SEEK_CUR);
  if (at >= 0 && from < to) {
    const int64_t moved = MoveBytesInKernel(inFd, from, outFd, at, to - from);
    if (moved > 0 && ::lseek(outFd, at + static_cast<off_t>(moved), SEEK_SET) < 0) return errno;
    from += moved;
  }
  return CopyByReading(inFd, from, to, outFd);
}

}  // namespace kel::edit
