// The streaming block walk: one window over the file, refilled in large
// pieces and grown only to hold the largest block.
#include "message/demo_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "codec/field_codec.h"
#include "demo/demo_file.h"

namespace kel::msg {
namespace {

constexpr size_t kChunk = size_t{1} << 20;

}  // namespace

DemoReader::~DemoReader() {
  if (file_) std::fclose(file_);
}

bool DemoReader::Open(const std::string& path, std::string* error) {
  file_ = std::fopen(path.c_str(), "rb");
  struct stat st {};
  if (file_ && fstat(fileno(file_), &st) == 0 && S_ISDIR(st.st_mode)) errno = EISDIR;
  if (!file_ || S_ISDIR(st.st_mode) || std::fseek(file_, 0, SEEK_END) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  const long size = std::ftell(file_);
  if (size < 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  size_ = size;
  const size_t first = static_cast<size_t>(std::min<int64_t>(size_, kMaxHeaderLine));
  errno = 0;
  if (!Fill(first) && readFailed_) {
    *error = errno != 0 ? std::strerror(errno) : "read error";
    return false;
  }
  const uint8_t* data = Data();
  const size_t held = std::min(first, end_);  // 0 for an empty file, whose buffer may be null
  const uint8_t* line = held > 0 ? static_cast<const uint8_t*>(std::memchr(data, '\n', held)) : nullptr;
  if (!line) {
    Finish(WalkStatus::kNotDemo);
    return true;
  }
  headerLength_ = static_cast<size_t>(line - data) + 1;
  header_.assign(reinterpret_cast<const char*>(data), headerLength_);
  pos_ = headerLength_;
  return true;
}

void DemoReader::OpenMemory(ByteSpan bytes) {
  memory_ = bytes.data;
  end_ = bytes.size;
  size_ = static_cast<int64_t>(bytes.size);
  const size_t first = std::min(bytes.size, static_cast<size_t>(kMaxHeaderLine));
  const void* line = first ? std::memchr(bytes.data, '\n', first) : nullptr;
  if (!line) {
    Finish(WalkStatus::kNotDemo);
    return;
  }
  headerLength_ = static_cast<size_t>(static_cast<const uint8_t*>(line) - bytes.data) + 1;
  header_.assign(reinterpret_cast<const char*>(bytes.data), headerLength_);
  pos_ = headerLength_;
}

bool DemoReader::Fill(size_t need) {
  if (end_ - pos_ >= need) return true;
  if (!file_) return false;
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    base_ += static_cast<int64_t>(pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  try {
    const size_t want = std::max(need, kChunk);
    if (buffer_.size() < want) buffer_.resize(want);
  } catch (const std::bad_alloc&) {
    readFailed_ = true;
    return false;
  }
  while (end_ < need) {
    const size_t n = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    if (n == 0) {
      if (std::ferror(file_)) readFailed_ = true;
      return false;
    }
    end_ += n;
  }
  return true;
}

void DemoReader::Finish(WalkStatus status) {
  done_ = true;
  result_ = WalkResult{status, index_, base_ + static_cast<int64_t>(pos_)};
}

bool DemoReader::Next(Block* block) {
  if (done_) return false;
  const int64_t offset = base_ + static_cast<int64_t>(pos_);
  const int64_t left = size_ - offset;
  if (left <= 0) {
    Finish(WalkStatus::kClean);
    return false;
  }
  if (left < kBlockHeader || !Fill(kBlockHeader)) {
    Finish(readFailed_ ? WalkStatus::kReadError : WalkStatus::kTruncatedTail);
    return false;
  }
  const uint8_t* record = Data() + pos_;
  const int32_t length = static_cast<int32_t>(LoadLong(record));
  if (length < 0 || length > left - kBlockHeader || !Fill(kBlockHeader + static_cast<size_t>(length))) {
    Finish(readFailed_ ? WalkStatus::kReadError : WalkStatus::kTruncatedTail);
    return false;
  }
  record = Data() + pos_;  // the window may have moved
  block->index = index_;
  block->offset = offset;
  block->length = length;
  for (int k = 0; k < 3; ++k) block->angleBits[k] = LoadLong(record + 4 + 4 * k);
  block->messages = ByteSpan{record + kBlockHeader, static_cast<size_t>(length)};
  pos_ += kBlockHeader + static_cast<size_t>(length);
  ++index_;
  return true;
}

bool DemoReader::NextTailPiece(ByteSpan* piece) {
  if (!done_ || result_.status != WalkStatus::kTruncatedTail) return false;
  const int64_t at = base_ + static_cast<int64_t>(pos_);
  if (at >= size_) return false;
  if (end_ == pos_ && !Fill(1)) return false;
  const size_t n = std::min(end_ - pos_, static_cast<size_t>(size_ - at));
  *piece = ByteSpan{Data() + pos_, n};
  pos_ += n;
  return true;
}

}  // namespace kel::msg
