// --info read by two threads: wherever the second starts (a block the first
// comes to, or an offset that is none), the summary is the one thread's,
// byte for byte.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "check_support.h"
#include "message/demo_reader.h"
#include "summary/info_format.h"
#include "summary/summary.h"

namespace kel::fuzz {

inline std::string InfoOutput(const verdict::DemoSummary& s) {
  return summary::FormatText("in.dem", s) + summary::FormatJson("in.dem", s);
}

inline Verdict CheckInfo(const uint8_t* data, size_t size) {
  const Bytes input = Slice(data, size);
  if (!WriteWhole("in.dem", input)) return "cannot write in.dem";
  verdict::DemoSummary one;
  std::string error;
  if (!summary::SummariseFile("in.dem", &one, &error)) return {};  // refused alike below
  const std::string want = InfoOutput(one);

  // The blocks a plain walk finds (the first 64), where the walk ends, and
  // offsets taken from the input that mostly are no block.
  std::vector<int64_t> starts;
  msg::DemoReader reader;
  reader.OpenMemory({input.data(), input.size()});
  msg::Block b;
  while (reader.Next(&b) && starts.size() < 64) starts.push_back(b.offset);
  starts.push_back(static_cast<int64_t>(size));
  if (reader.Result().status == msg::WalkStatus::kTruncatedTail) starts.push_back(reader.Result().offset);
  for (size_t k = 0; k + 1 < std::min<size_t>(size, 8); k += 2)
    starts.push_back(static_cast<int64_t>((size_t{data[k]} | size_t{data[k + 1]} << 8) % (size + 1)));

  for (const int64_t at : starts) {
    verdict::DemoSummary two;
    bool joined = false;
    if (!summary::SummariseSplit("in.dem", at, &two, &error, &joined))
      return "two threads from " + std::to_string(at) + " fail where one does not: " + error;
    if (InfoOutput(two) != want)
      return "two threads from " + std::to_string(at) + (joined ? " (joined)" : " (read on alone)") +
             " give another summary:\n" + InfoOutput(two) + "one thread:\n" + want;
  }
  return {};
}

}  // namespace kel::fuzz
