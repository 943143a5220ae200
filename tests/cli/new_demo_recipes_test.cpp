// -c, -1 and -z: the new demo's bytes, and every refusal before the output
// is opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"

namespace kel::test {
namespace {

// The 17 bytes that every written demo is expected to end with, after its last copied or edited
// block; Expected appends them, and the camera test counts 17 for them.
const Bytes kDisconnectBlock = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};

// Block i holds i + 1 NOOPs and the angle i, so every block is distinct.
TinyDemo Numbered(int blocks) {
  TinyDemo demo;
  // Numbered(11) gives blocks 0 to 10, the range the refusal messages quote as "(0 to 10)".
  for (int i = 0; i < blocks; ++i) demo.AddBlock({float(i), 0, 0}, {Bytes(static_cast<size_t>(i) + 1, 0x01)});
  return demo;
}

// Slices the demo's bytes between two neighbouring offsets, so Offsets must hold an entry at i + 1
// even for the last block.
Bytes BlockBytes(const TinyDemo& demo, int i) {
  const Bytes all = demo.DemoBytes();
  const std::vector<int32_t> at = demo.Offsets();
  return Bytes(all.begin() + at[static_cast<size_t>(i)], all.begin() + at[static_cast<size_t>(i) + 1]);
}

// Builds the demo a copy should write: the "-1\n" header line, the blocks in the given order
// (repeats allowed, so {2, 2} gives block 2 twice), then the disconnect block.
Bytes Expected(const TinyDemo& demo, const std::vector<int>& order) {
  Bytes out = {'-', '1', '\n'};
  for (const int i : order) {
    const Bytes b = BlockBytes(demo, i);
    out.insert(out.end(), b.begin(), b.end());
  }
  out.insert(out.end(), kDisconnectBlock.begin(), kDisconnectBlock.end());
  return out;
}

TEST(CopyRecipeTest, RangeListsGiveTheirBlockOrder) {
  struct Case {
    const char* list;
    std::vector<int> order;
  };
  // The cases pin how a range list is read: "10-5" counts down; "1-2-3" stops after its second
  // number; a missing start gives 0, so "-4" is 0 to 4; a missing end counts down to 0; "5/" adds
  // block 0; an empty or unreadable list gives block 0; a leading space and plus sign are passed
  // over.
  const Case cases[] = {
      {"0-3", {0, 1, 2, 3}},
      {"5", {5}},
      {"10-5", {10, 9, 8, 7, 6, 5}},
      {"0-3/7/9-8", {0, 1, 2, 3, 7, 9, 8}},
      {"3-3", {3}},
      {"2/2", {2, 2}},
      {"1-2-3", {1, 2}},
      {"-4", {0, 1, 2, 3, 4}},
      {"4-", {4, 3, 2, 1, 0}},
      {"5/", {5, 0}},
      {"", {0}},
      {"x", {0}},
      {" +3", {3}},
  };
  const TinyDemo demo = Numbered(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // Each case gets a fresh folder, because an out.dem that already exists is appended to, not
    // replaced (see ExistingOutputKeepsItsContent).
    ScratchDir dir;
    demo.Write(".", "in");
    const RunResult r = RunKel({"-c", "in", "out", c.list});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "Copying blocks...\n\n\nRemember to generate the blockfile for the new demo if you want to\n"
              "use KEL on it. The switch is '-t'.\n" +
                  Closing());
    EXPECT_EQ(ReadFileBytes("out.dem"), Expected(demo, c.order));
    // The input demo must come out byte for byte as it went in.
    EXPECT_EQ(ReadFileBytes("in.dem"), demo.DemoBytes());
  }
}

TEST(CopyRecipeTest, OutputOfSixtySixBytes) {
  ScratchDir dir;
  TinyDemo demo;
  // Block 0 holds 14 NOOPs, block 1 none and block 2 three. The expected size is 3 for the header
  // line, plus 30 and 16 for blocks 0 and 1 (16 bytes plus one per NOOP, as the camera test's
  // block 0 spans 18 with two), plus 17 for the disconnect block: 66. Block 2 is left out by
  // "0-1".
  demo.AddNoopBlock(14).AddNoopBlock(0).AddNoopBlock(3);
  demo.Write(".", "in");
  ASSERT_EQ(RunKel({"-c", "in", "out", "0-1"}).code, 0);
  EXPECT_EQ(ReadFileBytes("out.dem").size(), 66u);
}

// A new output demo is made beside its name while the blockfile is checked:
// whether the table holds or not, nothing else is left in the folder, and
// the demo gets the mode any new file gets.
TEST(CopyRecipeTest, NewOutputLeavesNothingElseBehind) {
  TinyDemo big;
  // Six blocks of over 40000 bytes each, so the large cases copy far more data than the small one.
  for (int i = 0; i < 6; ++i) big.AddBlock({float(i), 0, 0}, {Bytes(40000, 0x01)});
  struct Case {
    const char* what;
    const TinyDemo demo;
    bool staleTable;  // the blockfile is of another demo
    std::string out;  // the output name as given
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"small", Numbered(11), false, "out", {"in.blk", "in.dem", "out.dem"}},
      {"large", big, false, "out", {"in.blk", "in.dem", "out.dem"}},
      {"in a folder", big, false, "sub/out", {"in.blk", "in.dem", "sub/out.dem"}},
      {"stale table", big, true, "out", {"in.blk", "in.dem"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // "sub" exists in every case, so "sub/out" has a folder to write into; in the other cases it
    // stays empty and adds no file to the list.
    std::filesystem::create_directory("sub");
    c.demo.Write(".", "in");
    // A blockfile of a six-block demo stands in for in.blk, so the copy must fail with code 1 and
    // leave no out.dem.
    if (c.staleTable) WriteFileBytes("in.blk", Numbered(6).Blockfile());
    // With umask 027, a file created with mode 0666 ends up as 0666 & ~027 = 0640, the mode
    // checked below; the old mask is restored right after the run.
    const mode_t mask = ::umask(027);
    const RunResult r = RunKel({"-c", "in", c.out, "0-5/2"});
    ::umask(mask);
    EXPECT_EQ(r.code, c.staleTable ? 1 : 0);
    std::vector<std::string> files;
    // The walk is recursive, so a file left in sub/ counts as well as one beside the demo.
    for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
      if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(".").string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.files);
    if (c.staleTable) continue;
    // "0-5/2" gives blocks 0 to 5, then block 2 again.
    EXPECT_EQ(ReadFileBytes(c.out + ".dem"), Expected(c.demo, {0, 1, 2, 3, 4, 5, 2}));
    struct stat st {};
    ASSERT_EQ(::stat((c.out + ".dem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
}

TEST(CopyRecipeTest, ExistingOutputKeepsItsContent) {
  ScratchDir dir;
  const TinyDemo demo = Numbered(3);
  demo.Write(".", "in");
  // The old bytes stay at the front; the header line, the block and the disconnect block follow
  // them.
  WriteFileBytes("out.dem", Bytes{'o', 'l', 'd'});
  ASSERT_EQ(RunKel({"-c", "in", "out", "1"}).code, 0);
  Bytes expected = {'o', 'l', 'd'};
  const Bytes rest = Expected(demo, {1});
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(ReadFileBytes("out.dem"), expected);
}

TEST(CopyRecipeTest, RefusalsCreateNoOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // 99999999999 does not fit an int32 and is reported as 2147483647, the largest int32, rather
  // than wrapping around; "./in" names the input by another spelling and is still caught.
  const Case cases[] = {
      {{"-c", "in", "out", "0-11"}, "Copying blocks...\nBlock 11 is not in the demo (0 to 10).\n"},
      {{"-c", "in", "out", "3/99999999999"}, "Copying blocks...\nBlock 2147483647 is not in the demo (0 to 10).\n"},
      {{"-c", "in", "in", "0"}, "Output demo must differ from the input demo.\n"},
      {{"-c", "in", "./in", "0"}, "Output demo must differ from the input demo.\n"},
      {{"-1", "in", "in"}, "Output demo must differ from the input demo.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    ScratchDir dir;
    const TinyDemo demo = Numbered(11);
    demo.Write(".", "in");
    const RunResult r = RunKel(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_FALSE(Exists("out.dem"));
    EXPECT_EQ(ReadFileBytes("in.dem"), demo.DemoBytes());
  }
}

TEST(CopyRecipeTest, ForeignBlockfileIsRefused) {
  struct Case {
    const char* name;
    Bytes blockfile;
  };
  const TinyDemo demo = Numbered(5);
  // A blockfile with its last 4 bytes cut off, so it is shorter than its own count says.
  Bytes shortFile = demo.Blockfile();
  shortFile.resize(shortFile.size() - 4);
  Bytes zeroCount;
  // A blockfile that holds only a count of zero.
  PutLong(zeroCount, 0);
  const Case cases[] = {
      {"another demo's", Numbered(6).Blockfile()},
      {"shorter than its count", shortFile},
      {"count zero", zeroCount},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    demo.Write(".", "in", false);
    WriteFileBytes("in.blk", c.blockfile);
    const RunResult r = RunKel({"-c", "in", "out", "0"});
    EXPECT_EQ(r.code, 1);
    // All four faults give the same message, and no output is created.
    EXPECT_EQ(r.out, "Copying blocks...\nBlockfile in.blk does not match in.dem. Generate it again with -t.\n");
    EXPECT_FALSE(Exists("out.dem"));
  }
}

TEST(StampRecipeTest, StampsBlocksFromFourOn) {
  ScratchDir dir;
  const TinyDemo demo = Numbered(9);
  demo.Write(".", "in");
  const RunResult r = RunKel({"-1", "in", "out"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "Centerprint on each block.\n\n\nRemember to generate the blockfile for the new demo if you want to\n"
            "use KEL on it. The switch is '-t'.\n" +
                Closing());
  Bytes expected = {'-', '1', '\n'};
  for (int i = 0; i < 9; ++i) {
    Bytes b = BlockBytes(demo, i);
    // Only blocks 4 and up are stamped; each gets three bytes (0x1A, the block's digit, then 0),
    // and its length byte grows by 3. Block 7 gets '7'.
    if (i >= 4) {
      b[0] = static_cast<uint8_t>(b[0] + 3);  // length grows by the stamp
      b.push_back(0x1A);
      b.push_back(static_cast<uint8_t>('0' + i));
      b.push_back(0);
    }
    expected.insert(expected.end(), b.begin(), b.end());
  }
  expected.insert(expected.end(), kDisconnectBlock.begin(), kDisconnectBlock.end());
  EXPECT_EQ(ReadFileBytes("out.dem"), expected);
}

TEST(StampRecipeTest, DemoTooShortIsRefused) {
  ScratchDir dir;
  Numbered(3).Write(".", "in");
  const RunResult r = RunKel({"-1", "in", "out"});
  EXPECT_EQ(r.code, 1);
  // The heading is printed before the refusal; the -z refusal below prints no heading.
  EXPECT_EQ(r.out, "Centerprint on each block.\nin.dem has 3 blocks; this switch needs at least 4.\n");
  EXPECT_FALSE(Exists("out.dem"));
}

TEST(CameraRecipeTest, AddsBaselineAndUpdates) {
  ScratchDir dir;
  TinyDemo demo;
  demo.AddNoopBlock(2);
  demo.AddBlock({1, 2, 3}, {Nop(), SignonNum(2)});
  // Seven blocks in all: block 0 with 2 NOOPs, block 1 with the sign-on, blocks 2 to 6 with 2 to 6
  // NOOPs.
  for (int i = 2; i < 7; ++i) demo.AddNoopBlock(i);
  demo.Write(".", "in");
  const RunResult r = RunKel({"-z", "in", "out"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "Adding a Camera...\n\n\nRemember to generate the blockfile for the new demo if you want to\n"
            "use KEL on it. The switch is '-t'.\n" +
                Closing());
  const Bytes out = ReadFileBytes("out.dem");
  // header line, header block, then block 0 at 71
  ASSERT_GT(out.size(), 71u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{'-', '1', '\n'}));
  EXPECT_EQ(Bytes(out.begin() + 71, out.begin() + 71 + 18), BlockBytes(demo, 0));
  // block 1 grew by 16: NOOP, the baseline, then SIGNONNUM 2 again
  const size_t b1 = 71 + 18;
  Bytes block1 = BlockBytes(demo, 1);
  block1[0] = static_cast<uint8_t>(block1[0] + 16);
  // The 2 bytes of the sign-on are dropped, and 18 bytes that end with the sign-on again are
  // appended: a net growth of 16.
  block1.resize(block1.size() - 2);
  const Bytes baseline = {0x16, 0xB8, 0x01, 10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x19, 0x02};
  block1.insert(block1.end(), baseline.begin(), baseline.end());
  EXPECT_EQ(Bytes(out.begin() + static_cast<long>(b1), out.begin() + static_cast<long>(b1 + block1.size())), block1);
  // the last real block ends with the camera update, then the disconnect block
  const Bytes tail(out.end() - 17 - 15, out.end() - 17);
  EXPECT_EQ(tail, CameraUpdate());
  // blocks 5 and 6 got an update each; blocks 2 to 4 none
  size_t expectedSize = 3 + 68 + demo.DemoBytes().size() - 3 + 16 + 2 * 15 + 17;
  EXPECT_EQ(out.size(), expectedSize);
}

TEST(CameraRecipeTest, NeedsFiveBlocks) {
  ScratchDir dir;
  Numbered(4).Write(".", "in");
  const RunResult r = RunKel({"-z", "in", "out"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "in.dem has 4 blocks; this switch needs at least 5.\n");
  EXPECT_FALSE(Exists("out.dem"));
}

}  // namespace
}  // namespace kel::test
