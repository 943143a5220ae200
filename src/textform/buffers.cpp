/*
 * Gives the text form a byte window over a file descriptor or a fixed memory span. Ensure refills
 * the window on demand, Consume moves through it, and NextLine cuts it into lines without copying.
 * The memory form starts already ended, so Refill never reads, and only the bytes given are seen.
 * A returned line points into the storage and stays valid only until the next Refill moves or
 * reallocates the bytes.
 */
#include "textform/buffers.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kel::textform {

InputBuffer::InputBuffer(int fd, size_t size) : fd_(fd), storage_(size) { data_ = storage_.data(); }

// No storage and no descriptor: the whole span is the window.
InputBuffer::InputBuffer(std::span<const uint8_t> memory) : data_(memory.data()), len_(memory.size()), ended_(true) {}

bool InputBuffer::Refill(size_t need) {
  if (ended_) return false;
  // Keep the unread bytes, move them to the front, and read behind them.
  const size_t keep = Available();
  // Growth at least doubles the storage; for example, asking for 1.5 MiB of a 1 MiB buffer gives 2
  // MiB.
  if (need > storage_.size()) storage_.resize(std::max(need, storage_.size() * 2));
  // memmove is used because the unread bytes may overlap the front they move to.
  if (pos_ > 0 && keep > 0) std::memmove(storage_.data(), storage_.data() + pos_, keep);
  data_ = storage_.data();
  pos_ = 0;
  len_ = keep;
  while (len_ < need && !ended_) {
    // Each read fills all the free room, not just `need`, so later calls find more bytes already
    // there.
    const ssize_t got = ::read(fd_, storage_.data() + len_, storage_.size() - len_);
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      ended_ = true;
    } else if (got == 0) {
      ended_ = true;
    } else {
      len_ += static_cast<size_t>(got);
    }
  }
  // A short input returns false, but len_ still counts every byte that did arrive.
  return len_ >= need;
}

bool InputBuffer::Ensure(size_t n) { return Available() >= n || Refill(n); }

bool InputBuffer::NextLine(std::string_view* line) {
  for (;;) {
    const uint8_t* start = Data();
    const size_t avail = Available();
    // scanned_ counts from pos_, and Refill keeps the unread bytes in order from the front, so
    // bytes searched before a refill are not searched again.
    const void* nl = scanned_ < avail ? std::memchr(start + scanned_, '\n', avail - scanned_) : nullptr;
    if (nl != nullptr) {
      size_t n = static_cast<size_t>(static_cast<const uint8_t*>(nl) - start);
      Consume(n + 1);
      scanned_ = 0;
      if (n > 0 && start[n - 1] == '\r') --n;
      *line = std::string_view(reinterpret_cast<const char*>(start), n);
      return true;
    }
    scanned_ = avail;
    // One byte more than is held is asked for, so each pass either finds new bytes to scan or
    // reaches the end.
    if (!Refill(avail + 1)) {
      scanned_ = 0;
      if (Available() == 0) return false;
      // At the end of the input, whatever is left becomes the last line. n is at least 1 here, so
      // rest[n - 1] exists.
      size_t n = Available();
      const uint8_t* rest = Data();
      Consume(n);
      if (rest[n - 1] == '\r') --n;
      *line = std::string_view(reinterpret_cast<const char*>(rest), n);
      return true;
    }
  }
}

}  // namespace kel::textform
