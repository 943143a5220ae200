#include "verdict/block_search.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "codec/field_codec.h"
#include "demo/block_reader.h"
#include "verdict/block_messages.h"

namespace kel::verdict {

namespace {

// How far the second thread looks for its first block, and how many blocks
// in a row must read as whole blocks whose messages all decode there.
constexpr size_t kSearchWindow = size_t{512} << 10;
constexpr int kBlocksInARow = 8;
// Bytes of messages the search may walk: bytes that read as many long
// blocks at every offset cannot hold it up.
constexpr int64_t kSearchBytes = int64_t{32} << 20;

// Up to `size` bytes read at a file offset (not zeroed first: they are read over).
struct BytesAt {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;

  BytesAt(int fd, int64_t offset, size_t most) : data(new uint8_t[most]) {
    while (size < most) {
      const ssize_t n =
          ::pread(fd, data.get() + size, most - size, static_cast<off_t>(offset + static_cast<int64_t>(size)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      size += static_cast<size_t>(n);
    }
  }
};

constexpr auto kHeadBytes = static_cast<size_t>(demo::kBlockHeader);

// The length of the block at `pos` of `bytes` when it lies there whole, is
// playable and all its messages decode in `protocol` (which follows them);
// otherwise 0. The message bytes walked are added to `spent`.
size_t WholeBlockAt(const BytesAt& bytes, size_t pos, msg::Protocol& protocol, int64_t& spent) {
  if (bytes.size - pos < kHeadBytes) return 0;
  const uint8_t* p = bytes.data.get() + pos;
  const auto length = static_cast<int32_t>(codec::LoadLong(p));
  if (length < 1 || length > demo::kMaxPlayableBlock || bytes.size - pos - kHeadBytes < static_cast<size_t>(length))
    return 0;
  demo::BlockRecord block;
  block.length = length;
  block.head = {p, kHeadBytes};
  block.messages = {p + kHeadBytes, static_cast<size_t>(length)};
  block.held = true;
  std::optional<int32_t> other;
  LevelState level;
  const BlockMessages facts = WalkBlock(block, nullptr, protocol, level, &other, nullptr);
  spent += demo::kBlockHeader + facts.decodedEnd;
  if (facts.undecodable || other) return 0;
  return kHeadBytes + static_cast<size_t>(length);
}

}  // namespace

// The first offset at or after `from` where kBlocksInARow blocks (or all up
// to the end of the file) read whole in `protocol`; kNoBlockStart when none is
// within kSearchWindow, or before kSearchBytes of messages were walked, or
// before `cancel`. Only a guess: the first thread checks that its own walk
// comes to the same offset.
int64_t FindBlockStart(int fd, int64_t from, int64_t fileSize, const msg::Protocol& protocol,
                       const std::atomic<bool>& cancel) {
  const BytesAt bytes(fd, from, 2 * kSearchWindow);
  const bool toTheEnd = from + static_cast<int64_t>(bytes.size) == fileSize;
  int64_t spent = 0;
  for (size_t start = 0; start < std::min(bytes.size, kSearchWindow); ++start) {
    if (spent > kSearchBytes || cancel.load(std::memory_order_relaxed)) break;
    // First the lengths alone, which rule out nearly every offset; almost
    // any bytes decode as entity updates for a while.
    size_t pos = start;
    int run = 0;
    while (run < kBlocksInARow && bytes.size - pos >= kHeadBytes) {
      const auto length = static_cast<int32_t>(codec::LoadLong(bytes.data.get() + pos));
      if (length < 1 || length > demo::kMaxPlayableBlock) break;
      pos += kHeadBytes + static_cast<size_t>(length);
      ++run;
    }
    if (pos > bytes.size || !(run == kBlocksInARow || (run > 0 && toTheEnd && pos == bytes.size))) continue;
    msg::Protocol p = protocol;
    pos = start;
    run = 0;
    while (run < kBlocksInARow && pos < bytes.size) {
      const size_t whole = WholeBlockAt(bytes, pos, p, spent);
      if (whole == 0) break;
      pos += whole;
      ++run;
    }
    if (run == kBlocksInARow || (run > 0 && toTheEnd && pos == bytes.size)) return from + static_cast<int64_t>(start);
  }
  return kNoBlockStart;
}

}  // namespace kel::verdict
