#include "edit/block_survey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "demo/block_reader.h"
#include "verdict/block_search.h"

namespace kel::edit {

namespace {

// What the second thread may keep: this much, and this much a block it
// surveys (a block in the first half is kept by no one), else it stops and
// the first thread surveys on alone.
constexpr size_t kKeptBytes = size_t{4} << 20;
constexpr size_t kKeptPerBlock = 16;

// How many blocks the second thread reads from the start for the state it
// surveys in: up to the first frame after the first level's sign-on.
constexpr int kSignonBlocks = 256;

// Records of blocks that change nothing but the clock (most of them) hold
// these in place of a special record's number; those that also hold lasting
// messages, kLasting - k for their k-th Lasting.
constexpr int32_t kUntimed = -1;
constexpr int32_t kTimed = -2;
constexpr int32_t kLasting = -3;

uint32_t BitsOf(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
float FloatOfBits(uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Where the messages of `bytes` start, read one after another in `protocol`.
std::vector<size_t> MessageStarts(msg::ByteSpan bytes, const msg::Protocol& protocol) {
  std::vector<size_t> starts;
  for (size_t at = 0; at < bytes.size;) {
    starts.push_back(at);
    const msg::Decoded d = msg::DecodeMessage(bytes, at, protocol);
    if (d.status != msg::DecodeStatus::kOk || d.end <= at) break;
    at = d.end;
  }
  return starts;
}

msg::Block BlockOf(const demo::BlockRecord& record) {
  msg::Block block;
  block.index = record.index;
  block.offset = record.offset;
  block.length = record.length;
  for (int k = 0; k < 3; ++k) block.angleBits[k] = record.AngleBits(k);
  block.messages = msg::ByteSpan{record.messages.data(), record.messages.size()};
  return block;
}

}  // namespace

// The second thread's share: a record of every block from `start` on.
struct BlockSurvey::Later {
  // Twelve bytes a block: the view angles are read back where they are needed.
  struct Record {
    int32_t length = 0;
    uint32_t timeBits = 0;       // the server time of a timed block's TIME
    int32_t special = kUntimed;  // or the number of its Special, or kLasting - k
  };
  // A block that changes nothing but the clock and holds lasting messages:
  // they lie one after another in `lasting` from `begin` to `end`.
  struct Lasting {
    size_t begin = 0, end = 0;
    bool timed = false;
  };
  // A block that changes more than the clock, or that a player may stop at.
  struct Special {
    BlockFacts facts;  // without its playing time
    ClockLog clock;
    verdict::LevelState levelAfter;
    std::vector<uint8_t> lasting;  // its lasting messages, at facts.lastingAt
  };

  std::atomic<int64_t> start{kNearTheMiddle};
  std::atomic<bool> cancel{false};
  msg::Protocol protocol;  // the state it surveyed in from the start
  verdict::LevelState level;
  std::vector<Record> records;
  std::vector<Special> specials;
  std::vector<Lasting> lastings;
  std::vector<uint8_t> lasting;
  size_t specialBytes = 0;  // held by the specials' own vectors
  msg::WalkResult result;
  bool whole = false;  // read to the end without a read error

  void Run(int fd, int64_t headerEnd, int64_t fileSize, int64_t at, verdict::LevelState initial) {
    Guess(fd, headerEnd, initial);
    if (at == kNearTheMiddle)
      at = verdict::FindBlockStart(fd, headerEnd + (fileSize - headerEnd) / 2, fileSize, protocol, cancel);
    if (at < 0) {
      ::close(fd);
      start.store(kOneThread, std::memory_order_release);
      return;
    }
    start.store(at, std::memory_order_release);
    Survey(fd, at);
    ::close(fd);
  }

  // The state after the first frame that follows the first level's sign-on.
  void Guess(int fd, int64_t headerEnd, const verdict::LevelState& initial) {
    demo::BlockReader reader(fd, size_t{256} << 10, demo::kHoldEveryBlock);
    reader.StartBlocksAt(headerEnd);
    demo::PlayClock clock;
    level = initial;
    bool signedOn = false;
    demo::BlockRecord record;
    for (int k = 0; k < kSignonBlocks && reader.Next(&record) == demo::ReadStatus::kBlock; ++k) {
      const BlockFacts facts = ReadBlock(BlockOf(record), clock, protocol, level);
      if (signedOn && facts.timed) break;
      signedOn = signedOn || facts.signonDone;
    }
  }

  // About what the records take, with what each special one holds (the
  // room a vector has not used yet is not touched, so it takes no memory).
  size_t Kept() const {
    return records.size() * sizeof(Record) + lastings.size() * sizeof(Lasting) + lasting.size() +
           specials.size() * sizeof(Special) + specialBytes;
  }

  void Survey(int fd, int64_t at) {
    demo::BlockReader reader(fd, demo::kReadPiece, demo::kHoldEveryBlock);
    reader.StartBlocksAt(at);
    msg::Protocol p = protocol;
    verdict::LevelState l = level;
    ClockLog clock;
    demo::BlockRecord record;
    for (;;) {
      if (cancel.load(std::memory_order_relaxed) || Kept() > kKeptBytes + kKeptPerBlock * records.size()) return;
      const demo::ReadStatus status = reader.Next(&record);
      if (status != demo::ReadStatus::kBlock) {
        whole = status != demo::ReadStatus::kReadError;
        result.status =
            status == demo::ReadStatus::kTruncated ? msg::WalkStatus::kTruncatedTail : msg::WalkStatus::kClean;
        result.block = static_cast<int32_t>(records.size());
        result.offset = status == demo::ReadStatus::kTruncated ? reader.TailOffset() : reader.Position();
        return;
      }
      const msg::Block block = BlockOf(record);
      const verdict::LevelState before = l;
      BlockFacts facts = ReadBlock(block, clock, p, l);
      Record r{block.length, 0, kUntimed};
      const bool clockOnly =
          clock.steps.empty() || (clock.steps.size() == 1 && clock.steps[0].kind == ClockStep::kTime);
      // Only the lasting messages are kept, for NoteLasting.
      std::vector<uint8_t> kept;
      std::vector<size_t> keptAt;
      for (const size_t place : facts.lastingAt) {
        const msg::Decoded d = msg::DecodeMessage(block.messages, place, facts.after);
        const size_t end = d.status == msg::DecodeStatus::kOk ? d.end : block.messages.size;
        keptAt.push_back(kept.size());
        kept.insert(kept.end(), block.messages.data + place, block.messages.data + end);
      }
      if (clockOnly && !facts.serverInfo && !facts.signonDone && !facts.otherProtocol && !IsSuspect(block, facts) &&
          facts.after == facts.before && l == before &&
          (keptAt.empty() || MessageStarts({kept.data(), kept.size()}, facts.after) == keptAt)) {
        if (!clock.steps.empty()) r.timeBits = BitsOf(clock.steps[0].serverTime);
        if (!keptAt.empty()) {
          r.special = kLasting - static_cast<int32_t>(lastings.size());
          lastings.push_back({lasting.size(), lasting.size() + kept.size(), !clock.steps.empty()});
          lasting.insert(lasting.end(), kept.begin(), kept.end());
        } else if (!clock.steps.empty()) {
          r.special = kTimed;
        }
        records.push_back(r);
        continue;
      }
      Special s;
      s.lasting = std::move(kept);
      facts.lastingAt = std::move(keptAt);
      s.facts = std::move(facts);
      s.clock = clock;
      s.levelAfter = l;
      r.special = static_cast<int32_t>(specials.size());
      specialBytes += s.lasting.capacity() + s.clock.steps.capacity() * sizeof(ClockStep) +
                      s.facts.lastingAt.capacity() * sizeof(size_t) + s.facts.map.capacity();
      specials.push_back(std::move(s));
      records.push_back(r);
    }
  }
};

namespace {
std::atomic<int64_t> surveySplit{BlockSurvey::kNearTheMiddle};
std::atomic<int64_t> joinedSurveys{0};
}  // namespace

int64_t JoinedSurveys() { return joinedSurveys.load(std::memory_order_relaxed); }

void SetSurveySplit(int64_t at) { surveySplit.store(at, std::memory_order_relaxed); }
int64_t SurveySplit() { return surveySplit.load(std::memory_order_relaxed); }

BlockSurvey::BlockSurvey(InputDemo& input, int64_t splitAt, const verdict::LevelState& level)
    : input_(input), level_(level), nextOffset_(static_cast<int64_t>(input.HeaderLine().size())) {
  if (splitAt == kOneThread) return;
  const int64_t size = input.Reader().FileSize();
  struct stat st {};
  // Only a regular file can be read again from its middle.
  if (::fstat(input.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (splitAt == kNearTheMiddle && size < verdict::kSplitFileBytes) return;
  // A descriptor of its own, with its own offset, on the same file.
  const int fd = ::open(("/proc/self/fd/" + std::to_string(input.Descriptor())).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  later_ = std::make_unique<Later>();
  later_->start.store(splitAt, std::memory_order_relaxed);
  worker_ =
      std::thread(&Later::Run, later_.get(), fd, static_cast<int64_t>(input.HeaderLine().size()), size, splitAt, level);
}

BlockSurvey::~BlockSurvey() {
  if (later_) DropLater();
}

void BlockSurvey::DropLater() {
  later_->cancel.store(true, std::memory_order_relaxed);
  if (worker_.joinable()) worker_.join();
  later_.reset();
}

bool BlockSurvey::Next(msg::Block* block, BlockFacts* facts) {
  if (joined_) return NextRecorded(block, facts);
  if (later_) {
    const int64_t at = later_->start.load(std::memory_order_acquire);
    if (at == kOneThread) {
      DropLater();
    } else if (at >= 0) {
      // Where the walk stands: after the last block handed out.
      const int64_t here = nextOffset_;
      // Not at the first block, whose messages a caller may read.
      if (here > at || (here == at && nextIndex_ == 0)) {
        DropLater();
      } else if (here == at) {
        worker_.join();
        if (later_->whole && protocol_ == later_->protocol && level_ == later_->level) {
          joined_ = true;
          joinedSurveys.fetch_add(1, std::memory_order_relaxed);
          return NextRecorded(block, facts);
        }
        later_.reset();
      }
    }
  }
  if (!input_.Reader().Next(block)) {
    if (later_) DropLater();
    return false;
  }
  *facts = ReadBlock(*block, clock_, protocol_, level_);
  nextIndex_ = block->index + 1;
  nextOffset_ = BlockEnd(*block);
  return true;
}

bool BlockSurvey::NextRecorded(msg::Block* block, BlockFacts* facts) {
  if (next_ == later_->records.size()) {
    msg::WalkResult result = later_->result;
    result.block += nextIndex_ - static_cast<int32_t>(next_);
    input_.TakeResult(result);
    return false;
  }
  const Later::Record& r = later_->records[next_++];
  block->index = nextIndex_++;
  block->offset = nextOffset_;
  block->length = r.length;
  for (uint32_t& bits : block->angleBits) bits = 0;
  nextOffset_ += demo::kBlockHeader + r.length;
  if (r.special < 0) {
    block->messages = {};
    *facts = BlockFacts{};
    facts->before = facts->after = protocol_;
    facts->levelBefore = level_;
    facts->time = clock_.Now();
    bool timed = r.special == kTimed;
    if (r.special <= kLasting) {
      const Later::Lasting& l = later_->lastings[static_cast<size_t>(kLasting - r.special)];
      block->messages = {later_->lasting.data() + l.begin, l.end - l.begin};
      facts->lastingAt = MessageStarts(block->messages, protocol_);
      timed = l.timed;
    }
    if (timed) {
      facts->time = clock_.OnTime(FloatOfBits(r.timeBits));
      facts->timed = true;
    }
    return true;
  }
  Later::Special& s = later_->specials[static_cast<size_t>(r.special)];
  *facts = std::move(s.facts);
  s.clock.Replay(clock_, *facts);
  protocol_ = facts->after;
  level_ = s.levelAfter;
  block->messages = {s.lasting.data(), s.lasting.size()};
  return true;
}

}  // namespace kel::edit
