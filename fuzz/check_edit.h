// --cut, --split and --join on arbitrary demos: every run either refuses
// (exit 1, no file written, the input untouched) or writes demos that start
// with the input's header line and play to their end (CheckPlays): whatever
// would stop a player is mended on the way.
//
// The same run with the survey's second thread started at a block (or at an
// offset that is none) prints and writes the same bytes as one thread.
//
// Input: byte 0 picks the command; bytes 1 and 2 the cut's times in tenths of
// a second (255 for TO is "end") or where the join's second demo starts; the
// rest is the demo.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "check_repair.h"
#include "check_starts.h"
#include "check_support.h"
#include "command/console.h"
#include "edit/block_survey.h"
#include "edit/edit_commands.h"
#include "message/demo_reader.h"

namespace kel::fuzz {

// Runs the command `data` picks on `demo` (written to in.dem), naming in
// `outputs` the files it writes.
inline int RunEdit(const uint8_t* data, const Bytes& demo, const command::Console& console,
                   std::vector<std::string>* outputs) {
  for (const char* old : {"in2.dem", "out.dem", "in-1.dem", "in-2.dem", "in-3.dem"}) std::remove(old);
  for (int k = 4; IsFile("in-" + std::to_string(k) + ".dem"); ++k)
    std::remove(("in-" + std::to_string(k) + ".dem").c_str());
  const int command = data[0] % 3;
  outputs->clear();
  if (command == 0) {
    const std::string from = std::to_string(data[1] / 10) + "." + std::to_string(data[1] % 10);
    const std::string to =
        data[2] == 255 ? "end"
                       : std::to_string((data[1] + data[2]) / 10) + "." + std::to_string((data[1] + data[2]) % 10);
    *outputs = {"out.dem"};
    return edit::CutMain({{"in.dem", "out.dem", from, to}, "kel --cut", console});
  }
  if (command == 1) {
    const int code = edit::SplitMain({{"in.dem"}, "kel --split", console});
    for (int k = 1; IsFile("in-" + std::to_string(k) + ".dem"); ++k)
      outputs->push_back("in-" + std::to_string(k) + ".dem");
    return code;
  }
  // The second demo: the same header line, then the bytes from a point on.
  const size_t cut = demo.empty() ? 0 : (size_t{data[1]} | size_t{data[2]} << 8) % demo.size();
  const size_t line = std::min<size_t>(demo.size(), 3);
  Bytes second(demo.begin(), demo.begin() + static_cast<std::ptrdiff_t>(line));
  second.insert(second.end(), demo.begin() + static_cast<std::ptrdiff_t>(cut), demo.end());
  if (!WriteWhole("in2.dem", second)) return -1;
  *outputs = {"out.dem"};
  return edit::JoinMain({{"out.dem", "in.dem", "in2.dem"}, "kel --join", console});
}

// What a run printed and wrote.
inline std::string EditOutcome(const uint8_t* data, const Bytes& demo) {
  std::ostringstream out, err;
  const command::Console console{out, err, false};
  std::vector<std::string> outputs;
  const int code = RunEdit(data, demo, console, &outputs);
  std::string outcome = "exit " + std::to_string(code) + "\nout:\n" + out.str() + "err:\n" + err.str();
  for (const std::string& path : outputs) {
    const Bytes bytes = ReadWhole(path);
    outcome += path + (IsFile(path) ? ": " + std::string(bytes.begin(), bytes.end()) : ": none") + "\n";
  }
  return outcome;
}

// The same outcome when the survey's second thread starts at any of the
// first blocks, at a few blocks further on, or at offsets taken from the
// input that mostly are no block.
inline Verdict SameWithTwoThreads(const uint8_t* data, size_t size, const Bytes& demo) {
  edit::SetSurveySplit(edit::BlockSurvey::kOneThread);
  const std::string want = EditOutcome(data, demo);
  const std::vector<int64_t> starts =
      SecondThreadStarts(demo, size > 3 ? data + 3 : data, size > 3 ? std::min<size_t>(size, 7) - 3 : 0);
  Verdict verdict;
  for (const int64_t at : starts) {
    edit::SetSurveySplit(at);
    const int64_t joined = edit::JoinedSurveys();
    const std::string two = EditOutcome(data, demo);
    if (two != want) {
      verdict = "two threads from " + std::to_string(at) + (edit::JoinedSurveys() > joined ? " (joined)" : "") +
                " give another outcome:\n" + two + "\none thread:\n" + want;
      break;
    }
  }
  edit::SetSurveySplit(edit::BlockSurvey::kNearTheMiddle);
  return verdict;
}

inline Verdict CheckEdit(const uint8_t* data, size_t size) {
  if (size < 3) return {};
  const int command = data[0] % 3;
  const Bytes demo(data + 3, data + size);
  std::remove("in.dem");
  if (!WriteWhole("in.dem", demo)) return "cannot write the input";

  std::ostringstream out, err;
  const command::Console console{out, err, false};
  std::vector<std::string> outputs;
  const int code = RunEdit(data, demo, console, &outputs);
  if (code < 0) return "cannot write the second input";
  if (ReadWhole("in.dem") != demo) return "the input was changed";
  if (code != 0 && code != 1) return "exit status " + std::to_string(code) + ": " + err.str();
  if (code == 1) {
    if (command != 1 && IsFile("out.dem")) return "a refused run left an output";
    if (command == 1 && IsFile("in-1.dem")) return "a failed split left a part";
    if (err.str().empty()) return "a refusal without a message";
    return SameWithTwoThreads(data, size, demo);
  }
  if (outputs.empty()) return "success without an output";
  msg::DemoReader reader;
  reader.OpenMemory({demo.data(), demo.size()});
  const std::string header(reader.HeaderLine());
  for (const std::string& path : outputs)
    if (Verdict v = CheckPlays(path, header); !v.empty()) return v;
  return SameWithTwoThreads(data, size, demo);
}

}  // namespace kel::fuzz
