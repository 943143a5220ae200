// Whole runs of the front end on a damaged demo and blockfile pair: every
// switch's operation, with what each may and may not change on disk.
#pragma once

#include <array>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>

#include "check_blocks.h"
#include "check_cli.h"
#include "command/print.h"
#include "demo/blockfile.h"
#include "demo/demo_file.h"
#include "message/demo_reader.h"
#include "tiny_demo.h"

namespace kel::fuzz {

enum class RunKind {
  kInPlace,    // edits messages only
  kAngles,     // edits messages and view angles
  kAppends,    // edits messages and appends a disconnect block
  kReadOnly,   // changes nothing
  kCount,      // -b: reads the blockfile only
  kNewDemo,    // writes out.dem from the input
  kPipeline,   // -k: cleans the input, remakes its blockfile, writes out.dem and out.blk
  kTable,      // -t: remakes the blockfile
  kNormalize,  // -n: loads two pairs and changes nothing
};

struct RunCase {
  std::array<const char*, 4> args;  // the switch and its parameters; nullptr ends them
  RunKind kind;
  int32_t needBlocks;  // fewer blocks are refused
  bool blockRefusal;   // refused as "Block %d is not in the demo" (block needBlocks - 1)
};

inline constexpr RunCase kRunCases[] = {
    {{"-1", "in", "out", nullptr}, RunKind::kNewDemo, 4, false},
    {{"-2", "in", nullptr, nullptr}, RunKind::kInPlace, 0, false},
    {{"-a", "in", "440", "1"}, RunKind::kAngles, 0, false},
    {{"-a", "in", "1", nullptr}, RunKind::kAngles, 0, false},
    {{"-b", "in", nullptr, nullptr}, RunKind::kCount, 0, false},
    {{"-c", "in", "out", "3-1/0/2-2"}, RunKind::kNewDemo, 4, true},
    {{"-d", "in", nullptr, nullptr}, RunKind::kInPlace, 0, false},
    {{"-k", "in", "out", "1"}, RunKind::kPipeline, 5, false},
    {{"-kpf", "in", "out", "2"}, RunKind::kPipeline, 5, false},
    {{"-kxr", "in", "out", "1"}, RunKind::kPipeline, 5, false},
    {{"-l", "in", nullptr, nullptr}, RunKind::kAppends, 0, false},
    {{"-lp", "in", nullptr, nullptr}, RunKind::kAppends, 0, false},
    {{"-m", "in", "out", "1"}, RunKind::kNewDemo, 4, false},
    {{"-n", "in", "out", nullptr}, RunKind::kNormalize, 0, false},
    {{"-p", "in", "1", "99"}, RunKind::kReadOnly, 2, true},
    {{"-p", "in", "0", "3"}, RunKind::kReadOnly, 1, true},
    {{"-s", "in", "21", nullptr}, RunKind::kReadOnly, 0, false},
    {{"-s", "in", "505", nullptr}, RunKind::kReadOnly, 0, false},
    {{"-t", "in", nullptr, nullptr}, RunKind::kTable, 0, false},
    {{"-u", "in", "1", nullptr}, RunKind::kInPlace, 0, false},
    {{"-vq", "in", "440", nullptr}, RunKind::kInPlace, 0, false},
    {{"-vf", "in", "5", nullptr}, RunKind::kInPlace, 0, false},
    {{"-z", "in", "out", nullptr}, RunKind::kNewDemo, 5, false},
};
inline constexpr size_t kRunCaseCount = sizeof kRunCases / sizeof kRunCases[0];

// What the checker knows about the input pair before the run.
struct RunInput {
  Bytes demo, blk;
  int64_t first = -1;          // -1: not a demo
  demo::BlockWalk walk;        // the demo's complete blocks
  bool accepted = false;       // the blockfile matches the demo
  std::vector<int32_t> table;  // the blockfile's entries
  bool oldOutput = false;      // out.dem held `old` before the run
  Bytes old;
};

// True when a server info or version message of the demo names a protocol
// other than 15, with each level read in its own protocol.
inline bool NamesAnotherProtocol(const Bytes& demo, const std::vector<int32_t>& offsets) {
  msg::Protocol protocol;
  bool named = false;
  for (size_t i = 0; i + 1 < offsets.size() && !named; ++i) {
    const int64_t begin = int64_t{offsets[i]} + 16, end = offsets[i + 1];
    if (end <= begin || end > static_cast<int64_t>(demo.size())) continue;
    msg::ForEachMessage(msg::ByteSpan{demo.data() + begin, static_cast<size_t>(end - begin)}, protocol,
                        [&](size_t, const msg::Decoded& d) {
                          if (const auto* info = std::get_if<msg::ServerInfo>(&d.message))
                            named = named || info->version != msg::kProtocol15;
                          if (const auto* version = std::get_if<msg::Version>(&d.message))
                            named = named || version->version != msg::kProtocol15;
                        });
  }
  return named;
}

// The switches that read messages read every level in its own protocol;
// those that copy blocks whole never look.
inline bool ReadsMessages(const RunCase& rc) {
  const std::string_view sw = rc.args[0];
  return sw != "-1" && sw != "-c" && sw != "-b" && sw != "-t" && sw != "-n";
}

// The refusals a demo of several protocols may meet: a level the switches
// cannot read, -m across a change of protocol, no number free for a camera.
inline bool RefusesALevel(const CliRun& run) {
  const auto says = [&](const char* text) { return run.notices.find(text) != std::string::npos; };
  return run.code == 1 && (says(" cannot read its messages\n") || says(": -m keeps only the first level's sign-on") ||
                           says(" adds the camera as one\n"));
}

// out.dem as a run that writes no new demo must leave it.
inline bool OutputUntouched(const RunInput& in) {
  return in.oldOutput ? IsFile("out.dem") && ReadWhole("out.dem") == in.old : !IsFile("out.dem");
}

// A blockfile without its count, or with fewer entries than the count says:
// what an interrupted -t leaves, which -b refuses.
inline bool BlockfileCutShort(const Bytes& blk) {
  if (blk.size() < 4) return true;
  const int32_t count = LoadLong(blk, 0);
  return count > 0 && blk.size() < 4 + size_t{4} * static_cast<uint32_t>(count);
}

inline Bytes TableBytes(const std::vector<int32_t>& offsets) {
  std::ostringstream sink;
  codec::MemoryStream made;
  demo::WriteBlockfileOffsets(made, offsets, sink);
  return made.Bytes();
}

inline RunInput DescribeInput(Bytes demo, Bytes blk, bool makeTable) {
  RunInput in;
  in.demo = std::move(demo);
  codec::MemoryStream mem(in.demo);
  in.first = demo::FindFirstBlock(mem);
  std::ostringstream sink;
  if (in.first >= 0) in.walk = demo::NumBlocks(mem, in.first, sink);
  in.blk = makeTable ? (in.first >= 0 ? TableBytes(in.walk.offsets) : Bytes()) : std::move(blk);
  if (in.first >= 0) {
    codec::MemoryStream table(in.blk);
    const int32_t count = demo::ReadBlockfile(table, in.table);
    in.accepted = demo::CheckBlockfile(mem, in.first, count, in.table);
  }
  return in;
}

// Only message bytes (and, where allowed, view angles) of the listed blocks
// may change; the header line, every length field and any bytes after the
// listed blocks stay. `appended` bytes may follow: the disconnect block.
inline Verdict CheckEditedInPlace(const Bytes& before, const Bytes& after, const std::vector<int32_t>& table,
                                  bool anglesMayChange, bool appended) {
  const size_t grown = appended ? kDisconnectBlock.size() : 0;
  if (after.size() != before.size() + grown)
    return "in-place run changed the size from " + std::to_string(before.size()) + " to " +
           std::to_string(after.size());
  if (appended && !std::equal(kDisconnectBlock.begin(), kDisconnectBlock.end(), after.end() - 17))
    return "the appended block is not a disconnect block";
  std::vector<bool> editable(before.size(), false);
  for (size_t k = 0; k + 1 < table.size(); ++k) {
    const size_t from = static_cast<size_t>(table[k]) + (anglesMayChange ? 4 : 16);
    for (size_t i = from; i < static_cast<size_t>(table[k + 1]); ++i) editable[i] = true;
  }
  for (size_t i = 0; i < before.size(); ++i)
    if (!editable[i] && before[i] != after[i])
      return "in-place run changed byte " + std::to_string(i) + " outside the messages";
  return {};
}

// A demo this program wrote: the "-1" header line, complete blocks, and the
// disconnect block last (whose view angles the angle pass of -k rewrites, as
// every block's). Returns the walk's offsets through `offsets`.
inline Verdict CheckWrittenDemo(const Bytes& out, std::vector<int32_t>& offsets, bool anglesRewritten = false) {
  if (out.size() < 3 + kDisconnectBlock.size() || out[0] != '-' || out[1] != '1' || out[2] != '\n')
    return "new demo does not start with the header line";
  codec::MemoryStream m(out);
  std::ostringstream sink;
  const demo::BlockWalk walk = demo::NumBlocks(m, 3, sink);
  if (walk.truncated) return "new demo ends inside a block";
  const Bytes last(out.end() - 17, out.end());
  const bool lengthAndMessage = std::equal(last.begin(), last.begin() + 4, kDisconnectBlock.begin()) && last[16] == 2;
  if (anglesRewritten ? !lengthAndMessage : last != kDisconnectBlock)
    return "new demo does not end with a disconnect block";
  offsets = walk.offsets;
  return {};
}

// Block k of `bytes` as laid out by `offsets`.
inline Bytes BlockOf(const Bytes& bytes, const std::vector<int32_t>& offsets, size_t k) {
  return Bytes(bytes.begin() + offsets[k], bytes.begin() + offsets[k + 1]);
}

// What the new demo of each switch holds, given the input's blocks.
inline Verdict CheckNewDemoContent(const RunCase& rc, const RunInput& in, const Bytes& out) {
  std::vector<int32_t> o;
  Verdict v = CheckWrittenDemo(out, o);
  if (!v.empty()) return v;
  const size_t blocks = in.table.size() - 1;
  const size_t written = o.size() - 1;
  const std::string sw = rc.args[0];
  if (sw == "-1") {
    if (written != blocks + 1) return "-1 wrote another number of blocks";
    for (size_t k = 0; k < blocks; ++k) {
      Bytes expect = BlockOf(in.demo, in.table, k);
      if (k >= 4) {
        const std::string number = std::to_string(k);
        expect.push_back(0x1A);
        expect.insert(expect.end(), number.begin(), number.end());
        expect.push_back(0);
        const int32_t length = static_cast<int32_t>(expect.size() - 16);
        for (size_t b = 0; b < 4; ++b) expect[b] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * b));
      }
      if (BlockOf(out, o, k) != expect) return "-1 wrote block " + std::to_string(k) + " wrongly";
    }
  } else if (sw == "-c") {
    const size_t picked[] = {3, 2, 1, 0, 2};
    if (written != 6) return "-c wrote another number of blocks";
    for (size_t k = 0; k < 5; ++k)
      if (BlockOf(out, o, k) != BlockOf(in.demo, in.table, picked[k])) return "-c copied a block wrongly";
  } else if (sw == "-z") {
    if (written != blocks + 2) return "-z wrote another number of blocks";
  } else if (sw == "-m") {
    if (written < 6) return "-m wrote fewer blocks than its lead-in";
  }
  return {};
}

// The refusal a run must end with when the input pair does not do.
inline std::string ExpectedRefusal(const RunCase& rc, const RunInput& in) {
  std::ostringstream m;
  if (in.first < 0) {
    command::Print(m, "in.dem is not a demo file.\n");
  } else if (!in.accepted) {
    command::Print(m, "Blockfile in.blk does not match in.dem. Generate it again with -t.\n");
  } else if (rc.blockRefusal) {
    command::Print(m, "Block %d is not in the demo (0 to %d).\n", static_cast<int>(rc.needBlocks - 1),
                   static_cast<int>(in.table.size()) - 2);
  } else {
    command::Print(m, "in.dem has %d blocks; this switch needs at least %d.\n", static_cast<int>(in.table.size()) - 1,
                   static_cast<int>(rc.needBlocks));
  }
  return m.str();
}

// Switches that load and check the input's blockfile.
inline Verdict CheckChecked(const RunCase& rc, const RunInput& in, const CliRun& run) {
  const Bytes after = ReadWhole("in.dem");
  const bool fits = in.first >= 0 && in.accepted && static_cast<int32_t>(in.table.size()) - 1 >= rc.needBlocks;
  if (ReadWhole("in.blk") != in.blk) return "the run changed the input's blockfile";
  if (!fits) {
    if (run.code != 1 || !EndsWith(run.text, ExpectedRefusal(rc, in))) return "an unusable input was not refused";
    if (after != in.demo) return "a refused run changed the demo";
    if (!OutputUntouched(in)) return "a refused run wrote its output";
    return {};
  }
  if (ReadsMessages(rc) && RefusesALevel(run) && NamesAnotherProtocol(in.demo, in.table)) {
    if (after != in.demo || !OutputUntouched(in)) return "a refusal of a level changed files";
    return {};
  }
  if (run.code != 0) return "a usable input was refused";
  switch (rc.kind) {
    case RunKind::kInPlace:
      return CheckEditedInPlace(in.demo, after, in.table, false, false);
    case RunKind::kAngles:
      return CheckEditedInPlace(in.demo, after, in.table, true, false);
    case RunKind::kAppends:
      return CheckEditedInPlace(in.demo, after, in.table, false, true);
    case RunKind::kReadOnly:
      return after == in.demo ? Verdict() : "a switch that only reads changed the demo";
    case RunKind::kNewDemo: {
      if (after != in.demo) return "a new-demo switch changed its input";
      // A new demo goes after what the file already held.
      const Bytes out = ReadWhole("out.dem");
      if (out.size() < in.old.size() || !std::equal(in.old.begin(), in.old.end(), out.begin()))
        return "a new demo overwrote what its file held";
      return CheckNewDemoContent(rc, in, Bytes(out.begin() + static_cast<std::ptrdiff_t>(in.old.size()), out.end()));
    }
    default:
      return {};
  }
}

inline Verdict CheckPipeline(const RunCase& rc, const RunInput& in, const CliRun& run) {
  const Bytes after = ReadWhole("in.dem");
  if (in.first < 0) {
    if (run.code != 1 || !EndsWith(run.text, ExpectedRefusal(rc, in))) return "-k did not refuse a non-demo";
    if (after != in.demo || ReadWhole("in.blk") != in.blk || !OutputUntouched(in)) return "a refused -k changed files";
    return {};
  }
  if (ReadWhole("in.blk") != TableBytes(in.walk.offsets)) return "-k made a wrong blockfile for its input";
  const int32_t blocks = static_cast<int32_t>(in.walk.offsets.size()) - 1;
  if (blocks < rc.needBlocks) {
    RunInput remade = in;
    remade.accepted = true;
    remade.table = in.walk.offsets;
    if (run.code != 1 || !EndsWith(run.text, ExpectedRefusal(rc, remade))) return "-k did not refuse a short demo";
    if (after != in.demo || !OutputUntouched(in)) return "a refused -k changed its demo or wrote an output";
    return {};
  }
  if (RefusesALevel(run) && NamesAnotherProtocol(in.demo, in.walk.offsets)) {
    if (after != in.demo || !OutputUntouched(in)) return "-k's refusal of a level changed files";
    return {};
  }
  // The camera demo goes after what out.dem held; with old bytes first the
  // file may not start like a demo, and is refused when it is indexed.
  Bytes written = in.old;
  written.insert(written.end(), {'-', '1', '\n'});
  if (ExpectedFirstBlock(written) < 0) {
    if (run.code != 1 || !EndsWith(run.text, "out.dem is not a demo file.\n")) return "-k indexed a non-demo output";
    return IsFile("out.blk") ? "-k made a blockfile for a non-demo output" : Verdict();
  }
  if (run.code != 0) return "-k failed on a usable demo";
  Verdict v = CheckEditedInPlace(in.demo, after, in.walk.offsets, false, false);
  if (!v.empty()) return "-k input: " + v;
  const Bytes out = ReadWhole("out.dem");
  if (in.oldOutput) {
    // The passes walk the old bytes as part of the output demo; its
    // blockfile must still describe the file.
    codec::MemoryStream m(out);
    std::ostringstream sink;
    const int64_t first = demo::FindFirstBlock(m);
    if (ReadWhole("out.blk") != TableBytes(demo::NumBlocks(m, first, sink).offsets))
      return "-k made a wrong output blockfile";
    return {};
  }
  std::vector<int32_t> o;
  v = CheckWrittenDemo(out, o, true);
  if (!v.empty()) return "-k output: " + v;
  if (static_cast<int32_t>(o.size()) - 1 != blocks + 2) return "-k wrote another number of blocks";
  if (ReadWhole("out.blk") != TableBytes(o)) return "-k made a wrong blockfile for its output";
  return {};
}

// True when the text says that a map's region file gave no region to place
// the camera by (missing, not a plain name, unreadable, no whole region).
inline bool RegionFileUnusable(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("File ") && line.ends_with(".cam not found.")) return true;
    if (line.starts_with("Map name ") && line.ends_with(" is not a plain file name; no region file read.")) return true;
    if (line.starts_with("Region file ") &&
        (line.ends_with(" has no region count.") || line.find(": only 0 of ") != std::string::npos))
      return true;
    if (line.starts_with("Read error on ") && line.ends_with(".cam.")) return true;
    if (line.starts_with("Some file may not be properly closed.")) return true;
  }
  return false;
}

// -u and -k go through all their passes without a usable region file, print
// their closing lines, and exit 1: the camera was not placed as asked.
inline Verdict CheckCameraStatus(const RunCase& rc, CliRun& run) {
  if (std::string(rc.args[0]) != "-u" && rc.kind != RunKind::kPipeline) return {};
  if (!EndsWith(run.text, kClosing)) return {};
  const bool unusable = RegionFileUnusable(run.text);
  if (run.code == 0 && unusable) return "a camera run without a region file reported success";
  if (run.code == 1 && !unusable) return "a camera run failed after its closing lines";
  if (run.code == 1) run.code = 0;  // judged as a completed run from here on
  return {};
}

inline Verdict CheckRunOutcome(const RunCase& rc, const RunInput& in, CliRun run) {
  Verdict v = CheckCameraStatus(rc, run);
  if (!v.empty()) return v;
  v = CheckStatus(run);
  if (!v.empty()) return v;
  if (rc.kind != RunKind::kNewDemo && rc.kind != RunKind::kPipeline && rc.kind != RunKind::kNormalize &&
      !OutputUntouched(in))
    return "a switch without output wrote out.dem";
  switch (rc.kind) {
    case RunKind::kCount:
      if (BlockfileCutShort(in.blk)) {
        if (run.code != 1 ||
            !EndsWith(run.text, "Blockfile in.blk does not match in.dem. Generate it again with -t.\n"))
          return "-b did not refuse a blockfile cut short";
        return ReadWhole("in.blk") == in.blk ? Verdict() : "a refused -b changed the blockfile";
      }
      [[fallthrough]];
    case RunKind::kNormalize:
      if (run.code != 0) return "a run that only reads blockfiles failed";
      if (ReadWhole("in.dem") != in.demo || ReadWhole("in.blk") != in.blk) return "a run that only reads changed files";
      if (rc.kind == RunKind::kNormalize && (ReadWhole("out.dem") != in.demo || ReadWhole("out.blk") != in.blk))
        return "-n changed its output pair";
      return {};
    case RunKind::kTable:
      if (ReadWhole("in.dem") != in.demo) return "-t changed the demo";
      if (in.first < 0) {
        if (run.code != 1 || !EndsWith(run.text, ExpectedRefusal(rc, in))) return "-t did not refuse a non-demo";
        return ReadWhole("in.blk") == in.blk ? Verdict() : "a refused -t changed the blockfile";
      }
      if (run.code != 0) return "-t failed on a demo";
      return ReadWhole("in.blk") == TableBytes(in.walk.offsets) ? Verdict() : "-t wrote a wrong blockfile";
    case RunKind::kPipeline:
      return CheckPipeline(rc, in, run);
    default:
      return CheckChecked(rc, in, run);
  }
}

// Blocks put before the input's own when the input asks for a large demo:
// they end a little before the end of a file stream's first window, so that
// the input's blocks lie across the window's edge.
inline constexpr int kFillerBlocks = 16;
inline constexpr int64_t kFillerEndsBeforeWindow = 200;

// Adds the filler blocks after the header line, each one console text, and
// moves the blockfile's entries after the first by as much.
inline void Inflate(Bytes& demo, Bytes& blk) {
  const int64_t first = ExpectedFirstBlock(demo);
  if (first < 0) return;
  const int64_t total = static_cast<int64_t>(codec::FileStream::kWindow) - kFillerEndsBeforeWindow - first;
  Bytes filler;
  std::vector<int32_t> sizes;
  for (int k = 0; k < kFillerBlocks; ++k) {
    const int64_t blockSize =
        k + 1 < kFillerBlocks ? total / kFillerBlocks : total - (kFillerBlocks - 1) * (total / kFillerBlocks);
    Bytes record;
    test::PutLong(record, static_cast<int32_t>(blockSize - 16));
    record.resize(16, 0);
    record.push_back(0x08);  // PRINT
    record.resize(static_cast<size_t>(blockSize) - 1, 'a');
    record.push_back(0);
    filler.insert(filler.end(), record.begin(), record.end());
    sizes.push_back(static_cast<int32_t>(blockSize));
  }
  demo.insert(demo.begin() + first, filler.begin(), filler.end());
  if (blk.size() < 8) return;
  const int32_t count = LoadLong(blk, 0);
  Bytes moved;
  test::PutLong(moved, count > std::numeric_limits<int32_t>::max() - kFillerBlocks ? count : count + kFillerBlocks);
  const int32_t entry0 = LoadLong(blk, 4);
  test::PutLong(moved, entry0);
  int64_t at = entry0;
  for (const int32_t size : sizes) {
    at += size;
    test::PutLong(moved, static_cast<int32_t>(at));
  }
  for (size_t i = 8; i + 4 <= blk.size(); i += 4)
    test::PutLong(moved, static_cast<int32_t>(int64_t{LoadLong(blk, i)} + static_cast<int64_t>(filler.size())));
  blk = moved;
}

// Input: a byte choosing the switch (its top bit asks for a large demo: the
// filler blocks above go first); a byte of flags; then the demo, or two
// bytes giving the demo's length, the demo and the blockfile. Flag bit 0:
// the blockfile comes from the input (1) or is made from the demo by the
// walk (0). Bit 1: out.dem exists before the run and holds the demo's last
// 4 * (flags >> 2) bytes. Runs in the current directory, which must be the
// fixture directory of PrepareWorkDir.
inline Verdict CheckRun(const uint8_t* data, size_t size) {
  if (size < 2) return {};
  const RunCase& rc = kRunCases[(data[0] & 0x7F) % kRunCaseCount];
  const bool ownTable = (data[1] & 1) != 0;
  Bytes demo, blk;
  if (ownTable) {
    if (size < 4) return {};
    const size_t length = std::min<size_t>(codec::LoadShort(data + 2), size - 4);
    demo = Slice(data + 4, length);
    blk = Slice(data + 4 + length, size - 4 - length);
  } else {
    demo = Slice(data + 2, size - 2);
  }
  if ((data[0] & 0x80) != 0) Inflate(demo, blk);
  RunInput in = DescribeInput(std::move(demo), std::move(blk), !ownTable);
  in.oldOutput = (data[1] & 2) != 0 && rc.kind != RunKind::kNormalize;
  if (in.oldOutput) {
    const size_t keep = std::min<size_t>(4u * (data[1] >> 2), in.demo.size());
    in.old = Bytes(in.demo.end() - static_cast<std::ptrdiff_t>(keep), in.demo.end());
  }

  RemoveDemoFiles();
  WriteWhole("in.dem", in.demo);
  WriteWhole("in.blk", in.blk);
  if (in.oldOutput) WriteWhole("out.dem", in.old);
  if (rc.kind == RunKind::kNormalize) {
    WriteWhole("out.dem", in.demo);
    WriteWhole("out.blk", in.blk);
  }
  std::vector<std::string> args;
  for (const char* a : rc.args)
    if (a != nullptr) args.emplace_back(a);
  const CliRun run = RunCli(args);
  const Verdict v = CheckRunOutcome(rc, in, run);
  RemoveDemoFiles();
  return v.empty() ? v : std::string(rc.args[0]) + ": " + v;
}

}  // namespace kel::fuzz
