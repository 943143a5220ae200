// Streaming walk over a demo: its header line, then its blocks one by one,
// then what ended the walk; and a walk over the messages of one block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "demo/block_reader.h"
#include "message/message.h"
#include "message/stepper.h"

namespace kel::msg {

struct Block {
  int32_t index = 0;
  int64_t offset = 0;  // of the block's length field
  int32_t length = 0;  // message bytes
  uint32_t angleBits[3] = {};
  ByteSpan messages;  // valid until the next call of Next
};

enum class WalkStatus {
  kClean,          // every byte belongs to a complete block
  kTruncatedTail,  // a block does not fit in the file: see WalkResult
  kNotDemo,        // no line feed in the first 16 bytes
  kReadError,      // the file could not be read
};

// What ended a walk and where: for kTruncatedTail the number and offset of
// the block that does not fit (negative length, end past the end of the
// file, or fewer than 16 bytes left, such as 1 to 3 stray bytes); for kClean
// the block count and the file size.
struct WalkResult {
  using Status = WalkStatus;
  Status status = Status::kClean;
  int32_t block = 0;
  int64_t offset = 0;
};

// Reads a demo from a file or from bytes in memory through the one block
// reader (demo/block_reader.h), holding every block whole: memory is bounded
// by the largest block, never the file.
class DemoReader {
 public:
  DemoReader() = default;
  ~DemoReader();
  DemoReader(const DemoReader&) = delete;
  DemoReader& operator=(const DemoReader&) = delete;

  // False, with the reason in *error, when the file cannot be opened or read.
  // A file that is not a demo opens; IsDemo() then says so.
  bool Open(const std::string& path, std::string* error);
  // The bytes must outlive the reader.
  void OpenMemory(ByteSpan bytes);

  bool IsDemo() const { return isDemo_; }
  // The bytes up to and including the first line feed.
  std::string_view HeaderLine() const { return header_; }
  int64_t FileSize() const { return size_; }

  // The next complete block; false at the end of the walk (see Result).
  bool Next(Block* block);
  // Final once Next has returned false.
  const WalkResult& Result() const { return result_; }

  // After a kTruncatedTail end: the bytes from the result's offset to the
  // end of the file, one piece per call (each valid until the next call);
  // false when none are left.
  bool NextTailPiece(ByteSpan* piece);

 private:
  // Reads the header line; false on a read error.
  bool Start(std::string* error);
  void Finish(WalkStatus status, int64_t offset);

  int fd_ = -1;
  std::unique_ptr<demo::BlockReader> reader_;
  int64_t size_ = 0;
  std::string header_;
  bool isDemo_ = false;
  int32_t blocks_ = 0;
  bool done_ = false;
  WalkResult result_;
};

// Calls fn(offset, decoded) for each message of the block in order, in the
// level's protocol, and stops at the first one that is cut or unknown (fn is
// not called for it). `protocol` follows the server info and version
// messages of the block (fn sees each before the change).
template <class Fn>
MessageWalk ForEachMessage(ByteSpan messages, Protocol& protocol, Fn&& fn) {
  struct Every {
    Fn& fn;
    void Take(size_t offset, const Decoded& d) { fn(offset, d); }
  } every{fn};
  return StepMessages(messages, 0, protocol, kEveryKind, every);
}
template <class Fn>
MessageWalk ForEachMessage(const Block& block, Protocol& protocol, Fn&& fn) {
  return ForEachMessage(block.messages, protocol, fn);
}

// Blocks searched for a demo's first level's server info: its sign-on.
inline constexpr int kSignonBlocks = 8;

// The protocol of a demo's first level: what the first server info or
// version message of its first kSignonBlocks blocks names; protocol 15 when
// none does. `reader` stands at the first block.
Protocol FirstProtocol(demo::BlockReader& reader);

}  // namespace kel::msg
