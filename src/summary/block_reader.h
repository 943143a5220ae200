// Reads a demo's header line and then its blocks one at a time from a file
// descriptor, in large chunks, holding at most one block (and one chunk) in
// memory whatever the demo's size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kel::summary {

// The game's own limit on a block's messages: a longer block is refused.
inline constexpr int32_t kMaxPlayableBlock = 64000;
// Blocks up to this many message bytes are held whole for decoding; longer
// ones (all of them unplayable) are only stepped over.
inline constexpr int64_t kMaxHeldBlock = int64_t{16} << 20;

// One whole block as read.
struct BlockRecord {
  int32_t index = 0;
  int64_t offset = 0;                 // of its length field
  int32_t length = 0;                 // message bytes, as stored
  std::span<const uint8_t> head;      // the 16 bytes: length and three view angles
  std::span<const uint8_t> messages;  // the message bytes; empty when not held
  bool held = false;                  // false for a block over kMaxHeldBlock
};

// What ended the walk.
enum class ReadStatus {
  kBlock,      // a whole block was read
  kEnd,        // the file ends right after the last whole block
  kTruncated,  // the bytes left do not make a whole block
  kReadError,  // read(2) failed; error() says why
};

class BlockReader {
 public:
  // `fd` stays owned by the caller.
  // `chunk` is the size of each read; blocks over `maxHeld` are stepped over.
  explicit BlockReader(int fd, size_t chunk = size_t{1} << 20, int64_t maxHeld = kMaxHeldBlock);

  // Reads the header line: the bytes up to and including the first line
  // feed within the first 16 bytes. False when there is none (not a demo)
  // or on a read error.
  bool ReadHeader(std::string* header);

  // Reads the next block. The spans stay valid until the next call.
  ReadStatus Next(BlockRecord* block);

  // After kTruncated: where the cut block starts, its stored length field
  // (when at least 4 bytes were there) and how many bytes are left.
  int64_t TailOffset() const { return tailOffset_; }
  int64_t TailBytes() const { return tailBytes_; }
  bool TailHasLength() const { return tailHasLength_; }
  int32_t TailLength() const { return tailLength_; }
  // Bytes consumed so far (the end of the last whole block).
  int64_t Position() const { return base_ + static_cast<int64_t>(pos_); }
  int Error() const { return error_; }

 private:
  // Makes `n` bytes from pos_ contiguous in the buffer; false when the file
  // ends (or fails) first, with what there was still counted in Available().
  bool Ensure(size_t n);
  size_t Available() const { return fill_ - pos_; }
  // Steps over `n` bytes without keeping them; false when the file ends first.
  bool Skip(int64_t n);
  bool Fill();
  // Marks the bytes from `offset` to the end of the file as a cut block.
  ReadStatus Truncate(int64_t offset);

  int fd_;
  size_t chunk_;
  int64_t maxHeld_;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0, fill_ = 0;
  int64_t base_ = 0;  // file offset of buffer_[0]
  bool eof_ = false;
  int error_ = 0;
  int32_t index_ = 0;
  int64_t tailOffset_ = 0, tailBytes_ = 0;
  bool tailHasLength_ = false;
  int32_t tailLength_ = 0;
  uint8_t head_[16] = {};  // a skipped block's head, kept past the refills
};

}  // namespace kel::summary
