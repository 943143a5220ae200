#include "edit/byte_copy.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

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
  while (from < to) {
    off64_t at = from;
    const size_t want = to - from < int64_t{1} << 30 ? static_cast<size_t>(to - from) : size_t{1} << 30;
    const ssize_t moved = ::copy_file_range(inFd, &at, outFd, nullptr, want, 0);
    if (moved < 0) {
      if (errno == EINTR) continue;
      // Other file systems, pipes, old kernels: the plain way.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)
        return CopyByReading(inFd, from, to, outFd);
      return errno;
    }
    if (moved == 0) return EIO;  // the input is shorter than it was
    from += moved;
  }
  return 0;
}

}  // namespace kel::edit
