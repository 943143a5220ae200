#include "summary/summary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "command/console.h"
#include "summary/block_messages.h"
#include "summary/level_tracker.h"

namespace kel::summary {

const char* ProblemKindName(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kZeroLength:
      return "zero_length";
    case ProblemKind::kOverLong:
      return "over_64000";
    case ProblemKind::kUndecodable:
      return "undecodable";
    case ProblemKind::kTruncated:
      return "truncated";
    case ProblemKind::kNoDisconnect:
      return "no_disconnect";
  }
  return "?";
}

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
  explicit Summariser(DemoSummary* summary) : summary_(summary) {}

  void OnBlock(const BlockRecord& block) {
    summary_->blocks = block.index + 1;
    lastDisconnect_ = false;
    if (block.length == 0) {
      AddProblem({ProblemKind::kZeroLength, block.index, block.offset, "length 0"});
      Stop(block.index, "length 0");
      return;
    }
    if (block.length > kMaxPlayableBlock) {
      const std::string what = std::to_string(block.length) + " bytes, over 64,000";
      AddProblem({ProblemKind::kOverLong, block.index, block.offset, what});
      Stop(block.index, what);
    }
    if (!block.held) return;
    const BlockMessages facts = WalkBlock(block, &tracker_, levelProtocol_, &protocol_, nullptr);
    if (facts.undecodable) {
      Problem p = *facts.undecodable;
      AddProblem(p);
      Stop(block.index, p.what);
    }
    if (facts.disconnect && !disconnectBlock_) disconnectBlock_ = block.index;
    lastDisconnect_ = facts.disconnect;
  }

  void OnTruncated(const BlockReader& reader) {
    summary_->cleanEnd = false;
    std::string what = std::to_string(reader.TailBytes()) + (reader.TailBytes() == 1 ? " byte" : " bytes") + " left";
    if (reader.TailHasLength()) what += " of a block of length " + std::to_string(reader.TailLength());
    AddProblem({ProblemKind::kTruncated, summary_->blocks, reader.TailOffset(), what});
  }

  void Finish() {
    summary_->levels = tracker_.TakeLevels();
    summary_->playingTime = tracker_.PlayingTime();
    if (!lastDisconnect_)
      AddProblem({ProblemKind::kNoDisconnect, summary_->blocks - 1, -1, "no DISCONNECT at the end"});
    std::stable_sort(summary_->problems.begin(), summary_->problems.end(),
                     [](const Problem& a, const Problem& b) { return a.kind < b.kind; });
    summary_->plays = false;
    if (protocol_) {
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
  void AddProblem(Problem p) {
    int64_t& count = summary_->problemCounts[static_cast<size_t>(p.kind)];
    if (count < kListedProblems) summary_->problems.push_back(std::move(p));
    ++count;
  }
  // Playback ends at the first of these, unless a DISCONNECT ended it before.
  void Stop(int32_t block, const std::string& what) {
    if (stop_ || disconnectBlock_) return;
    stop_ = true;
    stopBlock_ = block;
    stopWhat_ = what;
  }

  DemoSummary* summary_;
  LevelTracker tracker_;
  msg::Protocol levelProtocol_;
  std::optional<int32_t> protocol_;  // a protocol kel does not decode, once one is seen
  bool stop_ = false;
  int32_t stopBlock_ = 0;
  std::string stopWhat_;
  std::optional<int32_t> disconnectBlock_;
  bool lastDisconnect_ = false;
};

bool Summarise(int fd, DemoSummary* summary, std::string* error) {
  BlockReader reader(fd);
  std::string header;
  if (!reader.ReadHeader(&header)) {
    *error = reader.Error() != 0 ? "read error: " + command::ErrnoText(reader.Error())
                                 : "not a demo (no line feed in its first 16 bytes)";
    return false;
  }
  summary->header = WithoutLineEnd(header);
  summary->cdTrack = HeaderNumber(summary->header);
  Summariser facts(summary);
  BlockRecord block;
  for (;;) {
    const ReadStatus status = reader.Next(&block);
    if (status == ReadStatus::kBlock) {
      facts.OnBlock(block);
      continue;
    }
    if (status == ReadStatus::kReadError) {
      *error = "read error: " + command::ErrnoText(reader.Error());
      return false;
    }
    if (status == ReadStatus::kTruncated) facts.OnTruncated(reader);
    break;
  }
  summary->bytes = reader.Position();
  facts.Finish();
  return true;
}

}  // namespace

bool SummariseFile(const std::string& path, DemoSummary* summary, std::string* error) {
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
  const bool ok = Summarise(fd, summary, error);
  ::close(fd);
  return ok;
}

}  // namespace kel::summary
