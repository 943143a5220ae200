// The block reader: one window over the data, refilled in large pieces and
// grown only to hold the largest held block.
#include "demo/block_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "codec/field_codec.h"
#include "demo/demo_file.h"

namespace kel::demo {

uint32_t BlockRecord::AngleBits(int k) const { return LoadBlockAngle(head.data(), k); }

// A chunk of 0 becomes 1, so FillDescriptor always asks for at least one byte. Only a regular file
// (per fstat) becomes kFile: offsets count from its current position (a failed lseek counts as 0),
// and its size is what remains past that position. Anything else stays kPipe, with size_ -1. The
// fadvise call is only a hint, and its result is ignored.
BlockReader::BlockReader(int fd, size_t chunk, int64_t maxHeld)
    : source_(Source::kPipe), fd_(fd), chunk_(std::max<size_t>(chunk, 1)), maxHeld_(maxHeld) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    source_ = Source::kFile;
    origin_ = std::max<int64_t>(::lseek(fd, 0, SEEK_CUR), 0);
    size_ = std::max<int64_t>(st.st_size - origin_, 0);
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// The window is the whole span from the start; Refill re-bases it only after a step has moved the
// position.
BlockReader::BlockReader(std::span<const uint8_t> bytes, int64_t maxHeld)
    : source_(Source::kMemory), memory_(bytes.data()), maxHeld_(maxHeld), size_(static_cast<int64_t>(bytes.size())) {
  data_ = memory_;
  end_ = bytes.size();
}

// The window starts empty; the first Refill views the stream at the current position.
BlockReader::BlockReader(codec::DemoStream& stream, int64_t maxHeld)
    : source_(Source::kStream), stream_(&stream), maxHeld_(maxHeld), size_(stream.Size()) {}

BlockReader::~BlockReader() {
  if (stream_ != nullptr) stream_->Seek(0);
}

bool BlockReader::Refill(size_t n) {
  if (error_ != 0) return false;
  switch (source_) {
    case Source::kMemory: {
      // The window starts where a step over a block left the position.
      const int64_t at = std::min(Position(), size_);
      data_ = memory_ + at;
      base_ = at;
      pos_ = 0;
      end_ = static_cast<size_t>(size_ - at);
      return end_ >= n;
    }
    case Source::kStream: {
      const int64_t at = Position();
      size_t length = 0;
      // View may give fewer bytes than asked; end_ is also capped at the data's size.
      const uint8_t* view = at < size_ ? stream_->View(at, n, &length) : nullptr;
      data_ = view;
      base_ = at;
      pos_ = 0;
      end_ = view != nullptr ? static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), size_ - at)) : 0;
      // EIO is set only when bytes remain by size and the stream reports a failed read; reaching
      // the end just returns false.
      if (end_ < n && at + static_cast<int64_t>(end_) < size_ && stream_->ReadFailed()) error_ = EIO;
      return end_ >= n;
    }
    case Source::kFile:
    case Source::kPipe:
      return FillDescriptor(n);
  }
  return false;
}

bool BlockReader::FillDescriptor(size_t n) {
  // Unread bytes move to the front and base_ advances, so data_[0] stays at Position().
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, Available());
    base_ += static_cast<int64_t>(pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  try {
    // The buffer grows to at least chunk_ or n and never shrinks, so it only grows past chunk_ for
    // a larger held block.
    const size_t want = std::max(n, chunk_);
    if (buffer_.size() < want) buffer_.resize(want);
  } catch (const std::bad_alloc&) {
    error_ = ENOMEM;
    return false;
  }
  data_ = buffer_.data();
  while (end_ < n && !eof_) {
    size_t want = buffer_.size() - end_;
    const int64_t at = base_ + static_cast<int64_t>(end_);
    if (source_ == Source::kFile) {
      // A regular file is read as large as it was when opened.
      want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), std::max<int64_t>(size_ - at, 0)));
      // The file is read only up to the size it had when opened. When nothing is left, the call
      // returns false without setting eof_.
      if (want == 0) return false;
    }
    // pread at origin_ plus the offset leaves the descriptor's position alone; a pipe is read in
    // order.
    const ssize_t got = source_ == Source::kFile
                            ? ::pread(fd_, buffer_.data() + end_, want, static_cast<off_t>(origin_ + at))
                            : ::read(fd_, buffer_.data() + end_, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      return false;
    }
    if (got == 0) {
      // Only a pipe marks its end; a regular file that returns 0 early has shrunk since it was
      // opened.
      if (source_ == Source::kPipe) eof_ = true;
      return false;
    }
    end_ += static_cast<size_t>(got);
  }
  return end_ >= n;
}

bool BlockReader::Skip(int64_t n) {
  if (n <= static_cast<int64_t>(Available())) {
    pos_ += static_cast<size_t>(n);
    return true;
  }
  // A jump that would pass the size is refused, and the position stays where it was.
  if (Positional()) {
    // Nothing to read on the way: the position moves, the window empties.
    const int64_t target = Position() + n;
    if (target > size_) return false;
    base_ = target;
    pos_ = end_ = 0;
    return true;
  }
  while (n > 0) {
    if (Available() == 0) {
      // For a pipe, the consumed window is folded into base_ before each refill, so Position()
      // stays exact while the bytes are discarded.
      base_ += static_cast<int64_t>(end_);
      pos_ = end_ = 0;
      if (!FillDescriptor(1)) return false;
    }
    const size_t take = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(Available())));
    pos_ += take;
    n -= static_cast<int64_t>(take);
  }
  return true;
}

bool BlockReader::ReadHeader(std::string* header) {
  // The result of Ensure is ignored, so a short file is still searched in whatever bytes it has.
  Ensure(kMaxHeaderLine);
  if (error_ != 0) return false;
  const size_t look = std::min(Available(), static_cast<size_t>(kMaxHeaderLine));
  if (look == 0) return false;
  const uint8_t* start = data_ + pos_;
  const uint8_t* feed = static_cast<const uint8_t*>(std::memchr(start, '\n', look));
  if (feed == nullptr) return false;
  const size_t size = static_cast<size_t>(feed - start) + 1;
  header->assign(reinterpret_cast<const char*>(start), size);
  pos_ += size;
  return true;
}

void BlockReader::StartBlocksAt(int64_t first) {
  if (!Positional()) {
    // A pipe cannot move back, so it only skips forward from where it stands.
    Skip(first - Position());
    return;
  }
  // When `first` lies within the window, only pos_ moves; otherwise the window empties and the
  // next Ensure refills at `first`.
  if (first >= base_ && first <= base_ + static_cast<int64_t>(end_)) {
    pos_ = static_cast<size_t>(first - base_);
    return;
  }
  base_ = first;
  pos_ = end_ = 0;
}

ReadStatus BlockReader::Truncate(int64_t offset) {
  tailOffset_ = offset;
  if (Positional()) {
    // The tail runs from `offset` to the size and is kept for NextTailPiece. The position moves to
    // the end, or stays at `offset` when that lies beyond the end.
    tailBytes_ = std::max<int64_t>(size_ - offset, 0);
    tailAt_ = offset;
    base_ = std::max(size_, offset);
    pos_ = end_ = 0;
    return ReadStatus::kTruncated;
  }
  // Count the rest of a pipe without holding it.
  while (Skip(int64_t{1} << 30)) {
  }
  if (error_ != 0) return ReadStatus::kReadError;
  tailBytes_ = Position() - offset;
  return ReadStatus::kTruncated;
}

ReadStatus BlockReader::NextOutsideWindow(BlockRecord* block) {
  const int64_t offset = Position();
  if (!Ensure(kBlockHeader)) {
    if (error_ != 0) return ReadStatus::kReadError;
    if (Available() == 0) return ReadStatus::kEnd;
    // With fewer than 16 bytes left, the length field is recorded only when at least 4 of them are
    // there.
    tailHasLength_ = Available() >= 4;
    tailLength_ = tailHasLength_ ? static_cast<int32_t>(codec::LoadLong(data_ + pos_)) : 0;
    return Truncate(offset);
  }
  const uint8_t* p = data_ + pos_;
  const int32_t length = static_cast<int32_t>(codec::LoadLong(p));
  tailHasLength_ = true;
  tailLength_ = length;
  // A known size judges the block before any of it is read.
  if (length < 0 || (size_ >= 0 && length > size_ - offset - kBlockHeader)) return Truncate(offset);
  block->index = index_;
  block->offset = offset;
  block->length = length;
  if (length <= maxHeld_) {
    // A held block is made contiguous in the window, which may grow the buffer, and its spans
    // point into the window.
    const size_t whole = kBlockHeader + static_cast<size_t>(length);
    if (!Ensure(whole)) return error_ != 0 ? ReadStatus::kReadError : Truncate(offset);
    p = data_ + pos_;
    block->head = {p, static_cast<size_t>(kBlockHeader)};
    block->messages = {p + kBlockHeader, static_cast<size_t>(length)};
    block->held = true;
    pos_ += whole;
  } else {
    // The head is copied into head_, since the refills made while skipping overwrite the window.
    std::memcpy(head_, p, kBlockHeader);
    pos_ += kBlockHeader;
    if (!Skip(length)) return error_ != 0 ? ReadStatus::kReadError : Truncate(offset);
    block->head = {head_, static_cast<size_t>(kBlockHeader)};
    block->messages = {};
    block->held = false;
  }
  // The index advances only for whole blocks, so a truncated or failed read leaves it unchanged.
  ++index_;
  return ReadStatus::kBlock;
}

bool BlockReader::NextTailPiece(std::span<const uint8_t>* piece) {
  // A pipe never sets tailAt_, so it stays -1 and no piece is given.
  if (tailAt_ < 0 || tailAt_ >= size_) return false;
  base_ = tailAt_;
  pos_ = end_ = 0;
  if (!Ensure(1)) return false;
  // Each piece is read fresh at tailAt_ and capped at the bytes left. The window is then emptied,
  // so the next call refills at the new tailAt_.
  const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(Available()), size_ - tailAt_));
  *piece = {data_ + pos_, n};
  tailAt_ += static_cast<int64_t>(n);
  base_ = tailAt_;
  pos_ = end_ = 0;
  return true;
}

}  // namespace kel::demo
