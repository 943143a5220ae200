// --repair on an arbitrary damaged demo: the output must be a demo that
// plays to its end and keeps every whole message of the input in order
// but those a client refuses; a demo of a protocol whose messages are not
// decoded is refused. --cut (the whole demo) and --split mend it too: each
// output plays to its end, by --info's word among others. --repair with its
// second thread started at a block (or at an offset that is none) prints and
// writes the same bytes as one thread.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "check_starts.h"
#include "check_support.h"
#include "command/console.h"
#include "edit/edit_commands.h"
#include "message/demo_reader.h"
#include "message/message_codes.h"
#include "summary/summary.h"
#include "verdict/block_messages.h"
#include "verdict/client_check.h"
#include "verdict/repair.h"
#include "verdict/repair_command.h"

namespace kel::fuzz {

// A demo that plays to its end: made of whole blocks of 1 to 64,000 bytes
// whose messages all decode (so that a player walks them in step), one
// DISCONNECT and only as its very last message, and `--info` says it plays.
// `header` is the header line it must start with.
inline Verdict CheckPlays(const std::string& path, std::string_view header) {
  const Bytes bytes = ReadWhole(path);
  msg::DemoReader reader;
  reader.OpenMemory({bytes.data(), bytes.size()});
  if (!reader.IsDemo() || reader.HeaderLine() != header) return path + ": header line differs from the input's";
  msg::Block b;
  bool lastDisconnect = false;
  int64_t disconnects = 0;
  msg::Protocol protocol;
  while (reader.Next(&b)) {
    if (b.length == 0) return path + ": holds a block of length 0";
    if (b.length > demo::kMaxPlayableBlock) return path + ": holds a block over 64,000 bytes";
    const msg::MessageWalk walk = msg::ForEachMessage(b, protocol, [&](size_t, const msg::Decoded& d) {
      lastDisconnect = std::holds_alternative<msg::Disconnect>(d.message);
      disconnects += lastDisconnect ? 1 : 0;
    });
    if (walk.status != msg::DecodeStatus::kOk) return path + ": holds a message that does not decode";
  }
  if (reader.Result().status != msg::WalkStatus::kClean) return path + ": does not end at a block boundary";
  if (!lastDisconnect) return path + ": does not end with a DISCONNECT";
  if (disconnects != 1) return path + ": a DISCONNECT before its end";
  verdict::DemoSummary facts;
  std::string error;
  if (!summary::SummariseFile(path, &facts, &error)) return path + ": --info fails: " + error;
  if (!facts.plays) return path + ": --info says: " + facts.verdict;
  return {};
}

// The whole messages of `input` that a mended demo keeps, in order: per whole
// block, the messages before the first that does not decode, but for a
// single message over 64,000 bytes, a message a client refuses (a SERVERINFO
// whose lists are too long is kept with them cut) and a DISCONNECT that more
// follows.
inline Bytes ExpectedMessages(const Bytes& input) {
  std::vector<Bytes> kept;
  msg::DemoReader reader;
  reader.OpenMemory({input.data(), input.size()});
  if (!reader.IsDemo()) return {};
  msg::Block b;
  msg::Protocol protocol;
  verdict::LevelState level;
  while (reader.Next(&b)) {
    if (b.length > demo::kMaxHeldBlock) continue;
    msg::ForEachMessage(b, protocol, [&](size_t offset, const msg::Decoded& d) {
      const uint8_t* p = b.messages.data + offset;
      if ((p[0] & msg::UPDATEENTITY) || verdict::IsChecked(p[0])) {
        const std::optional<verdict::Refusal> r = verdict::CheckMessage(p, d.end - offset, protocol, level);
        if (r && !r->replacement.empty()) kept.push_back(r->replacement);
        if (r) return;
      }
      if (d.end - offset <= static_cast<size_t>(demo::kMaxPlayableBlock)) kept.emplace_back(p, b.messages.data + d.end);
    });
  }
  Bytes all;
  for (size_t k = 0; k < kept.size(); ++k)
    if (k + 1 == kept.size() || kept[k] != Bytes{msg::DISCONNECT})
      all.insert(all.end(), kept[k].begin(), kept[k].end());
  return all;
}

// The output's message bytes, block after block.
inline Bytes MessagesOf(const Bytes& demo) {
  Bytes messages;
  msg::DemoReader reader;
  reader.OpenMemory({demo.data(), demo.size()});
  msg::Block b;
  while (reader.Next(&b)) messages.insert(messages.end(), b.messages.data, b.messages.data + b.messages.size);
  return messages;
}

// Checks a mended demo (written to `path`) against its input.
inline Verdict CheckMended(const Bytes& input, const std::string& path, bool changed) {
  const Bytes output = ReadWhole(path);
  if (!changed && output != input) return "nothing to repair, yet the copy differs";
  const size_t feed = std::min<size_t>(input.size(), 16);
  const auto* line = static_cast<const uint8_t*>(std::memchr(input.data(), '\n', feed));
  if (line == nullptr) return "the input is no demo, yet it was mended";
  const std::string header(input.data(), line + 1);
  if (Verdict v = CheckPlays(path, header); !v.empty()) return v;
  Bytes expected = ExpectedMessages(input);
  const Bytes messages = MessagesOf(output);
  if (messages.size() == expected.size() + 1) expected.push_back(msg::DISCONNECT);  // the appended DISCONNECT block
  if (messages != expected) return "output does not keep the input's whole messages in order";
  return {};
}

// Mends `input` (written to in.dem in the current directory) into out.dem.
inline std::optional<verdict::Repaired> Mend(const Bytes& input) {
  if (!WriteWhole("in.dem", input)) return std::nullopt;
  const int fd = open("in.dem", O_RDONLY);
  if (fd < 0) return std::nullopt;
  demo::BlockReader reader(fd);
  std::string header;
  std::optional<verdict::Repaired> result;
  if (reader.ReadHeader(&header)) {
    std::ostringstream mended;
    result = verdict::RepairDemo(reader, header, mended, [](const std::string&) {});
    if (!WriteWhole("out.dem", mended.str())) result.reset();
  }
  close(fd);
  return result;
}

// Refused for its protocol only where --info names one it does not decode.
inline Verdict CheckProtocolRefusal(const char* command) {
  verdict::DemoSummary facts;
  std::string error;
  if (!summary::SummariseFile("in.dem", &facts, &error))
    return std::string("--info fails where ") + command + " refuses: " + error;
  if (facts.problemCounts[static_cast<size_t>(verdict::ProblemKind::kUnknownProtocol)] == 0)
    return std::string(command) + " refused for its protocol, but --info names none: " + facts.verdict;
  return {};
}

// --cut of the whole demo and --split of in.dem: each output plays.
inline Verdict CheckCutAndSplit(const std::string& header) {
  for (const char* old : {"cut.dem", "in-1.dem", "in-2.dem", "in-3.dem"}) std::remove(old);
  std::ostringstream out, err;
  const command::Console console{out, err, false};
  const int cut = edit::CutMain({{"in.dem", "cut.dem", "0", "end"}, "kel --cut", console});
  if (cut == 0) {
    if (Verdict v = CheckPlays("cut.dem", header); !v.empty()) return "--cut: " + v;
  } else if (err.str().find(": its messages are not decoded") != std::string::npos) {
    if (Verdict v = CheckProtocolRefusal("--cut"); !v.empty()) return v;
  }
  const int split = edit::SplitMain({{"in.dem"}, "kel --split", console});
  if (split != 0) return {};  // refused: a demo with no level, or another protocol
  for (int k = 1; IsFile("in-" + std::to_string(k) + ".dem"); ++k)
    if (Verdict v = CheckPlays("in-" + std::to_string(k) + ".dem", header); !v.empty()) return "--split: " + v;
  return {};
}

// What --repair of in.dem into two.dem printed and wrote.
inline std::string RepairOutcome() {
  std::remove("two.dem");
  std::ostringstream out, err;
  const command::Console console{out, err, false};
  const int code = verdict::RepairMain({{"in.dem", "two.dem"}, "kel --repair", console});
  const Bytes bytes = ReadWhole("two.dem");
  return "exit " + std::to_string(code) + "\nout:\n" + out.str() + "err:\n" + err.str() +
         (IsFile("two.dem") ? "two.dem: " + std::string(bytes.begin(), bytes.end()) : "no two.dem");
}

// The same outcome with the second thread started at any of the first
// blocks, at a few further on, or at offsets taken from the input.
inline Verdict SameRepairWithTwoThreads(const Bytes& input) {
  verdict::SetRepairSplit(verdict::kRepairOneThread);
  const std::string want = RepairOutcome();
  const std::vector<int64_t> starts = SecondThreadStarts(input, input.data(), std::min<size_t>(input.size(), 4));
  Verdict verdict;
  for (const int64_t at : starts) {
    verdict::SetRepairSplit(at);
    const int64_t joined = verdict::JoinedRepairs();
    if (const std::string two = RepairOutcome(); two != want) {
      verdict = "--repair with two threads from " + std::to_string(at) +
                (verdict::JoinedRepairs() > joined ? " (joined)" : "") + " gives another outcome:\n" + two +
                "\none thread:\n" + want;
      break;
    }
  }
  verdict::SetRepairSplit(verdict::kRepairNearTheMiddle);
  return verdict;
}

inline Verdict CheckRepair(const uint8_t* data, size_t size) {
  const Bytes input = Slice(data, size);
  const std::optional<verdict::Repaired> result = Mend(input);
  if (!result) return {};  // not a demo: refused
  if (result->status == verdict::Repaired::Status::kReadError) return "read error on a readable file";
  if (Verdict v = SameRepairWithTwoThreads(input); !v.empty()) return v;
  if (result->status == verdict::Repaired::Status::kOtherProtocol) return CheckProtocolRefusal("--repair");
  if (Verdict v = CheckMended(input, "out.dem", result->changes > 0); !v.empty()) return v;
  const auto* line = static_cast<const uint8_t*>(std::memchr(input.data(), '\n', std::min<size_t>(input.size(), 16)));
  return CheckCutAndSplit(std::string(input.data(), line + 1));
}

}  // namespace kel::fuzz
