// Range lists: the parse of the -c parameter against a model of its grammar,
// then the real -c run, which must refuse every block outside the demo and
// copy exactly the listed blocks otherwise.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "check_cli.h"
#include "command/print.h"
#include "demo/copy.h"
#include "message/message_codes.h"
#include "tiny_demo.h"

namespace kel::fuzz {

// atoi, saturating at the 32-bit limits.
inline int32_t ModelAtoi(const std::string& text) {
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The grammar as a scan: "/" ends an entry, the first "-" starts the end
// text, a second "-" ends it.
inline std::vector<demo::BlockRange> ModelRanges(const std::string& text) {
  std::vector<demo::BlockRange> ranges;
  std::string field[2];
  int at = 0;
  const auto emit = [&] {
    const int32_t first = ModelAtoi(field[0]);
    ranges.push_back({first, at >= 1 ? ModelAtoi(field[1]) : first});
    field[0].clear();
    field[1].clear();
    at = 0;
  };
  for (const char ch : text) {
    if (ch == '/') {
      emit();
    } else if (ch == '-') {
      if (at < 2) ++at;
    } else if (at < 2) {
      field[at] += ch;
    }
  }
  emit();
  return ranges;
}

// Blocks copied by -c beyond which the run is skipped (the model still runs).
inline constexpr int64_t kMaxCopiedBlocks = 20000;

// Input: one byte giving the number of blocks of the demo (0 to 23), then
// the range list (cut at a zero byte, which no argument can hold).
inline Verdict CheckRanges(const uint8_t* data, size_t size) {
  if (size < 1) return {};
  const int32_t blocks = data[0] % 24;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));

  const std::vector<demo::BlockRange> ranges = demo::ParseRangeList(text);
  const std::vector<demo::BlockRange> model = ModelRanges(text);
  if (ranges.size() != model.size()) return "range list has another number of entries than the grammar gives";
  for (size_t i = 0; i < ranges.size(); ++i)
    if (ranges[i].first != model[i].first || ranges[i].last != model[i].last)
      return "range list entry " + std::to_string(i) + " differs from the grammar";

  test::TinyDemo demo;
  for (int32_t k = 0; k < blocks; ++k) demo.AddBlock({static_cast<float>(k), 0, 0}, {Bytes(size_t(k % 5), msg::NOOP)});
  const Bytes demoBytes = demo.DemoBytes();
  const std::vector<int32_t> offsets = demo.Offsets();

  std::string refusal;
  int64_t copied = 0;
  for (const demo::BlockRange& r : ranges) {
    for (const int32_t b : {r.first, r.last}) {
      if (refusal.empty() && (b < 0 || b >= blocks)) {
        std::ostringstream m;
        command::Print(m, "Block %d is not in the demo (0 to %d).\n", static_cast<int>(b),
                       static_cast<int>(blocks - 1));
        refusal = m.str();
      }
    }
    copied += (r.first > r.last ? int64_t{r.first} - r.last : int64_t{r.last} - r.first) + 1;
  }
  if (refusal.empty() && copied > kMaxCopiedBlocks) return {};

  RemoveDemoFiles();
  WriteWhole("in.dem", demoBytes);
  WriteWhole("in.blk", demo.Blockfile());
  const CliRun run = RunCli({"-c", "in", "out", text});
  Verdict v = CheckStatus(run);
  if (!v.empty()) return v;
  if (ReadWhole("in.dem") != demoBytes) return "-c changed its input demo";
  if (!refusal.empty()) {
    if (run.code != 1 || run.text != "Copying blocks...\n" + refusal)
      return "-c did not refuse a block outside the demo";
    if (IsFile("out.dem")) return "a refused -c created its output";
    return {};
  }
  if (run.code != 0 || run.text != "Copying blocks...\n" + kBlockWarn + kClosing)
    return "-c failed on a valid range list";
  Bytes expect(demoBytes.begin(), demoBytes.begin() + 3);
  for (const demo::BlockRange& r : ranges) {
    const int32_t step = r.first <= r.last ? 1 : -1;
    for (int32_t b = r.first;; b += step) {
      expect.insert(expect.end(), demoBytes.begin() + offsets[size_t(b)], demoBytes.begin() + offsets[size_t(b) + 1]);
      if (b == r.last) break;
    }
  }
  expect.insert(expect.end(), kDisconnectBlock.begin(), kDisconnectBlock.end());
  if (ReadWhole("out.dem") != expect) return "-c wrote other blocks than the range list names";
  return {};
}

}  // namespace kel::fuzz
