#include "demo/copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/field_codec.h"
#include "demo/demo_file.h"
#include "message/synthetic.h"
#include "scratch_files.h"
#include "tiny_demo.h"

namespace kel {
namespace {

using test::Bytes;
using test::TinyDemo;

// Eleven blocks, each of a different size and with its number in its angles.
TinyDemo Numbered() {
  TinyDemo demo;
  for (int k = 0; k <= 10; ++k) {
    std::vector<Bytes> messages(static_cast<size_t>(k % 4), test::Nop());
    messages.push_back(test::PrintMsg("block " + std::to_string(k)));
    demo.AddBlock({static_cast<float>(k), 0.0f, 0.0f}, messages);
  }
  return demo;
}

Bytes BlockBytes(const TinyDemo& demo, int k) {
  const Bytes all = demo.DemoBytes();
  const std::vector<int32_t> at = demo.Offsets();
  return Bytes(all.begin() + at[static_cast<size_t>(k)], all.begin() + at[static_cast<size_t>(k) + 1]);
}

Bytes Blocks(const TinyDemo& demo, const std::vector<int>& order) {
  Bytes out;
  for (const int k : order) {
    const Bytes b = BlockBytes(demo, k);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// ---- Range lists ----

struct RangeListCase {
  const char* list;
  std::vector<int> blocks;
};

const RangeListCase kRangeLists[] = {
    {"0-3", {0, 1, 2, 3}},
    {"5", {5}},
    {"10-5", {10, 9, 8, 7, 6, 5}},
    {"0-3/7/9-8", {0, 1, 2, 3, 7, 9, 8}},
    {"3-3", {3}},
    {"2/2", {2, 2}},
    {"1-2-3", {1, 2}},  // the text after a second "-" is ignored
    {"-4", {0, 1, 2, 3, 4}},
    {"4-", {4, 3, 2, 1, 0}},
    {"5/", {5, 0}},  // the empty last entry is block 0
    {"/5", {0, 5}},
    {"1//2", {1, 0, 2}},
    {"", {0}},
    {"x", {0}},
    {"-", {0}},
    {"2x-4y", {2, 3, 4}},
    {" 3- 1", {3, 2, 1}},
    {"+1-+2", {1, 2}},
    {"10", {10}},
};

TEST(CopyTest, CopiarDeArgvFollowsTheRangeList) {
  const TinyDemo demo = Numbered();
  const std::vector<int32_t> blp = demo.Offsets();
  for (const RangeListCase& c : kRangeLists) {
    SCOPED_TRACE(c.list);
    MemoryStream in(demo.DemoBytes());
    MemoryStream out;
    CopiarDeArgv(in, out, blp, ParseRangeList(c.list));
    EXPECT_EQ(out.Bytes(), Blocks(demo, c.blocks));
  }
}

TEST(CopyTest, ParseRangeListEntries) {
  const std::vector<BlockRange> ranges = ParseRangeList("1-2-3/9/4-");
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].desde, 1);
  EXPECT_EQ(ranges[0].hasta, 2);
  EXPECT_EQ(ranges[1].desde, 9);
  EXPECT_EQ(ranges[1].hasta, 9);
  EXPECT_EQ(ranges[2].desde, 4);
  EXPECT_EQ(ranges[2].hasta, 0);
}

// No fixed table: every entry of a long list is kept.
TEST(CopyTest, ParseRangeListHasNoEntryLimit) {
  std::string list;
  for (int k = 0; k < 1000; ++k) list += std::to_string(k) + "-" + std::to_string(k + 1) + "/";
  const std::vector<BlockRange> ranges = ParseRangeList(list);
  ASSERT_EQ(ranges.size(), 1001u);
  EXPECT_EQ(ranges[999].desde, 999);
  EXPECT_EQ(ranges[999].hasta, 1000);
  EXPECT_EQ(ranges[1000].desde, 0);  // after the trailing "/"
}

// ---- Blocks and runs ----

TEST(CopyTest, CopiarBlockWritesAtTheOutputPosition) {
  const TinyDemo demo = Numbered();
  const std::vector<int32_t> blp = demo.Offsets();
  MemoryStream in(demo.DemoBytes());
  MemoryStream out(Bytes(10, 0xEE));
  out.Seek(4);
  CopiarBlock(in, out, blp, 6);
  const Bytes block = BlockBytes(demo, 6);
  Bytes expected(4, 0xEE);
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_EQ(out.Bytes(), expected);
  EXPECT_EQ(out.Tell(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(in.Tell(), blp[7]);
}

TEST(CopyTest, CopiarRangoBlocksBothWays) {
  const TinyDemo demo = Numbered();
  const std::vector<int32_t> blp = demo.Offsets();
  struct Case {
    int32_t x, y;
    std::vector<int> blocks;
  };
  for (const Case& c : {Case{0, 3, {0, 1, 2, 3}}, Case{4, 2, {4, 3, 2}}, Case{7, 7, {7}}, Case{9, 10, {9, 10}}}) {
    SCOPED_TRACE(c.x);
    MemoryStream in(demo.DemoBytes());
    MemoryStream out;
    CopiarRangoBlocks(in, out, blp, c.x, c.y);
    EXPECT_EQ(out.Bytes(), Blocks(demo, c.blocks));
  }
}

// The whole of -c for "0-1" on blocks of 30 and 16 bytes: header line, the
// two blocks unchanged, the disconnect block.
TEST(CopyTest, CopyRecipeBytes) {
  TinyDemo demo;
  demo.AddBlock({10.0f, 20.0f, 30.0f}, {test::PrintMsg("hello there\n")}).AddNoopBlock(0).AddNoopBlock(4);
  ASSERT_EQ(BlockBytes(demo, 0).size(), 30u);
  MemoryStream in(demo.DemoBytes());
  MemoryStream out;
  for (const uint8_t b : kHeaderLine) WriteByte(out, b);
  CopiarDeArgv(in, out, demo.Offsets(), ParseRangeList("0-1"));
  WriteDisconnect(out);
  TinyDemo expected;
  expected.AddBlock({10.0f, 20.0f, 30.0f}, {test::PrintMsg("hello there\n")})
      .AddNoopBlock(0)
      .AddBlock({0, 0, 0}, {test::Disconnect()});
  EXPECT_EQ(out.Bytes().size(), 66u);
  EXPECT_EQ(out.Bytes(), expected.DemoBytes());
}

// Blocks larger than the stream window, file to file, reversed, into an
// output that already holds bytes.
TEST(CopyTest, CopiesBlocksLargerThanTheWindowBetweenFiles) {
  TinyDemo demo;
  demo.AddNoopBlock(150000)
      .AddBlock({1, 2, 3}, {Bytes(70000, 0x01), test::SignonNum(2)})
      .AddNoopBlock(3)
      .AddBlock({4, 5, 6}, {Bytes(static_cast<size_t>(FileStream::kWindow) - 16, 0x01)});
  test::ScratchDir dir;
  const std::string inPath = dir.File("in.dem");
  const std::string outPath = dir.File("out.dem");
  test::WriteFileBytes(inPath, demo.DemoBytes());
  const Bytes old(40000, 0x77);
  test::WriteFileBytes(outPath, old);

  FileStream in;
  FileStream out;
  ASSERT_TRUE(in.Open(inPath, OpenMode::kRead));
  ASSERT_TRUE(out.Open(outPath, OpenMode::kNewDemo));
  CopiarDeArgv(in, out, demo.Offsets(), ParseRangeList("3-0/1"));
  ASSERT_TRUE(out.Close());
  Bytes expected = old;
  const Bytes copied = Blocks(demo, {3, 2, 1, 0, 1});
  expected.insert(expected.end(), copied.begin(), copied.end());
  EXPECT_EQ(test::ReadFileBytes(outPath), expected);
}

}  // namespace
}  // namespace kel
