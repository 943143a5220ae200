/*
 * Tests the blockfile, a table of block offsets for a demo. BuildBlockfile walks a demo from its
 * first block and writes a 32-bit count, then one offset per whole block, then the demo's end
 * offset. ReadBlockfile loads such a table back, and CheckBlockfile tests a loaded table against
 * the demo's bytes. TinyDemo builds each demo and supplies the expected DemoBytes, Offsets and
 * Blockfile. The last test runs the three in order: build, rewind, read, check.
 */
#include "demo/blockfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "demo/demo_file.h"
#include "message/synthetic.h"
#include "scratch_files.h"
#include "tiny_demo.h"

namespace kel::demo {
namespace {

using test::Bytes;
using test::Cat;
using test::PutLong;
using test::TinyDemo;

// Packs each value with PutLong, so the result can be compared byte for byte with a blockfile.
Bytes Longs(std::initializer_list<int32_t> values) {
  Bytes b;
  for (const int32_t v : values) PutLong(b, v);
  return b;
}

// Each block is a 4-byte length, 12 bytes of angles, then that many message bytes. With the 3-byte
// default header this gives offsets 3, 3+16+10=29, 29+16+0=45 and 45+16+5=66.
TinyDemo ThreeBlocks() {  // lengths 10, 0 and 5: 66 bytes
  TinyDemo demo;
  demo.AddBlock({1.0f, 2.0f, 3.0f}, {test::Nop(), test::PrintMsg("1234567")}).AddNoopBlock(0).AddNoopBlock(5);
  return demo;
}

// ---- Making the blockfile ----

TEST(BlockfileTest, GrabarTablaThreeBlocks) {
  const TinyDemo demo = ThreeBlocks();
  // Guards the offset arithmetic the later expectations rely on.
  ASSERT_EQ(demo.DemoBytes().size(), 66u);
  codec::MemoryStream in(demo.DemoBytes());
  codec::MemoryStream out;
  std::ostringstream console;
  const BlockWalk walk = BuildBlockfile(in, out, 3, console);
  // The count is 4, not 3, because the end offset 66 is stored as an entry after the three block
  // starts.
  EXPECT_EQ(out.Bytes(), Longs({4, 3, 29, 45, 66}));
  // One progress line is printed per stored entry, the end offset included, before the closing
  // messages.
  EXPECT_EQ(console.str(), "Block 1\rBlock 2\rBlock 3\rBlock 4\r\nPreparing blockfile...\nDone.\n");
  EXPECT_FALSE(walk.truncated);
  // The walk leaves the demo stream rewound and its bytes unchanged, so the caller can read it
  // again.
  EXPECT_EQ(in.Tell(), 0);
  EXPECT_EQ(in.Bytes(), demo.DemoBytes());
}

TEST(BlockfileTest, GrabarTablaHeaderOnly) {
  codec::MemoryStream in(Bytes{0x2D, 0x31, 0x0A});
  codec::MemoryStream out;
  std::ostringstream console;
  BuildBlockfile(in, out, 3, console);
  EXPECT_EQ(out.Bytes(), Longs({1, 3}));
  EXPECT_EQ(console.str(), "Block 1\r\nPreparing blockfile...\nDone.\n");
}

TEST(BlockfileTest, GrabarTablaMatchesTheBuilder) {
  TinyDemo demo("12\r\n");
  demo.AddNoopBlock(3).AddBlock({90.0f, 0, 0}, {test::SignonNum(2), test::CameraUpdate()}).AddNoopBlock(0);
  codec::MemoryStream in(demo.DemoBytes());
  codec::MemoryStream out;
  std::ostringstream console;
  BuildBlockfile(in, out, 4, console);
  EXPECT_EQ(out.Bytes(), demo.Blockfile());
}

// A demo that ends inside a block is indexed up to it, and the report comes
// after the last progress line and before the rest of the output.
TEST(BlockfileTest, GrabarTablaLeavesOutATruncatedBlock) {
  TinyDemo demo = ThreeBlocks();
  // Two bytes are too short to hold a length field, so block 3 cannot start.
  demo.AddTail({0x01, 0x00});
  codec::MemoryStream in(demo.DemoBytes());
  codec::MemoryStream out;
  std::ostringstream console;
  const BlockWalk walk = BuildBlockfile(in, out, 3, console);
  // Blocks are numbered from 0 in the report, so the partial block after the third whole one is
  // block 3.
  EXPECT_TRUE(walk.truncated);
  EXPECT_EQ(out.Bytes(), Longs({4, 3, 29, 45, 66}));
  EXPECT_EQ(console.str(),
            "Block 1\rBlock 2\rBlock 3\rBlock 4\r"
            "Demo ends inside block 3 at offset 66; it is left out.\n"
            "\nPreparing blockfile...\nDone.\n");
}

TEST(BlockfileTest, GrabarTablaNegativeLength) {
  TinyDemo demo;
  demo.AddNoopBlock(10);
  Bytes bad;
  PutLong(bad, -20);
  // Pads the tail to 30 bytes, which is longer than the length field plus angles, so the negative
  // length is what makes the block fail and not the file running short.
  bad.resize(30, 0x01);
  demo.AddTail(bad);
  codec::MemoryStream in(demo.DemoBytes());
  codec::MemoryStream out;
  std::ostringstream console;
  BuildBlockfile(in, out, 3, console);
  // Only the good block's start and its end (29) are kept; the count of 2 covers both.
  EXPECT_EQ(out.Bytes(), Longs({2, 3, 29}));
  EXPECT_EQ(console.str(),
            "Block 1\rBlock 2\rDemo ends inside block 1 at offset 29; it is left out.\n"
            "\nPreparing blockfile...\nDone.\n");
}

// More blocks than the old fixed tables held, walked through a file so that
// the stream's window moves many times.
TEST(BlockfileTest, IndexesADemoOfMoreThan60000Blocks) {
  constexpr int kBlocks = 60005;
  TinyDemo demo;
  // Lengths cycle through 0 to 6 so that the offsets are uneven.
  for (int k = 0; k < kBlocks; ++k) demo.AddNoopBlock(k % 7);
  test::ScratchDir dir;
  const std::string demoPath = dir.File("big.dem");
  const std::string blkPath = dir.File("big.blk");
  test::WriteFileBytes(demoPath, demo.DemoBytes());

  codec::FileStream in;
  codec::FileStream out;
  ASSERT_TRUE(in.Open(demoPath, codec::OpenMode::kRead));
  ASSERT_TRUE(out.Open(blkPath, codec::OpenMode::kTruncate));
  std::ostringstream console;
  // FindFirstBlock finds 3 here for the default header line, the same first offset the other tests
  // pass by hand.
  BuildBlockfile(in, out, FindFirstBlock(in), console);
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(test::ReadFileBytes(blkPath), demo.Blockfile());
  const std::string text = console.str();
  const std::string last = "Block " + std::to_string(kBlocks) + "\rBlock " + std::to_string(kBlocks + 1) +
                           "\r\nPreparing blockfile...\nDone.\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);

  codec::FileStream blk;
  ASSERT_TRUE(blk.Open(blkPath, codec::OpenMode::kRead));
  std::vector<int32_t> blockOffsets;
  // The count includes the end entry, giving one more than the number of blocks.
  EXPECT_EQ(ReadBlockfile(blk, blockOffsets), kBlocks + 1);
  EXPECT_EQ(blockOffsets, demo.Offsets());
  EXPECT_TRUE(CheckBlockfile(in, 3, kBlocks + 1, blockOffsets));
}

// ---- Loading the blockfile ----

struct LoadCase {
  const char* what;
  Bytes file;
  int32_t count;
  std::vector<int32_t> entries;
  // ReadBlockfile reads from the current position, so this shows how far it consumed.
  int64_t after;  // the stream's position afterwards
};

// Cases trace how ReadBlockfile handles bad counts. It returns the stored count as read and keeps
// only the whole entries present, up to that count. A count of zero or less reads no entries. An
// empty file yields -1, and two bytes 01 00 yield 0xFFFF0001, so each missing byte of the count
// reads as 0xFF. The huge count reads just the one entry that exists.
const LoadCase kLoad[] = {
    {"whole", Longs({4, 3, 29, 45, 66}), 4, {3, 29, 45, 66}, 20},
    {"what follows is not read", Longs({2, 3, 29, 45, 66}), 2, {3, 29}, 12},
    {"shorter than its count", Longs({5, 3, 29}), 5, {3, 29}, 12},
    {"a partial last entry", Cat({Longs({3, 3, 29}), Bytes{0x2D, 0x00}}), 3, {3, 29}, 12},
    {"huge count", Longs({std::numeric_limits<int32_t>::max(), 3}), std::numeric_limits<int32_t>::max(), {3}, 8},
    {"count zero", Longs({0, 3}), 0, {}, 4},
    {"negative count", Longs({-7, 3}), -7, {}, 4},
    {"empty file", {}, -1, {}, 0},
    {"partial count", Bytes{0x01, 0x00}, static_cast<int32_t>(0xFFFF0001u), {}, 2},
};

TEST(BlockfileTest, ReadBlockfile) {
  for (const LoadCase& c : kLoad) {
    SCOPED_TRACE(c.what);
    codec::MemoryStream stream(c.file);
    // Stale contents show that ReadBlockfile replaces the vector rather than appending to it.
    std::vector<int32_t> blockOffsets{7, 7, 7};  // left over from an earlier load
    EXPECT_EQ(ReadBlockfile(stream, blockOffsets), c.count);
    EXPECT_EQ(blockOffsets, c.entries);
    EXPECT_EQ(stream.Tell(), c.after);
  }
}

// ---- Checking the blockfile against its demo ----

Bytes Lengthened(const TinyDemo& demo) {
  codec::MemoryStream s(demo.DemoBytes());
  msg::WriteDisconnect(s);
  msg::WriteDisconnect(s);
  return s.Bytes();
}

// Overwrites the 4 bytes at `at`, letting a case break one block's length field while every offset
// stays the same.
Bytes WithLengthField(Bytes demo, size_t at, int32_t length) {
  Bytes field;
  PutLong(field, length);
  std::copy(field.begin(), field.end(), demo.begin() + static_cast<std::ptrdiff_t>(at));
  return demo;
}

// Dropping one byte puts the end entry 66 one past the 65-byte file.
Bytes CutShort(Bytes demo, size_t by) {
  demo.resize(demo.size() - by);
  return demo;
}

struct CheckCase {
  const char* what;
  Bytes demo;
  int64_t first;
  int32_t count;
  std::vector<int32_t> entries;
  bool passes;
};

// Each case gives CheckBlockfile a demo, its first block offset, a count and entries, with the
// expected verdict. The check accepts a whole-block prefix of the table and extra bytes after the
// last entry. It rejects these: a count that is not positive or exceeds the entries, a first entry
// other than `first`, entries that do not increase, and a gap that differs from 16 plus the length
// field at its start.
std::vector<CheckCase> CheckCases() {
  const Bytes three = ThreeBlocks().DemoBytes();
  TinyDemo crlf("12\r\n");
  crlf.AddNoopBlock(3).AddNoopBlock(1);
  TinyDemo other;
  // Blocks of 9, 1 and 5 give offsets 3, 28, 45 and 66, with the same start and end as `three`.
  // The first gap of 25 fails against the length field of 10 at offset 3, so the check must read
  // the length fields.
  other.AddNoopBlock(9).AddNoopBlock(1).AddNoopBlock(5);
  return {
      {"matching", three, 3, 4, {3, 29, 45, 66}, true},
      {"fewer blocks than the demo holds", three, 3, 3, {3, 29, 45}, true},
      {"no blocks", three, 3, 1, {3}, true},
      {"header line only", Bytes{0x2D, 0x31, 0x0A}, 3, 1, {3}, true},
      {"lengthened demo", Lengthened(ThreeBlocks()), 3, 4, {3, 29, 45, 66}, true},
      {"four-byte header line", crlf.DemoBytes(), 4, 3, {4, 23, 40}, true},
      {"count zero", three, 3, 0, {}, false},
      {"negative count", three, 3, -1, {}, false},
      {"fewer entries than the count", three, 3, 5, {3, 29, 45, 66}, false},
      {"first entry not after the header line", three, 3, 3, {29, 45, 66}, false},
      {"first entry for a three-byte header line", crlf.DemoBytes(), 4, 3, {3, 23, 40}, false},
      {"entries out of order", three, 3, 4, {3, 45, 29, 66}, false},
      {"repeated entry", three, 3, 5, {3, 29, 29, 45, 66}, false},
      {"end entry past the file", CutShort(three, 1), 3, 4, {3, 29, 45, 66}, false},
      {"length field differs from the gap", WithLengthField(three, 29, 1), 3, 4, {3, 29, 45, 66}, false},
      {"negative length field", WithLengthField(three, 3, -1), 3, 4, {3, 29, 45, 66}, false},
      {"another demo's blockfile", three, 3, 4, other.Offsets(), false},
      {"entries running past the file before the end entry", three, 3, 5, {3, 1000, 1016, 1032, 66}, false},
  };
}

TEST(BlockfileTest, CheckBlockfile) {
  for (const CheckCase& c : CheckCases()) {
    SCOPED_TRACE(c.what);
    codec::MemoryStream demo(c.demo);
    EXPECT_EQ(CheckBlockfile(demo, c.first, c.count, c.entries), c.passes);
    // Checking reads the demo but never writes to it.
    EXPECT_EQ(demo.Bytes(), c.demo);
  }
}

// What -t writes, loaded again, passes the check.
TEST(BlockfileTest, MadeThenLoadedPassesTheCheck) {
  const TinyDemo demo = ThreeBlocks();
  codec::MemoryStream in(demo.DemoBytes());
  codec::MemoryStream blk;
  std::ostringstream console;
  BuildBlockfile(in, blk, 3, console);
  // Building leaves the blockfile's position at its end, and ReadBlockfile starts at the current
  // position.
  blk.Seek(0);
  std::vector<int32_t> blockOffsets;
  const int32_t count = ReadBlockfile(blk, blockOffsets);
  EXPECT_TRUE(CheckBlockfile(in, 3, count, blockOffsets));
}

}  // namespace
}  // namespace kel::demo
