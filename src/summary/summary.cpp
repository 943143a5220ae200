#include "summary/summary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "codec/field_codec.h"
#include "command/console.h"
#include "message/demo_reader.h"
#include "verdict/block_messages.h"
#include "verdict/block_search.h"
#include "verdict/level_tracker.h"

namespace kel::summary {

namespace {

// The number a header line names, read as "%i" reads it; nothing when it
// starts with no number.
std::optional<int64_t> HeaderNumber(const std::string& line) {
  const char* start = line.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(start, &end, 0);
  if (end == start || errno == ERANGE) return std::nullopt;
  return value;
}

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// Gathers the facts block by block.
class Summariser {
 public:
  explicit Summariser(verdict::DemoSummary* summary) : summary_(summary) {}
  // For the blocks from a point on, read in `protocol` (see Join).
  Summariser(verdict::DemoSummary* summary, const msg::Protocol& protocol)
      : summary_(summary), tracker_(verdict::LevelTracker::Continuing{}), levelProtocol_(protocol) {}

  void OnBlock(const demo::BlockRecord& block) {
    summary_->blocks = block.index + 1;
    lastDisconnect_ = false;
    if (block.length == 0) {
      AddProblem({verdict::ProblemKind::kZeroLength, block.index, block.offset, "length 0"});
      Stop(block.index, "length 0");
      return;
    }
    if (block.length > demo::kMaxPlayableBlock) {
      const std::string what = std::to_string(block.length) + " bytes, over 64,000";
      AddProblem({verdict::ProblemKind::kOverLong, block.index, block.offset, what});
      Stop(block.index, what);
    }
    if (!block.held) return;
    const bool decoding = !protocol_.has_value();
    const verdict::BlockMessages facts =
        verdict::WalkBlock(block, &tracker_, levelProtocol_, level_, &protocol_, nullptr);
    for (const verdict::RefusedMessage& m : facts.refused) {
      const int64_t at = block.MessagesAt() + m.begin;
      AddProblem({m.refusal.kind, block.index, at, m.refusal.What()});
      if (m.refusal.kind == verdict::ProblemKind::kUnknownProtocol) continue;  // the verdict names it
      // A client never reads past the first DISCONNECT.
      if (!facts.disconnectAt || m.begin < *facts.disconnectAt) Stop(block.index, m.refusal.What(at));
    }
    if (decoding && protocol_) protocolBlock_ = block.index;
    if (facts.undecodable) {
      verdict::Problem p = *facts.undecodable;
      AddProblem(p);
      Stop(block.index, p.what);
    }
    if (facts.disconnect && !disconnectBlock_) {
      disconnectBlock_ = block.index;
      disconnectAt_ = block.MessagesAt() + facts.disconnectAt.value_or(0);
    }
    lastDisconnect_ = facts.disconnect;
  }

  // Whether `later`, which read the blocks right after this one's from
  // inside the level in progress, met nothing before its first SERVERINFO
  // that this level refuses: only then are its facts this one's.
  bool Takes(const Summariser& later) const {
    const verdict::LevelState::Head& head = later.level_.head;
    // Static entities are counted before any SERVERINFO too.
    if (level_.statics + head.statics > msg::StaticEntitiesLimit(levelProtocol_)) return false;
    if (!level_.named) return true;
    return head.topSlot < level_.maxClients && head.topModel <= level_.models && head.topSound <= level_.sounds;
  }

  // `base`: the file offset the reader started at.
  void OnTruncated(const demo::BlockReader& reader, int64_t base) {
    summary_->cleanEnd = false;
    std::string what = std::to_string(reader.TailBytes()) + (reader.TailBytes() == 1 ? " byte" : " bytes") + " left";
    if (reader.TailHasLength()) what += " of a block of length " + std::to_string(reader.TailLength());
    AddProblem({verdict::ProblemKind::kTruncated, summary_->blocks, base + reader.TailOffset(), what});
  }

  // The protocol the next block is read in, and whether one kel does not
  // decode came before it: what a later summariser must have started from.
  const msg::Protocol& LevelProtocol() const { return levelProtocol_; }
  bool Decoding() const { return !protocol_.has_value(); }

  // Takes in what `later` found in the blocks right after this one's, having
  // started in this one's protocol: the same facts as one summariser that
  // read them all. Its block numbers count from here on.
  void Join(Summariser&& later) {
    const int32_t before = summary_->blocks;
    verdict::DemoSummary& more = *later.summary_;
    std::array<int64_t, verdict::kProblemKinds> taken{};
    for (verdict::Problem& p : more.problems) {
      const size_t kind = static_cast<size_t>(p.kind);
      if (summary_->problemCounts[kind] + taken[kind]++ >= verdict::kListedProblems) continue;
      p.block += before;
      summary_->problems.push_back(std::move(p));
    }
    for (size_t kind = 0; kind < taken.size(); ++kind) summary_->problemCounts[kind] += more.problemCounts[kind];
    if (!stop_ && !disconnectBlock_ && later.stop_) {
      stop_ = true;
      stopBlock_ = before + later.stopBlock_;
      stopWhat_ = std::move(later.stopWhat_);
    }
    if (!disconnectBlock_ && later.disconnectBlock_) {
      disconnectBlock_ = before + *later.disconnectBlock_;
      disconnectAt_ = later.disconnectAt_;
    }
    if (!protocol_ && later.protocol_) protocolBlock_ = before + later.protocolBlock_;
    if (more.blocks > 0) lastDisconnect_ = later.lastDisconnect_;
    summary_->blocks = before + more.blocks;
    summary_->cleanEnd = more.cleanEnd;
    tracker_.Join(std::move(later.tracker_), before);
    levelProtocol_ = later.levelProtocol_;
    protocol_ = later.protocol_;
  }

  void Finish() {
    summary_->levels = tracker_.TakeLevels();
    summary_->playingTime = tracker_.PlayingTime();
    if (!lastDisconnect_)
      AddProblem({verdict::ProblemKind::kNoDisconnect, summary_->blocks - 1, -1, "no DISCONNECT at the end"});
    const int32_t afterDisconnect = disconnectBlock_ ? summary_->blocks - 1 - *disconnectBlock_ : 0;
    if (afterDisconnect > 0)
      AddProblem({verdict::ProblemKind::kEarlyDisconnect, *disconnectBlock_, disconnectAt_,
                  "a DISCONNECT with " + std::to_string(afterDisconnect) +
                      (afterDisconnect == 1 ? " block after it" : " blocks after it")});
    std::stable_sort(summary_->problems.begin(), summary_->problems.end(),
                     [](const verdict::Problem& a, const verdict::Problem& b) { return a.kind < b.kind; });
    summary_->plays = false;
    const bool stopsBefore =
        (stop_ && stopBlock_ < protocolBlock_) || (disconnectBlock_ && *disconnectBlock_ < protocolBlock_);
    if (protocol_ && !stopsBefore) {
      std::string named = "protocol " + std::to_string(*protocol_);
      if (levelProtocol_.version == msg::kProtocol999) {
        char flags[24];
        std::snprintf(flags, sizeof flags, " (flags 0x%X)", static_cast<unsigned>(levelProtocol_.flags));
        named += flags;  // a flags word with a bit of no known meaning
      }
      summary_->verdict = named + ": messages not decoded";
    } else if (stop_) {
      summary_->verdict = "stops at block " + std::to_string(stopBlock_) + ": " + stopWhat_;
    } else if (disconnectBlock_ && *disconnectBlock_ < summary_->blocks - 1) {
      const int32_t after = summary_->blocks - 1 - *disconnectBlock_;
      summary_->verdict = "ends at the DISCONNECT in block " + std::to_string(*disconnectBlock_) + "; the " +
                          std::to_string(after) +
                          (after == 1 ? " block after it never plays" : " blocks after it never play");
    } else if (!lastDisconnect_) {
      summary_->verdict = "never finishes: no DISCONNECT at the end";
    } else {
      summary_->plays = true;
      summary_->verdict = "plays to the end";
    }
  }

 private:
  void AddProblem(verdict::Problem p) {
    int64_t& count = summary_->problemCounts[static_cast<size_t>(p.kind)];
    if (count < verdict::kListedProblems) summary_->problems.push_back(std::move(p));
    ++count;
  }
  // Playback ends at the first of these, unless a DISCONNECT ended it before.
  void Stop(int32_t block, const std::string& what) {
    if (stop_ || disconnectBlock_) return;
    stop_ = true;
    stopBlock_ = block;
    stopWhat_ = what;
  }

  verdict::DemoSummary* summary_;
  verdict::LevelTracker tracker_;
  msg::Protocol levelProtocol_;
  verdict::LevelState level_;
  std::optional<int32_t> protocol_;  // a protocol kel does not decode, once one is seen
  bool stop_ = false;
  int32_t stopBlock_ = 0;
  std::string stopWhat_;
  int32_t protocolBlock_ = 0;  // where protocol_ was named
  std::optional<int32_t> disconnectBlock_;
  int64_t disconnectAt_ = 0;  // that DISCONNECT's offset
  bool lastDisconnect_ = false;
};

// Where the second thread of a split read starts: a file offset, or these.
constexpr int64_t kNotYet = -1;                       // still looking
constexpr int64_t kNowhere = verdict::kNoBlockStart;  // found no block to start at

// Files this long or longer are read by two threads when asked to.
constexpr int64_t kSplitBytes = verdict::kSplitFileBytes;

// The second thread's share of a split read: the blocks from `start` to the end.
struct LaterHalf {
  std::atomic<int64_t> start{kNotYet};
  std::atomic<bool> cancel{false};
  msg::Protocol protocol;  // it read them in from the start
  verdict::DemoSummary summary;
  std::optional<Summariser> facts;
  bool whole = false;  // read to the end of the file without a read error
  int64_t end = 0;

  // `at`: where to start, or kNotYet to look from the middle of the file.
  void Run(const std::string& path, int64_t headerEnd, int64_t fileSize, int64_t at) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      start.store(kNowhere, std::memory_order_release);
      return;
    }
    {
      // The guess the second thread reads in, which the first checks when it gets there.
      demo::BlockReader first(fd, size_t{256} << 10);
      first.StartBlocksAt(headerEnd);
      protocol = msg::FirstProtocol(first);
    }
    if (at == kNotYet)
      at = verdict::FindBlockStart(fd, headerEnd + (fileSize - headerEnd) / 2, fileSize, protocol, cancel);
    if (at < 0 || ::lseek(fd, static_cast<off_t>(at), SEEK_SET) != static_cast<off_t>(at)) {
      ::close(fd);
      start.store(kNowhere, std::memory_order_release);
      return;
    }
    start.store(at, std::memory_order_release);
    demo::BlockReader reader(fd);
    facts.emplace(&summary, protocol);
    demo::BlockRecord block;
    while (!cancel.load(std::memory_order_relaxed)) {
      const demo::ReadStatus status = reader.Next(&block);
      if (status == demo::ReadStatus::kBlock) {
        block.offset += at;
        facts->OnBlock(block);
        continue;
      }
      if (status == demo::ReadStatus::kTruncated) facts->OnTruncated(reader, at);
      whole = status != demo::ReadStatus::kReadError;
      break;
    }
    end = at + reader.Position();
    ::close(fd);
  }
};

// `splitAt`: kNowhere to read alone, kNotYet to let a second thread look for
// a block near the middle, or the offset it starts at.
bool Summarise(int fd, const std::string& path, int64_t splitAt, verdict::DemoSummary* summary, std::string* error,
               bool* joined) {
  *joined = false;
  demo::BlockReader reader(fd);
  std::string header;
  if (!reader.ReadHeader(&header)) {
    *error = reader.Error() != 0 ? "read error: " + command::ErrnoText(reader.Error())
                                 : "not a demo (no line feed in its first 16 bytes)";
    return false;
  }
  summary->header = WithoutLineEnd(header);
  summary->cdTrack = HeaderNumber(summary->header);
  Summariser facts(summary);

  // The second thread summarises the blocks from a point on; the first reads
  // up to that point and takes its facts in, or, when its walk steps past
  // the point (a guess that was no block) or reaches it in another protocol,
  // reads on alone.
  std::unique_ptr<LaterHalf> later;
  std::thread worker;
  const auto dropLater = [&] {
    later->cancel.store(true, std::memory_order_relaxed);
    worker.join();
    later.reset();
  };
  if (splitAt != kNowhere) {
    struct stat st {};
    // Only a regular file can be opened again and read from its middle.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (splitAt != kNotYet || st.st_size >= kSplitBytes)) {
      later = std::make_unique<LaterHalf>();
      later->start.store(splitAt, std::memory_order_relaxed);
      worker = std::thread(&LaterHalf::Run, later.get(), path, reader.Position(), int64_t{st.st_size}, splitAt);
    }
  }

  demo::BlockRecord block;
  for (;;) {
    if (later) {
      const int64_t at = later->start.load(std::memory_order_acquire);
      const int64_t here = reader.Position();
      if (at == kNowhere || (at >= 0 && here > at)) {
        dropLater();
      } else if (at == here) {
        worker.join();
        if (later->whole && facts.Decoding() && facts.LevelProtocol() == later->protocol &&
            facts.Takes(*later->facts)) {
          facts.Join(std::move(*later->facts));
          summary->bytes = later->end;
          facts.Finish();
          *joined = true;
          return true;
        }
        later.reset();
      }
    }
    const demo::ReadStatus status = reader.Next(&block);
    if (status == demo::ReadStatus::kBlock) {
      facts.OnBlock(block);
      continue;
    }
    if (later) dropLater();
    if (status == demo::ReadStatus::kReadError) {
      *error = "read error: " + command::ErrnoText(reader.Error());
      return false;
    }
    if (status == demo::ReadStatus::kTruncated) facts.OnTruncated(reader, 0);
    break;
  }
  summary->bytes = reader.Position();
  facts.Finish();
  return true;
}

bool SummariseAt(const std::string& path, int64_t splitAt, verdict::DemoSummary* summary, std::string* error,
                 bool* joined) {
  *error = command::InputProblem(path);
  if (!error->empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = command::ErrnoText(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size == 0) {
    ::close(fd);
    *error = "empty file, not a demo";
    return false;
  }
  const bool ok = Summarise(fd, path, splitAt, summary, error, joined);
  ::close(fd);
  return ok;
}

}  // namespace

bool SummariseFile(const std::string& path, verdict::DemoSummary* summary, std::string* error, bool twoThreads) {
  bool joined = false;
  return SummariseAt(path, twoThreads ? kNotYet : kNowhere, summary, error, &joined);
}

bool SummariseSplit(const std::string& path, int64_t at, verdict::DemoSummary* summary, std::string* error,
                    bool* joined) {
  return SummariseAt(path, at < 0 ? kNowhere : at, summary, error, joined);
}

}  // namespace kel::summary
