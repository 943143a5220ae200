/*
 * Tests DemoReader, which checks a demo's header line, walks its block records one at a time,
 * reports how the walk ended and then hands out any bytes left after the last whole block. It also
 * tests the message-level helpers ForEachMessage and FirstProtocol. The calls run in order: open
 * from memory or from a file, call Next until it returns false, call Result, then call
 * NextTailPiece until it returns false. WalkAll follows exactly that order. Each record has 16
 * bytes of length and angles before its messages. Reading a file in pieces must give the same walk
 * as reading the same bytes from memory.
 */
#include "message/demo_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include "../demo/scratch_files.h"
#include "tiny_demo.h"

namespace kel::msg {
namespace {

using test::Bytes;

ByteSpan SpanOf(const Bytes& b) { return ByteSpan{b.data(), b.size()}; }
Bytes BytesOf(ByteSpan s) { return Bytes(s.data, s.data + s.size); }

// One block as the walk saw it. Only the first angle is kept, as raw bits, so NaN and signed zero
// stay distinct when blocks are compared.
struct SeenBlock {
  int32_t index;
  int64_t offset;
  int32_t length;
  uint32_t angle0;
  Bytes messages;
  bool operator==(const SeenBlock&) const = default;
};

struct Walk {
  std::vector<SeenBlock> blocks;
  WalkResult result;
  Bytes tail;
};

Walk WalkAll(DemoReader& reader) {
  Walk w;
  Block b;
  while (reader.Next(&b)) w.blocks.push_back({b.index, b.offset, b.length, b.angleBits[0], BytesOf(b.messages)});
  w.result = reader.Result();
  ByteSpan piece;
  while (reader.NextTailPiece(&piece)) w.tail.insert(w.tail.end(), piece.data, piece.data + piece.size);
  return w;
}

Walk WalkMemory(const Bytes& bytes) {
  DemoReader reader;
  reader.OpenMemory(SpanOf(bytes));
  return WalkAll(reader);
}

test::TinyDemo ThreeBlocks(const std::string& header = "-1\n") {
  test::TinyDemo demo(header);
  demo.AddBlock({90.0f, 0, 0}, {test::Time(1.0f), test::PrintMsg("hi")});
  demo.AddBlock({0, 0, 0}, {});
  demo.AddBlock({-1.5f, 0, 0}, {test::Nop(), test::CameraUpdate()});
  return demo;
}

TEST(DemoReaderTest, WalksTheBlocksOfACleanDemo) {
  const test::TinyDemo demo = ThreeBlocks();
  const Bytes bytes = demo.DemoBytes();
  DemoReader reader;
  reader.OpenMemory(SpanOf(bytes));
  ASSERT_TRUE(reader.IsDemo());
  EXPECT_EQ(reader.HeaderLine(), "-1\n");
  const Walk w = WalkAll(reader);
  const std::vector<int32_t> offsets = demo.Offsets();
  ASSERT_EQ(w.blocks.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const SeenBlock& b = w.blocks[static_cast<size_t>(i)];
    EXPECT_EQ(b.index, i);
    EXPECT_EQ(b.offset, offsets[static_cast<size_t>(i)]);
    // Each record's message length is its distance to the next offset less the 16 bytes in front
    // of its messages.
    EXPECT_EQ(b.length, offsets[static_cast<size_t>(i) + 1] - offsets[static_cast<size_t>(i)] - 16);
  }
  EXPECT_EQ(w.blocks[0].angle0, std::bit_cast<uint32_t>(90.0f));
  EXPECT_EQ(w.blocks[2].angle0, std::bit_cast<uint32_t>(-1.5f));
  EXPECT_EQ(w.blocks[0].messages, test::Cat({test::Time(1.0f), test::PrintMsg("hi")}));
  EXPECT_TRUE(w.blocks[1].messages.empty());
  EXPECT_EQ(w.result.status, WalkStatus::kClean);
  // The block in the result counts the whole blocks read; for a clean demo the offset is the file
  // size.
  EXPECT_EQ(w.result.block, 3);
  EXPECT_EQ(w.result.offset, static_cast<int64_t>(bytes.size()));
  EXPECT_TRUE(w.tail.empty());
}

TEST(DemoReaderTest, TakesTheHeaderLineUpToTheFirstLineFeed) {
  // The 16-byte "123456789012345\n" is the longest header accepted. A carriage return stays part
  // of the header, and a lone line feed is a header too.
  for (const std::string header : {"-1\n", "2\n", "12\r\n", "\n", "123456789012345\n"}) {
    SCOPED_TRACE(header);
    const Bytes bytes = ThreeBlocks(header).DemoBytes();
    DemoReader reader;
    reader.OpenMemory(SpanOf(bytes));
    ASSERT_TRUE(reader.IsDemo());
    EXPECT_EQ(reader.HeaderLine(), header);
    const Walk w = WalkAll(reader);
    ASSERT_EQ(w.blocks.size(), 3u);
    // The first record starts right after the header's line feed.
    EXPECT_EQ(w.blocks[0].offset, static_cast<int64_t>(header.size()));
    EXPECT_EQ(w.result.status, WalkStatus::kClean);
  }
}

TEST(DemoReaderTest, RefusesAFileWithNoLineFeedInItsFirst16Bytes) {
  // The 17-byte line fails because its line feed is the 17th byte. An empty text, and texts with
  // no line feed at all, fail as well.
  const std::string texts[] = {"", "-1", "1234567890123456\n", std::string(100, 'x')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Bytes bytes(text.begin(), text.end());
    DemoReader reader;
    reader.OpenMemory(SpanOf(bytes));
    EXPECT_FALSE(reader.IsDemo());
    Block b;
    EXPECT_FALSE(reader.Next(&b));
    EXPECT_EQ(reader.Result().status, WalkStatus::kNotDemo);
  }
}

// A damaged end: the walk stops at the block that does not fit, after the
// complete blocks, and hands over the rest of the file as it is.
struct TailCase {
  const char* what;
  Bytes tail;
};

TEST(DemoReaderTest, StopsAtATruncatedTailAndKeepsItsBytes) {
  Bytes negative;
  // A length of -1 followed by 16 more bytes, 20 bytes in all.
  test::PutLong(negative, -1);
  negative.resize(20, 0x01);
  Bytes pastEnd;
  // A length of 10, but only 9 message bytes after the record's 16, so 25 bytes in all.
  test::PutLong(pastEnd, 10);
  pastEnd.resize(16 + 9, 0x01);
  const TailCase cases[] = {
      {"one stray byte", {0x01}},
      {"three stray bytes", {0x01, 0x02, 0x03}},
      {"a length and part of the angles", {0x00, 0x00, 0x00, 0x00, 0x01}},
      {"negative length", negative},
      {"block end past the end of the file", pastEnd},
  };
  const test::TinyDemo clean = ThreeBlocks();
  const int64_t cleanSize = static_cast<int64_t>(clean.DemoBytes().size());
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::TinyDemo demo = ThreeBlocks();
    demo.AddTail(c.tail);
    const Walk w = WalkMemory(demo.DemoBytes());
    EXPECT_EQ(w.blocks.size(), 3u);
    EXPECT_EQ(w.result.status, WalkStatus::kTruncatedTail);
    EXPECT_EQ(w.result.block, 3);
    // The block number and offset point at the damaged record, right after the three whole blocks,
    // and its bytes come back unchanged as the tail.
    EXPECT_EQ(w.result.offset, cleanSize);
    EXPECT_EQ(w.tail, c.tail);
  }
}

TEST(DemoReaderTest, ReadsAFileInPiecesAsItReadsMemory) {
  // Blocks larger than the reading window and many small ones across its edges.
  test::TinyDemo demo("12\r\n");
  demo.AddNoopBlock(3 << 20);
  for (int k = 0; k < 40000; ++k) demo.AddBlock({static_cast<float>(k), 0, 0}, {test::Time(1.0f), test::Nop()});
  demo.AddNoopBlock(5 << 20);
  // Two bytes, fewer than a record's 16, end the file as a truncated tail.
  demo.AddTail({0x07, 0x00});
  const Bytes bytes = demo.DemoBytes();
  test::ScratchDir dir;
  const std::string path = dir.File("big.dem");
  test::WriteFileBytes(path, bytes);

  DemoReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, &error)) << error;
  EXPECT_EQ(reader.HeaderLine(), "12\r\n");
  EXPECT_EQ(reader.FileSize(), static_cast<int64_t>(bytes.size()));
  const Walk fromFile = WalkAll(reader);
  const Walk fromMemory = WalkMemory(bytes);
  EXPECT_EQ(fromFile.blocks.size(), 40002u);
  // The walk of the file must see every block, offset, length, angle and message byte just as the
  // walk of memory does.
  EXPECT_TRUE(fromFile.blocks == fromMemory.blocks);
  EXPECT_EQ(fromFile.result.status, WalkStatus::kTruncatedTail);
  EXPECT_EQ(fromFile.result.offset, fromMemory.result.offset);
  EXPECT_EQ(fromFile.tail, (Bytes{0x07, 0x00}));
}

TEST(DemoReaderTest, SaysWhyAFileCannotBeOpened) {
  test::ScratchDir dir;
  DemoReader reader;
  std::string error;
  EXPECT_FALSE(reader.Open(dir.File("missing.dem"), &error));
  // The error text is the system's description of the failure: first for a missing path, then for
  // a directory.
  EXPECT_EQ(error, "No such file or directory");
  DemoReader onDirectory;
  std::filesystem::create_directory(dir.File("d.dem"));
  EXPECT_FALSE(onDirectory.Open(dir.File("d.dem"), &error));
  EXPECT_EQ(error, "Is a directory");
}

TEST(DemoReaderTest, WalksTheMessagesOfABlockUpToTheFirstUndecodable) {
  struct MessageCase {
    const char* what;
    Bytes messages;
    std::vector<size_t> offsets;
    MessageWalk end;
  };
  // In "all decoded" the no-op takes 1 byte, the time 5 and the print of "ab" 4 (type, two
  // letters, zero), so the starts are 0, 1 and 6 and the end is 10. The unknown and cut cases stop
  // at offset 1, the first message not decoded, after calling back for the no-op only.
  const MessageCase cases[] = {
      {"all decoded",
       test::Cat({test::Nop(), test::Time(1.0f), test::PrintMsg("ab")}),
       {0, 1, 6},
       {DecodeStatus::kOk, 10}},
      {"empty block", {}, {}, {DecodeStatus::kOk, 0}},
      {"unknown type byte", test::Cat({test::Nop(), {0x30}, test::Nop()}), {0}, {DecodeStatus::kUnknown, 1}},
      {"cut at the end", test::Cat({test::Nop(), {0x07, 0x00}}), {0}, {DecodeStatus::kCut, 1}},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<size_t> offsets;
    Protocol protocol;
    const MessageWalk end = ForEachMessage(SpanOf(c.messages), protocol, [&](size_t offset, const Decoded& d) {
      EXPECT_EQ(d.status, DecodeStatus::kOk);
      offsets.push_back(offset);
    });
    EXPECT_EQ(offsets, c.offsets);
    EXPECT_EQ(end.status, c.end.status);
    EXPECT_EQ(end.offset, c.end.offset);
  }
}

// The first level's protocol is named by its sign-on; a later level's, or
// one named after the sign-on's blocks, is not the first level's.
TEST(DemoReaderTest, FirstProtocolIsWhatTheSignOnNames) {
  const Bytes info666 = test::ServerInfo(kProtocol666, 1, 0, "start", {"maps/start.bsp"}, {});
  const Bytes info15 = test::ServerInfo(kProtocol15, 1, 0, "start", {"maps/start.bsp"}, {});
  struct Case {
    const char* name;
    std::vector<Bytes> blocks;  // one message a block
    int32_t protocol;
  };
  // A server info in the ninth block, after eight no-ops, is past the sign-on, so the default
  // protocol 15 stays. At a later level, the first server info named still wins.
  const Case cases[] = {
      {"none named", {test::Nop(), test::Time(1.0f)}, kProtocol15},
      {"a server info in the second block", {test::Nop(), info666}, kProtocol666},
      {"a version message", {test::Version(kProtocol666)}, kProtocol666},
      {"a later level", {info15, test::Nop(), info666}, kProtocol15},
      {"past the sign-on",
       {test::Nop(), test::Nop(), test::Nop(), test::Nop(), test::Nop(), test::Nop(), test::Nop(), test::Nop(),
        info666},
       kProtocol15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TinyDemo demo;
    for (const Bytes& message : c.blocks) demo.AddBlock({0, 0, 0}, {message});
    const Bytes bytes = demo.DemoBytes();
    demo::BlockReader reader(std::span<const uint8_t>(bytes.data(), bytes.size()));
    std::string header;
    ASSERT_TRUE(reader.ReadHeader(&header));
    EXPECT_EQ(FirstProtocol(reader).version, c.protocol);
  }
}

}  // namespace
}  // namespace kel::msg
