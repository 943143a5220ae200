// -t, -b and -n, the existence checks and the closing lines.
#include <gtest/gtest.h>

#include "cli_support.h"

namespace kel::test {
namespace {

// Three blocks of 10, 0 and 5 message bytes: 66 bytes in all.
TinyDemo ThreeBlocks(const std::string& header = "-1\n") {
  // Each block is a 16-byte head plus its message bytes, after the 3-byte "-1\n" line: 3 + 26 + 16
  // + 21 = 66.
  TinyDemo demo(header);
  demo.AddNoopBlock(10).AddNoopBlock(0).AddNoopBlock(5);
  return demo;
}

// Builds the expected blockfile bytes: one PutLong per value, in the order given.
Bytes Longs(std::initializer_list<int32_t> values) {
  Bytes b;
  for (const int32_t v : values) PutLong(b, v);
  return b;
}

TEST(TableRecipeTest, IndexesThreeBlocks) {
  ScratchDir dir;
  ThreeBlocks().Write(".", "x", false);
  const RunResult r = RunKel({"-t", "x"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Block 1\rBlock 2\rBlock 3\rBlock 4\r\nPreparing blockfile...\nDone.\n" + Closing());
  // The count is 4, then one entry per block start and one for the end: 3, 3 + 26 = 29, 29 + 16 =
  // 45, 45 + 21 = 66.
  EXPECT_EQ(ReadFileBytes("x.blk"), Longs({4, 3, 29, 45, 66}));
}

TEST(TableRecipeTest, HeaderLinesOfAnyLength) {
  struct Case {
    std::string header;
    int32_t first;
  };
  // The first block starts right after the first line feed, whatever the line holds. For example,
  // "12\r\n" puts it at 4, and fifteen digits plus "\n" put it at 16.
  for (const Case& c : {Case{"2\n", 2}, Case{"-1\n", 3}, Case{"12\r\n", 4}, Case{"123456789012345\n", 16}}) {
    SCOPED_TRACE(c.header);
    ScratchDir dir;
    const TinyDemo demo = ThreeBlocks(c.header);
    demo.Write(".", "x", false);
    ASSERT_EQ(RunKel({"-t", "x"}).code, 0);
    EXPECT_EQ(ReadFileBytes("x.blk"), demo.Blockfile());
    EXPECT_EQ(demo.Offsets().front(), c.first);
    // copying every block gives the same blocks after the program's own header line
    ASSERT_EQ(RunKel({"-c", "x", "y", "0-2"}).code, 0);
    const Bytes in = demo.DemoBytes();
    // The copy replaces the source's header line with "-1\n" and keeps every block byte from the
    // first offset on.
    Bytes expected = {'-', '1', '\n'};
    expected.insert(expected.end(), in.begin() + c.first, in.end());
    // A closing block of its own: length field 1, three zero angles, then the one message byte 2.
    const Bytes disconnect = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    expected.insert(expected.end(), disconnect.begin(), disconnect.end());
    EXPECT_EQ(ReadFileBytes("y.dem"), expected);
  }
}

TEST(TableRecipeTest, NotADemo) {
  ScratchDir dir;
  WriteFileBytes("x.dem", Bytes(40, 'a'));
  const RunResult r = RunKel({"-t", "x"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "x.dem is not a demo file.\n");
  EXPECT_FALSE(Exists("x.blk"));
}

TEST(TableRecipeTest, TruncatedDemoIndexesCompleteBlocks) {
  struct Case {
    Bytes tail;
    const char* name;
  };
  // A full 16-byte head whose length is negative, so no block can follow from it.
  Bytes negative;
  PutLong(negative, -20);
  negative.resize(16, 0);
  // A length of 100 with only 14 bytes after the head, so the block would end past the file.
  Bytes pastEnd;
  PutLong(pastEnd, 100);
  pastEnd.resize(30, 1);
  for (const Case& c : {Case{negative, "negative length"}, Case{pastEnd, "end past the file"},
                        Case{Bytes{1, 2, 3}, "three stray bytes"}, Case{Bytes{9}, "one stray byte"}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    TinyDemo demo = ThreeBlocks();
    // Taken before the tail is added, so it is the table of the three whole blocks alone. Every
    // kind of tail must leave that table unchanged and be reported at offset 66, where it starts.
    const Bytes whole = demo.Blockfile();
    demo.AddTail(c.tail);
    demo.Write(".", "x", false);
    const RunResult r = RunKel({"-t", "x"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "Block 1\rBlock 2\rBlock 3\rBlock 4\rDemo ends inside block 3 at offset 66; it is left out.\n"
              "\nPreparing blockfile...\nDone.\n" +
                  Closing());
    EXPECT_EQ(ReadFileBytes("x.blk"), whole);
  }
}

TEST(TableRecipeTest, TwiceGivesTheSameBlockfileAndLeavesTheDemo) {
  ScratchDir dir;
  const TinyDemo demo = ThreeBlocks();
  demo.Write(".", "x", false);
  WriteFileBytes("x.blk", Bytes(500, 7));  // an old, longer blockfile is emptied first
  ASSERT_EQ(RunKel({"-t", "x"}).code, 0);
  const Bytes once = ReadFileBytes("x.blk");
  ASSERT_EQ(RunKel({"-t", "x"}).code, 0);
  EXPECT_EQ(ReadFileBytes("x.blk"), once);
  // Indexing only reads the demo; the file stays byte for byte as written.
  EXPECT_EQ(ReadFileBytes("x.dem"), demo.DemoBytes());
}

TEST(TableRecipeTest, HeaderOnlyDemo) {
  ScratchDir dir;
  WriteFileBytes("x.dem", Bytes{'-', '1', '\n'});
  ASSERT_EQ(RunKel({"-t", "x"}).code, 0);
  // Count 1 and a single entry: the end of the header line, where a first block would start.
  EXPECT_EQ(ReadFileBytes("x.blk"), Longs({1, 3}));
}

TEST(TableRecipeTest, ManyBlocks) {
  ScratchDir dir;
  TinyDemo demo;
  // Blocks of 0, 1 and 2 bytes in turn, so the table holds over 60,000 entries.
  for (int i = 0; i < 60'500; ++i) demo.AddNoopBlock(i % 3);
  demo.Write(".", "x", false);
  ASSERT_EQ(RunKel({"-t", "x"}).code, 0);
  EXPECT_EQ(ReadFileBytes("x.blk"), demo.Blockfile());
  // and the copy of every block in reverse reaches the far end of the table
  ASSERT_EQ(RunKel({"-c", "x", "y", "60499-0"}).code, 0);
  // The new 3-byte header, every block (the demo less its own 3-byte header), then the 17-byte
  // closing block.
  EXPECT_EQ(ReadFileBytes("y.dem").size(), 3 + demo.DemoBytes().size() - 3 + 17);
}

TEST(CountRecipeTest, PrintsTheCount) {
  ScratchDir dir;
  ThreeBlocks().Write(".", "x");
  const RunResult r = RunKel({"-b", "x"}, 3);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\n4 blocks.\n" + Closing(3));
}

TEST(ExistenceTest, MissingFilesEndTheRun) {
  struct Case {
    std::vector<std::string> args;
    bool demo, blockfile;
    std::string out;
  };
  // Each case lacks one file that its letter needs. -b and -t need the demo; -d and -c need the
  // blockfile.
  const Case cases[] = {
      {{"-b", "x"}, false, true, "File x.dem not found.\n"},
      {{"-d", "x"}, true, false, "File x.blk not found.\n"},
      {{"-t", "x"}, false, false, "File x.dem not found.\n"},
      {{"-c", "x", "y", "0"}, true, false, "File x.blk not found.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    ScratchDir dir;
    if (c.demo) WriteFileBytes("x.dem", ThreeBlocks().DemoBytes());
    if (c.blockfile) WriteFileBytes("x.blk", ThreeBlocks().Blockfile());
    const RunResult r = RunKel(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(ExistenceTest, DirectoryIsNotAFile) {
  ScratchDir dir;
  // A directory under the demo's name counts as a missing file.
  std::filesystem::create_directory("x.dem");
  const RunResult r = RunKel({"-t", "x"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "File x.dem not found.\n");
}

TEST(ExistenceTest, UnknownLetterRunsNothing) {
  ScratchDir dir;
  ThreeBlocks().Write(".", "x");
  // An unknown letter exits with 2 and prints only the closing lines.
  const RunResult r = RunKel({"-q", "x"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, Closing());
}

TEST(ExistenceTest, LongBaseNames) {
  ScratchDir dir;
  const std::string name = "a_rather_long_demo_name_of_many_characters";
  ThreeBlocks().Write(".", name);
  const RunResult r = RunKel({"-b", name});
  EXPECT_EQ(r.out, "\n4 blocks.\n" + Closing());
}

TEST(NormalizeRecipeTest, LoadsBothAndPrintsTheNotice) {
  ScratchDir dir;
  ThreeBlocks().Write(".", "x");
  ThreeBlocks().Write(".", "y");
  const RunResult r = RunKel({"-n", "x", "y"});
  EXPECT_EQ(r.code, 0);
  // -n loads both files, prints its notice and leaves the output demo unchanged.
  EXPECT_EQ(r.out, "NORMALIZAR NO ESTA  TERMINADA!!!.\n" + Closing());
  EXPECT_EQ(ReadFileBytes("y.dem"), ThreeBlocks().DemoBytes());
}

TEST(NormalizeRecipeTest, MissingOutputIsAFileError) {
  ScratchDir dir;
  ThreeBlocks().Write(".", "x");
  // With no y.dem, the run fails with the generic closing message and does not create the file.
  const RunResult r = RunKel({"-n", "x", "y"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "Some file may not be properly closed. Maybe Windows did not finish writing\n"
            "yet. I suggest writing KEL alone, with no parameters. This may help.\n"
            "Try again, it will probably work. Apologies for the inconvenience.\n");
  EXPECT_FALSE(Exists("y.dem"));
}

}  // namespace
}  // namespace kel::test
