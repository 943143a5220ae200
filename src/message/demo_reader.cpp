// The message layer's view of the block reader: a file opened by name, the
// walk's verdict as a WalkResult, spans as ByteSpans.
#include "message/demo_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kel::msg {

// Reads a demo block by block through a demo::BlockReader over a file descriptor or bytes in
// memory, and gives each record as a Block whose messages span the reader's bytes. Open or
// OpenMemory comes first; Start reads the header, and input that isn't a demo finishes at once as
// kNotDemo. Next hands out blocks until the reader stops, then keeps the verdict, the block count
// and an offset in result_. Only after a truncated walk does NextTailPiece give the tail's bytes.
DemoReader::~DemoReader() {
  reader_.reset();
  if (fd_ >= 0) ::close(fd_);
}

bool DemoReader::Open(const std::string& path, std::string* error) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // A failed fstat leaves mode 0, so none of the checks below refuse the file.
  if (fd_ >= 0 && ::fstat(fd_, &st) != 0) st.st_mode = 0;
  if (fd_ >= 0 && S_ISDIR(st.st_mode)) errno = EISDIR;
  if (fd_ >= 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) errno = ESPIPE;  // its size is unknown
  if (fd_ < 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    *error = std::strerror(errno);
    return false;
  }
  reader_ = std::make_unique<demo::BlockReader>(fd_, demo::kReadPiece, demo::kHoldEveryBlock);
  return Start(error);
}

void DemoReader::OpenMemory(ByteSpan bytes) {
  reader_ =
      std::make_unique<demo::BlockReader>(std::span<const uint8_t>(bytes.data, bytes.size), demo::kHoldEveryBlock);
  // With no error string, Start doesn't stop on a read error; it goes on to the header's verdict.
  Start(nullptr);
}

bool DemoReader::Start(std::string* error) {
  // A negative size from the reader is kept as 0.
  size_ = std::max<int64_t>(reader_->Size(), 0);
  isDemo_ = reader_->ReadHeader(&header_);
  if (reader_->Error() != 0 && error != nullptr) {
    *error = std::strerror(reader_->Error());
    return false;
  }
  if (!isDemo_) {
    header_.clear();
    Finish(WalkStatus::kNotDemo, 0);
  }
  return true;
}

void DemoReader::Finish(WalkStatus status, int64_t offset) {
  done_ = true;
  result_ = WalkResult{status, blocks_, offset};
}

bool DemoReader::Next(Block* block) {
  if (done_) return false;
  // Taken before reading, so a read error reports where the failing block began.
  const int64_t offset = reader_->Position();
  demo::BlockRecord record;
  switch (reader_->Next(&record)) {
    case demo::ReadStatus::kBlock:
      break;
    case demo::ReadStatus::kEnd:
      Finish(WalkStatus::kClean, reader_->Position());
      return false;
    case demo::ReadStatus::kTruncated:
      Finish(WalkStatus::kTruncatedTail, reader_->TailOffset());
      return false;
    case demo::ReadStatus::kReadError:
      Finish(WalkStatus::kReadError, offset);
      return false;
  }
  block->index = record.index;
  block->offset = record.offset;
  block->length = record.length;
  for (int k = 0; k < 3; ++k) block->angleBits[k] = record.AngleBits(k);
  block->messages = ByteSpan{record.messages.data(), record.messages.size()};
  ++blocks_;
  return true;
}

bool DemoReader::NextTailPiece(ByteSpan* piece) {
  // Tail pieces exist only once the walk has ended on a truncated tail.
  if (!done_ || result_.status != WalkStatus::kTruncatedTail) return false;
  std::span<const uint8_t> bytes;
  if (!reader_->NextTailPiece(&bytes)) return false;
  *piece = ByteSpan{bytes.data(), bytes.size()};
  return true;
}

Protocol FirstProtocol(demo::BlockReader& reader) {
  Protocol protocol;
  demo::BlockRecord block;
  for (int k = 0; k < kSignonBlocks && reader.Next(&block) == demo::ReadStatus::kBlock; ++k) {
    bool named = false;
    ForEachMessage(
        ByteSpan{block.messages.data(), block.messages.size()}, protocol, [&named](size_t, const Decoded& d) {
          named = named || std::holds_alternative<ServerInfo>(d.message) || std::holds_alternative<Version>(d.message);
        });
    // Stops at the first block with a ServerInfo or Version, at most kSignonBlocks blocks in.
    if (named) break;
  }
  return protocol;
}

}  // namespace kel::msg
