/*
 * Reads the demo front to back through one growable buffer whose start sits at file offset base_,
 * so base_ plus pos_ is always the position. Fill appends one read(2) into the buffer's free tail,
 * Ensure slides the unread bytes to the front and grows the buffer until n bytes lie contiguous,
 * and Skip drops bytes one refill at a time without growing it. Next reads the 16-byte head, then
 * holds the whole block or steps over its messages. Any shortfall goes to Truncate, which counts
 * the rest of the file.
 */
#include "summary/block_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "codec/field_codec.h"

namespace kel::summary {

BlockReader::BlockReader(int fd, size_t chunk, int64_t maxHeld)
    : fd_(fd), chunk_(chunk), maxHeld_(maxHeld), buffer_(chunk) {
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool BlockReader::Fill() {
  if (eof_ || error_ != 0) return false;
  // A full buffer cannot take more, so Ensure compacts or grows it before calling.
  if (fill_ == buffer_.size()) return false;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data() + fill_, buffer_.size() - fill_);
    // A read interrupted by a signal is retried, not counted as an error.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      return false;
    }
    if (got == 0) {
      eof_ = true;
      return false;
    }
    fill_ += static_cast<size_t>(got);
    return true;
  }
}

bool BlockReader::Ensure(size_t n) {
  if (Available() >= n) return true;
  if (pos_ > 0) {
    // Moving the bytes invalidates the spans the last Next returned, hence their validity ending
    // at the next call.
    std::memmove(buffer_.data(), buffer_.data() + pos_, Available());
    base_ += static_cast<int64_t>(pos_);
    fill_ -= pos_;
    pos_ = 0;
  }
  // Grows to at least one chunk: a 2 MiB block with 1 MiB chunks gets 2 MiB plus 16 bytes.
  if (buffer_.size() < n) buffer_.resize(std::max(n, chunk_));
  while (fill_ < n && Fill()) {
  }
  return fill_ >= n;
}

bool BlockReader::Skip(int64_t n) {
  while (n > 0) {
    if (Available() == 0) {
      // Once everything held is consumed, the whole buffer is dropped and refilled from its start.
      base_ += static_cast<int64_t>(fill_);
      pos_ = fill_ = 0;
      if (!Fill()) return false;
    }
    const size_t take = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(Available())));
    pos_ += take;
    n -= static_cast<int64_t>(take);
  }
  return true;
}

bool BlockReader::ReadHeader(std::string* header) {
  constexpr size_t kMaxHeaderLine = 16;
  // The result is ignored: a file shorter than 16 bytes is still searched over what Available()
  // holds.
  Ensure(kMaxHeaderLine);
  const size_t look = std::min(Available(), kMaxHeaderLine);
  const uint8_t* start = buffer_.data() + pos_;
  const uint8_t* feed = static_cast<const uint8_t*>(std::memchr(start, '\n', look));
  if (feed == nullptr) return false;
  const size_t size = static_cast<size_t>(feed - start) + 1;
  header->assign(reinterpret_cast<const char*>(start), size);
  pos_ += size;
  return true;
}

ReadStatus BlockReader::Truncate(int64_t offset) {
  // Count the rest without holding it.
  while (Skip(int64_t{1} << 30)) {
  }
  if (error_ != 0) return ReadStatus::kReadError;
  tailOffset_ = offset;
  tailBytes_ = Position() - offset;
  return ReadStatus::kTruncated;
}

ReadStatus BlockReader::Next(BlockRecord* block) {
  const int64_t offset = Position();
  if (!Ensure(16)) {
    if (error_ != 0) return ReadStatus::kReadError;
    if (Available() == 0) return ReadStatus::kEnd;
    tailHasLength_ = Available() >= 4;
    // The length is kept only when its 4 bytes exist, for TailLength().
    if (tailHasLength_) tailLength_ = static_cast<int32_t>(LoadLong(buffer_.data() + pos_));
    return Truncate(offset);
  }
  const int32_t length = static_cast<int32_t>(LoadLong(buffer_.data() + pos_));
  tailHasLength_ = true;
  tailLength_ = length;
  if (length < 0) return Truncate(offset);
  block->index = index_;
  block->offset = offset;
  block->length = length;
  if (length <= maxHeld_) {
    const size_t whole = 16 + static_cast<size_t>(length);
    if (!Ensure(whole)) return error_ != 0 ? ReadStatus::kReadError : Truncate(offset);
    const uint8_t* p = buffer_.data() + pos_;
    block->head = {p, 16};
    block->messages = {p + 16, static_cast<size_t>(length)};
    block->held = true;
    pos_ += whole;
  } else {
    // Copied out because Skip's refills overwrite the buffer where the head lay.
    std::memcpy(head_, buffer_.data() + pos_, 16);
    pos_ += 16;
    if (!Skip(length)) return error_ != 0 ? ReadStatus::kReadError : Truncate(offset);
    block->head = {head_, 16};
    block->messages = {};
    block->held = false;
  }
  ++index_;
  return ReadStatus::kBlock;
}

}  // namespace kel::summary
