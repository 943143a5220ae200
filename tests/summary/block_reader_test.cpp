/*
 * Tests the demo block reader through WalkFile. A demo is a header line that ends in a line feed
 * within its first 16 bytes, followed by blocks of a 4-byte length, 12 bytes of angles and that
 * many message bytes. Each case gives the lengths of the whole blocks found, whether the file ends
 * cleanly or is cut, and the size of the cut tail. Every case is read with several chunk sizes and
 * limits on how large a held block may be.
 */
#include "summary/block_reader.h"

#include <gtest/gtest.h>

#include "summary_support.h"

namespace kel::test {
namespace {

using summary::ReadStatus;

struct ReaderCase {
  const char* name;
  Bytes bytes;
  std::vector<int32_t> lengths;  // of the whole blocks
  ReadStatus end;
  int64_t tailBytes;  // when cut
};

std::vector<ReaderCase> ReaderCases() {
  // The second block's length is 1 and its angle bytes come from {1, 2, 3}.
  const Bytes two = TinyDemo().AddNoopBlock(5).AddBlock({1, 2, 3}, {Disconnect()}).DemoBytes();
  // A cut tail counts everything after the last whole block, including a broken block's 16-byte
  // head: 16 + 40 = 56, 16 + 10 = 26 and 16 + 3 = 19.
  return {
      {"two blocks", two, {5, 1}, ReadStatus::kEnd, 0},
      {"header only", TinyDemo().DemoBytes(), {}, ReadStatus::kEnd, 0},
      {"zero-length block", TinyDemo().AddNoopBlock(0).AddNoopBlock(3).DemoBytes(), {0, 3}, ReadStatus::kEnd, 0},
      {"one stray byte", TinyDemo().AddNoopBlock(5).AddTail({7}).DemoBytes(), {5}, ReadStatus::kTruncated, 1},
      {"fifteen stray bytes",
       TinyDemo().AddNoopBlock(5).AddTail(Bytes(15, 0)).DemoBytes(),
       {5},
       ReadStatus::kTruncated,
       15},
      {"negative length",
       TinyDemo().AddNoopBlock(5).AddTail(RawBlock(-5, Bytes(40, 1))).DemoBytes(),
       {5},
       ReadStatus::kTruncated,
       56},
      {"length past the end",
       TinyDemo().AddNoopBlock(5).AddTail(RawBlock(100, Bytes(10, 1))).DemoBytes(),
       {5},
       ReadStatus::kTruncated,
       26},
      {"huge length",
       TinyDemo().AddTail(RawBlock(0x7FFFFFFF, Bytes(3, 1))).DemoBytes(),
       {},
       ReadStatus::kTruncated,
       19},
      {"over 64,000 bytes",
       TinyDemo().AddNoopBlock(70000).AddNoopBlock(2).DemoBytes(),
       {70000, 2},
       ReadStatus::kEnd,
       0},
  };
}

// Every case read in tiny chunks (refills inside every field), in large
// ones, and with blocks over 10 bytes stepped over instead of held.
TEST(BlockReaderTest, FindsWholeBlocksAndTheCutTail) {
  Scratch dir;
  for (const ReaderCase& c : ReaderCases()) {
    const std::string path = dir.Write("case.dem", c.bytes);
    for (const auto& [chunk, maxHeld] :
         {std::pair<size_t, int64_t>{7, 1 << 20}, {size_t{1} << 20, 1 << 20}, {7, 10}, {4096, 10}}) {
      SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk) + " held " + std::to_string(maxHeld));
      const Walked w = WalkFile(path, chunk, maxHeld);
      ASSERT_TRUE(w.header);
      EXPECT_EQ(w.headerLine, "-1\n");
      ASSERT_EQ(w.blocks.size(), c.lengths.size());
      // The first block starts at 3, just after the "-1\n" header.
      int64_t offset = 3;
      for (size_t k = 0; k < c.lengths.size(); ++k) {
        EXPECT_EQ(w.blocks[k].offset, offset);
        EXPECT_EQ(w.blocks[k].length, c.lengths[k]);
        const Bytes expected(c.bytes.begin() + offset + 16, c.bytes.begin() + offset + 16 + c.lengths[k]);
        // A block over the hold limit comes back with no messages, but its angles are still read.
        EXPECT_EQ(w.blocks[k].messages, c.lengths[k] <= maxHeld ? expected : Bytes{});
        EXPECT_EQ(w.blocks[k].angles, Bytes(c.bytes.begin() + offset + 4, c.bytes.begin() + offset + 16));
        offset += 16 + c.lengths[k];
      }
      EXPECT_EQ(w.end, c.end);
      if (c.end == ReadStatus::kTruncated) {
        EXPECT_EQ(w.tailOffset, offset);
        EXPECT_EQ(w.tailBytes, c.tailBytes);
        // The whole blocks and the tail together account for every byte of the file.
        EXPECT_EQ(offset + c.tailBytes, static_cast<int64_t>(c.bytes.size()));
      }
    }
  }
}

TEST(BlockReaderTest, HeaderLineEndsAtTheFirstLineFeedWithinSixteenBytes) {
  Scratch dir;
  struct HeaderCase {
    std::string bytes;
    bool demo;
    std::string line;
  };
  // Fifteen spaces and a line feed make 16 bytes and pass, while sixteen spaces push the line feed
  // to byte 17 and fail. The line stops at the first line feed, so "xyz" is dropped, and a NUL
  // byte before the line feed is allowed.
  const HeaderCase cases[] = {{"-1\n", true, "-1\n"},
                              {"12\r\nxyz", true, "12\r\n"},
                              {std::string(15, ' ') + "\n", true, std::string(15, ' ') + "\n"},
                              {std::string(16, ' ') + "\n", false, ""},
                              {"-1", false, ""},
                              {std::string("\0\n", 2), true, std::string("\0\n", 2)}};
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Walked w = WalkFile(dir.Write("h.dem", Bytes(c.bytes.begin(), c.bytes.end())));
    EXPECT_EQ(w.header, c.demo);
    EXPECT_EQ(w.headerLine, c.line);
  }
}

}  // namespace
}  // namespace kel::test
