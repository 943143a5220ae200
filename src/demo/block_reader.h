// The one reader of a demo's blocks: the header line, then each block's
// index, offset, length field, 16-byte head and (when held) message bytes,
// then what ended the blocks. It reads a descriptor (a file or a pipe), bytes
// in memory or a DemoStream, in large pieces, holding at most one block (and
// one piece) whatever the demo's size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codec/demo_stream.h"
#include "codec/field_codec.h"
#include "demo/block_head.h"

namespace kel::demo {

// The limit of the clients in use on a block's messages: a longer block is
// refused, and a demo holding one stops there.
inline constexpr int32_t kMaxPlayableBlock = 64000;
// The limit of the game's first client. The blocks kel composes itself (the
// replay of the lasting state before a cut) keep within it, so that every
// client plays them.
inline constexpr int32_t kMaxFirstClientBlock = 8000;
// Blocks up to this many message bytes are held whole for decoding; longer
// ones (all of them unplayable) are only stepped over.
inline constexpr int64_t kMaxHeldBlock = int64_t{16} << 20;
// Limits for callers that hold every block, or need only the heads.
inline constexpr int64_t kHoldEveryBlock = INT64_MAX;
inline constexpr int64_t kHoldNoBlock = -1;
// Bytes asked of the descriptor at a time.
inline constexpr size_t kReadPiece = size_t{1} << 20;

// One whole block as read.
struct BlockRecord {
  int32_t index = 0;
  int64_t offset = 0;                 // of its length field
  int32_t length = 0;                 // message bytes, as stored
  std::span<const uint8_t> head;      // the kBlockHeader bytes: length and three view angles
  std::span<const uint8_t> messages;  // the message bytes; empty when not held
  bool held = false;                  // false for a block over the held limit

  // The stored bits of view angle k (0 to 2).
  uint32_t AngleBits(int k) const;
  // The offset of its first message byte, just past the head.
  int64_t MessagesAt() const { return offset + kBlockHeader; }
  // The offset just past the block.
  int64_t End() const { return MessagesAt() + length; }
};

// What Next found.
enum class ReadStatus {
  kBlock,      // a whole block was read
  kEnd,        // the data ends right after the last whole block
  kTruncated,  // the bytes left do not make a whole block: see the tail facts
  kReadError,  // the data could not be read; Error() says why
};

class BlockReader {
 public:
  // Reads `fd` (the caller keeps it) from where it stands, offsets counted
  // from there: a regular file by offset (its position is left alone),
  // anything else (a pipe) in order. `chunk` is the size of each read; blocks
  // over `maxHeld` are stepped over.
  explicit BlockReader(int fd, size_t chunk = kReadPiece, int64_t maxHeld = kMaxHeldBlock);
  // Reads bytes in memory, which must outlive the reader.
  explicit BlockReader(std::span<const uint8_t> bytes, int64_t maxHeld = kMaxHeldBlock);
  // Reads the stream's data from its start through its window (pending
  // writes included); the stream is left at offset 0 when the reader goes.
  explicit BlockReader(codec::DemoStream& stream, int64_t maxHeld = kMaxHeldBlock);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // Reads the header line: the bytes up to and including the first line
  // feed within the first 16 bytes. False when there is none (not a demo)
  // or on a read error (Error() then says why).
  bool ReadHeader(std::string* header);
  // For a caller that found the header line itself: the blocks start at
  // `first` (at or after the reader's position).
  void StartBlocksAt(int64_t first);

  // Reads the next block. The spans stay valid until the next call.
  ReadStatus Next(BlockRecord* block) {
    // Most blocks lie whole in the window: no refill, no step, no call.
    if (Available() >= kHead) {
      const uint8_t* p = data_ + pos_;
      const int32_t length = static_cast<int32_t>(codec::LoadLong(p));
      if (length >= 0 && static_cast<size_t>(length) <= Available() - kHead) {
        const bool held = length <= maxHeld_;
        *block = BlockRecord{
            index_++, Position(), length, {p, kHead}, {p + kHead, held ? static_cast<size_t>(length) : 0}, held};
        pos_ += kHead + static_cast<size_t>(length);
        return ReadStatus::kBlock;
      }
    }
    return NextOutsideWindow(block);
  }

  // For walks that need only where blocks end (the blockfile and its
  // check): calls take(end) for each of up to `n` next whole blocks, as Next
  // would find them, until take returns false. Returns how many blocks take
  // accepted; fewer than `n` when take refused one, or when Next would not
  // give a block, with what it would say in *status (kBlock otherwise).
  // Inline, so that take's work overlaps the reading of the next length.
  template <class Take>
  size_t NextEnds(size_t n, ReadStatus* status, Take&& take) {
    *status = ReadStatus::kBlock;
    size_t found = 0;
    while (found < n) {
      while (found < n && Available() >= kHead) {
        const uint32_t length = codec::LoadLong(data_ + pos_);
        if (length > static_cast<uint32_t>(INT32_MAX) || length > Available() - kHead) break;
        pos_ += kHead + length;
        ++index_;
        if (!take(Position())) return found;
        ++found;
      }
      if (found == n) break;
      BlockRecord block;
      *status = NextOutsideWindow(&block);
      if (*status != ReadStatus::kBlock) break;
      if (!take(block.End())) return found;
      ++found;
    }
    return found;
  }

  // After kTruncated: where the cut block starts, its stored length field
  // (when at least 4 bytes were there) and how many bytes are left.
  int64_t TailOffset() const { return tailOffset_; }
  int64_t TailBytes() const { return tailBytes_; }
  bool TailHasLength() const { return tailHasLength_; }
  int32_t TailLength() const { return tailLength_; }
  // After kTruncated, for callers that keep the tail: its bytes, one piece
  // per call (each valid until the next call); false when none are left, or
  // for a pipe, whose tail is gone once counted.
  bool NextTailPiece(std::span<const uint8_t>* piece);

  // Bytes consumed so far: the end of the last whole block, or of the data
  // once a tail was found.
  int64_t Position() const { return base_ + static_cast<int64_t>(pos_); }
  // The size of the data when known before reading (memory, a stream, a
  // regular file); -1 for a pipe.
  int64_t Size() const { return size_; }
  // The errno of a failed read; 0 when none failed.
  int Error() const { return error_; }

 private:
  enum class Source { kMemory, kStream, kFile, kPipe };
  static constexpr size_t kHead = kBlockHeader;

  ReadStatus NextOutsideWindow(BlockRecord* block);

  bool Positional() const { return source_ != Source::kPipe; }
  size_t Available() const { return end_ - pos_; }
  // Makes `n` bytes from pos_ contiguous in the window; false when the data
  // ends (or fails) first, with what there was still counted in Available().
  bool Ensure(size_t n) { return Available() >= n || Refill(n); }
  bool Refill(size_t n);
  // Refills the window of a descriptor so that it holds `n` bytes from pos_.
  bool FillDescriptor(size_t n);
  // Steps over `n` bytes without keeping them; false when the data ends first.
  bool Skip(int64_t n);
  // Marks the bytes from `offset` to the end of the data as a cut block.
  ReadStatus Truncate(int64_t offset);

  Source source_;
  int fd_ = -1;
  int64_t origin_ = 0;  // where a regular file stood: offset 0 of the reading
  codec::DemoStream* stream_ = nullptr;
  const uint8_t* memory_ = nullptr;
  size_t chunk_ = kReadPiece;
  int64_t maxHeld_;
  std::vector<uint8_t> buffer_;    // the window of a descriptor
  const uint8_t* data_ = nullptr;  // the window: data_[0, end_) is the data at base_
  size_t pos_ = 0, end_ = 0;
  int64_t base_ = 0;
  int64_t size_ = -1;
  bool eof_ = false;
  int error_ = 0;
  int32_t index_ = 0;
  int64_t tailOffset_ = 0, tailBytes_ = 0;
  bool tailHasLength_ = false;
  int32_t tailLength_ = 0;
  int64_t tailAt_ = -1;              // the next tail byte NextTailPiece gives
  uint8_t head_[kBlockHeader] = {};  // a skipped block's head, kept past the refills
};

}  // namespace kel::demo
