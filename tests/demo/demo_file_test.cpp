/*
 * Tests the demo-reading functions the blockfile is built on. FindFirstBlock finds the byte after
 * the header line. NextBlock reads a block's length field. NumBlocks walks from the first block,
 * collecting each block start plus the end offset. It prints a progress line per entry and reports
 * any block the file's end cuts short. Every test also checks that the stream is rewound to 0, not
 * at end of file, with its bytes unchanged.
 */
#include "demo/demo_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tiny_demo.h"

namespace kel::demo {
namespace {

using test::Bytes;
using test::PutLong;
using test::TinyDemo;

// ---- The header line ----

struct HeaderCase {
  std::string header;
  // Offset just past the header's line feed, or -1 when the stream is not taken as a demo.
  int64_t first;
};

// The line feed must fall within the first 16 bytes. A 3-byte "-1\n" gives 3, a CRLF line counts
// both bytes, and no line feed or an empty stream gives -1.
const HeaderCase kHeaders[] = {
    {"2\n", 2},
    {"-1\n", 3},
    {"12\r\n", 4},
    {"\n", 1},
    {"-12345678901234\n", 16},   // the line feed is the 16th byte
    {"-123456789012345\n", -1},  // the 17th: not a demo
    {"no line feed in here", -1},
    {"", -1},
};

TEST(DemoFileTest, FindFirstBlock) {
  for (const HeaderCase& c : kHeaders) {
    SCOPED_TRACE(c.header);
    Bytes bytes(c.header.begin(), c.header.end());
    // Block bytes after the header keep the line feed from being the stream's last byte.
    if (!c.header.empty()) bytes.insert(bytes.end(), {0x05, 0x00, 0x00, 0x00});  // a block follows
    codec::MemoryStream stream(bytes);
    EXPECT_EQ(FindFirstBlock(stream), c.first);
    EXPECT_EQ(stream.Tell(), 0);
    EXPECT_FALSE(stream.Eof());
  }
}

TEST(DemoFileTest, NextBlockReadsTheLength) {
  TinyDemo demo;
  demo.AddNoopBlock(10).AddNoopBlock(0);
  codec::MemoryStream stream(demo.DemoBytes());
  stream.Seek(3);
  EXPECT_EQ(NextBlock(stream), 10);
  // The length field is consumed: 3 + 4 = 7.
  EXPECT_EQ(stream.Tell(), 7);  // at the first view angle
  stream.Seek(29);
  EXPECT_EQ(NextBlock(stream), 0);
  stream.Seek(45);
  // Offset 45 is where the file ends, so -1 here means no length could be read.
  EXPECT_EQ(NextBlock(stream), -1);  // the end of the demo
}

// ---- The walk ----

std::string Progress(int upTo) {
  std::string s;
  // One "Block k\r" line per stored entry, numbered from 1.
  for (int k = 1; k <= upTo; ++k) s += "Block " + std::to_string(k) + "\r";
  return s;
}

Bytes LengthOnly(int32_t length, size_t messageBytes) {
  Bytes b;
  PutLong(b, length);
  // Writes a length field, then 12 angle bytes and messageBytes message bytes, so a case can state
  // any length independent of what follows.
  b.resize(16 + messageBytes, 0x01);
  return b;
}

struct WalkCase {
  const char* what;
  TinyDemo demo;
  std::vector<int32_t> offsets;
  std::string console;
  bool truncated;
};

TinyDemo Blocks(std::initializer_list<int> lengths, std::string header = "-1\n") {
  TinyDemo demo(std::move(header));
  for (const int n : lengths) demo.AddNoopBlock(n);
  return demo;
}

TinyDemo WithTail(TinyDemo demo, const Bytes& tail) {
  demo.AddTail(tail);
  return demo;
}

// Block numbers in the report count from 0, and the offset is where the left-out block starts.
std::string LeftOut(int block, int offset) {
  return "Demo ends inside block " + std::to_string(block) + " at offset " + std::to_string(offset) +
         "; it is left out.\n";
}

std::vector<WalkCase> WalkCases() {
  // Each case lists the offsets kept, including the end of the last whole block. A rejected block
  // adds a report, sets truncated, and is not indexed.
  return {
      {"three blocks", Blocks({10, 0, 5}), {3, 29, 45, 66}, Progress(4), false},
      {"header line only", Blocks({}), {3}, Progress(1), false},
      {"header line of four bytes", Blocks({2, 0}, "12\r\n"), {4, 22, 38}, Progress(3), false},
      {"negative length", WithTail(Blocks({10}), LengthOnly(-1, 4)), {3, 29}, Progress(2) + LeftOut(1, 29), true},
      {"length that would walk back",
       WithTail(Blocks({10}), LengthOnly(-16, 0)),
       {3, 29},
       Progress(2) + LeftOut(1, 29),
       true},
      {"end past the file",
       WithTail(Blocks({10, 3}), LengthOnly(100, 10)),
       {3, 29, 48},
       Progress(3) + LeftOut(2, 48),
       true},
      {"end one byte past the file",
       WithTail(Blocks({10}), LengthOnly(11, 10)),
       {3, 29},
       Progress(2) + LeftOut(1, 29),
       true},
      {"huge length", WithTail(Blocks({1}), LengthOnly(0x7FFFFFF0, 2)), {3, 20}, Progress(2) + LeftOut(1, 20), true},
      {"one stray byte", WithTail(Blocks({10}), {0x00}), {3, 29}, Progress(2) + LeftOut(1, 29), true},
      {"two stray bytes", WithTail(Blocks({10}), {0x00, 0x00}), {3, 29}, Progress(2) + LeftOut(1, 29), true},
      {"three stray bytes", WithTail(Blocks({10}), {0x05, 0x00, 0x00}), {3, 29}, Progress(2) + LeftOut(1, 29), true},
      {"a length and no angles",
       WithTail(Blocks({10}), {0x00, 0x00, 0x00, 0x00}),
       {3, 29},
       Progress(2) + LeftOut(1, 29),
       true},
      {"nothing whole at all", WithTail(Blocks({}), {1, 2, 3, 4, 5}), {3}, Progress(1) + LeftOut(0, 3), true},
  };
}

TEST(DemoFileTest, NumBlocks) {
  for (const WalkCase& c : WalkCases()) {
    SCOPED_TRACE(c.what);
    codec::MemoryStream stream(c.demo.DemoBytes());
    std::ostringstream out;
    // FindFirstBlock runs on a separate stream so the walked stream starts untouched.
    codec::MemoryStream probe(c.demo.DemoBytes());
    const BlockWalk walk = NumBlocks(stream, FindFirstBlock(probe), out);
    EXPECT_EQ(walk.offsets, c.offsets);
    EXPECT_EQ(out.str(), c.console);
    EXPECT_EQ(walk.truncated, c.truncated);
    EXPECT_EQ(stream.Tell(), 0);
    EXPECT_FALSE(stream.Eof());
    EXPECT_EQ(stream.Bytes(), c.demo.DemoBytes());
  }
}

}  // namespace
}  // namespace kel::demo
