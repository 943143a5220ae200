/*
 * Tests for demo::BlockReader that feed the same bytes to it from a file descriptor, a pipe, a
 * memory span and a codec::MemoryStream, and check that every source finds the same results.
 * WalkWith drives a reader in the order the tests rely on: ReadHeader first, then Next until it
 * stops returning kBlock, and the tail queries only after kTruncated. It copies everything it sees
 * into a Walked. ExpectWalk rebuilds the expected walk from a list of block lengths: a three-byte
 * header line, then per block a 16-byte head followed by that many message bytes.
 */
#include "demo/block_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "codec/demo_stream.h"
#include "codec/field_codec.h"
#include "scratch_files.h"
#include "tiny_demo.h"

namespace kel::test {
namespace {

// Where the reader takes its bytes from.
enum class From { kFile, kPipe, kMemory, kStream };
constexpr From kEverySource[] = {From::kFile, From::kPipe, From::kMemory, From::kStream};

// Gives the source name used in SCOPED_TRACE messages; the final empty return is reached only for
// a value outside the enum.
const char* Name(From from) {
  switch (from) {
    case From::kFile:
      return "file";
    case From::kPipe:
      return "pipe";
    case From::kMemory:
      return "memory";
    case From::kStream:
      return "stream";
  }
  return "";
}

// An owned copy of one BlockRecord, taken while the reader is on it, so the walk can still be
// checked after Walk has destroyed the reader.
struct WalkedBlock {
  int32_t index = 0;
  int64_t offset = 0;
  int32_t length = 0;
  Bytes head;
  Bytes messages;  // empty when the block was stepped over
  // Set by the reader; ExpectWalk requires it exactly when the block length is at most maxHeld.
  bool held = false;
};

// Everything one walk saw. The tail fields stay at their defaults unless the walk ended in
// kTruncated, and `end` stays kEnd if the header line was not found.
struct Walked {
  bool header = false;
  std::string headerLine;
  std::vector<WalkedBlock> blocks;
  demo::ReadStatus end = demo::ReadStatus::kEnd;
  int64_t tailOffset = 0, tailBytes = 0;
  bool tailHasLength = false;
  int32_t tailLength = 0;
  Bytes tail;  // as NextTailPiece gives it
  int64_t position = 0;
};

void WalkWith(demo::BlockReader& reader, Walked& w) {
  w.header = reader.ReadHeader(&w.headerLine);
  if (!w.header) return;
  demo::BlockRecord b;
  // The loop stops at the first status other than kBlock, which becomes `end`.
  while ((w.end = reader.Next(&b)) == demo::ReadStatus::kBlock)
    w.blocks.push_back({b.index, b.offset, b.length, Bytes(b.head.begin(), b.head.end()),
                        Bytes(b.messages.begin(), b.messages.end()), b.held});
  // Taken after the last Next; ExpectWalk requires it to equal the whole input size, even when the
  // input ended in a cut tail.
  w.position = reader.Position();
  if (w.end != demo::ReadStatus::kTruncated) return;
  w.tailOffset = reader.TailOffset();
  w.tailBytes = reader.TailBytes();
  w.tailHasLength = reader.TailHasLength();
  w.tailLength = reader.TailLength();
  std::span<const uint8_t> piece;
  while (reader.NextTailPiece(&piece)) w.tail.insert(w.tail.end(), piece.begin(), piece.end());
}

// `chunk` is passed only to the descriptor readers (file and pipe), so the memory and stream
// sources ignore it. The reader in each case is scoped so it is gone before `w` is returned.
Walked Walk(From from, const Bytes& bytes, size_t chunk = demo::kReadPiece, int64_t maxHeld = demo::kMaxHeldBlock) {
  Walked w;
  switch (from) {
    case From::kMemory: {
      demo::BlockReader reader(std::span<const uint8_t>(bytes), maxHeld);
      WalkWith(reader, w);
      break;
    }
    case From::kStream: {
      codec::MemoryStream stream(bytes);
      {
        demo::BlockReader reader(stream, maxHeld);
        WalkWith(reader, w);
      }
      EXPECT_EQ(stream.Tell(), 0);
      EXPECT_EQ(stream.Bytes(), bytes);
      break;
    }
    case From::kFile: {
      ScratchDir dir;
      const std::string path = dir.File("case.dem");
      WriteFileBytes(path, bytes);
      const int fd = ::open(path.c_str(), O_RDONLY);
      EXPECT_GE(fd, 0);
      demo::BlockReader reader(fd, chunk, maxHeld);
      WalkWith(reader, w);
      ::close(fd);
      break;
    }
    case From::kPipe: {
      int fds[2];
      EXPECT_EQ(::pipe(fds), 0);
      // The writer runs on its own thread because a write to a full pipe blocks until the reader
      // drains it. It loops because a write may be partial. Closing the write end gives the reader
      // its end of input.
      std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
          const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
          if (n <= 0) break;
          done += static_cast<size_t>(n);
        }
        ::close(fds[1]);
      });
      {
        demo::BlockReader reader(fds[0], chunk, maxHeld);
        WalkWith(reader, w);
        // Whatever the walk left unread.
        uint8_t sink[4096];
        while (::read(fds[0], sink, sizeof sink) > 0) {
        }
      }
      // The read end is closed only after the writer is done, so the writer never writes into a
      // closed pipe.
      writer.join();
      ::close(fds[0]);
      break;
    }
  }
  return w;
}

// A block record by hand: length field, three zero angles, messages.
Bytes RawBlock(int32_t length, const Bytes& messages) {
  Bytes b;
  PutLong(b, length);
  for (int k = 0; k < 12; ++k) b.push_back(static_cast<uint8_t>(k + 1));
  b.insert(b.end(), messages.begin(), messages.end());
  return b;
}

// Reads the 4-byte length field at `at`, so it can be compared with the reader's TailLength.
uint32_t LoadLongOf(const Bytes& b, int64_t at) { return codec::LoadLong(b.data() + at); }

// What a walk of `bytes` must find: `lengths` are the whole blocks after a
// three-byte header line, and any bytes after them are the cut tail.
void ExpectWalk(const Walked& w, const Bytes& bytes, const std::vector<int32_t>& lengths, int64_t maxHeld,
                bool tailKept) {
  ASSERT_TRUE(w.header);
  EXPECT_EQ(w.headerLine, "-1\n");
  ASSERT_EQ(w.blocks.size(), lengths.size());
  // Worked example for "two blocks" with lengths {5, 1}: block 0 starts at 3 and its messages at
  // 19, block 1 starts at 3 + 21 = 24, and the end is 24 + 17 = 41.
  int64_t offset = 3;
  for (size_t k = 0; k < lengths.size(); ++k) {
    const WalkedBlock& b = w.blocks[k];
    EXPECT_EQ(b.index, static_cast<int32_t>(k));
    EXPECT_EQ(b.offset, offset);
    EXPECT_EQ(b.length, lengths[k]);
    EXPECT_EQ(b.head, Slice(bytes, offset, offset + 16));
    EXPECT_EQ(b.held, lengths[k] <= maxHeld);
    EXPECT_EQ(b.messages, b.held ? Slice(bytes, offset + 16, offset + 16 + lengths[k]) : Bytes{});
    offset += 16 + lengths[k];
  }
  // Bytes after the last whole block. Zero means a clean kEnd; anything else must be reported as a
  // truncated tail starting at `offset`.
  const int64_t left = static_cast<int64_t>(bytes.size()) - offset;
  EXPECT_EQ(w.end, left == 0 ? demo::ReadStatus::kEnd : demo::ReadStatus::kTruncated);
  EXPECT_EQ(w.position, static_cast<int64_t>(bytes.size()));
  if (left == 0) return;
  EXPECT_EQ(w.tailOffset, offset);
  EXPECT_EQ(w.tailBytes, left);
  // The tail has a length field only when at least its 4 bytes survived; "one stray byte" through
  // "three stray bytes" test the cases below that.
  EXPECT_EQ(w.tailHasLength, left >= 4);
  if (left >= 4) {
    EXPECT_EQ(w.tailLength, static_cast<int32_t>(LoadLongOf(bytes, offset)));
  }
  // The tail bytes are expected only when the source keeps them; every caller passes false for the
  // pipe.
  EXPECT_EQ(w.tail, tailKept ? Slice(bytes, offset, offset + left) : Bytes{});
}

struct ReaderCase {
  const char* name;
  Bytes bytes;
  std::vector<int32_t> lengths;  // of the whole blocks
};

// The stray-byte and bad-length cases all end in a tail after the whole blocks. "negative length"
// and "length past the end" have a full 16-byte head whose length field cannot be satisfied. "huge
// length" has no whole block at all. "fifteen stray bytes" is one byte short of a head.
std::vector<ReaderCase> ReaderCases() {
  const Bytes two = TinyDemo().AddNoopBlock(5).AddBlock({1, 2, 3}, {Disconnect()}).DemoBytes();
  return {
      {"two blocks", two, {5, 1}},
      {"header only", TinyDemo().DemoBytes(), {}},
      {"zero-length block", TinyDemo().AddNoopBlock(0).AddNoopBlock(3).DemoBytes(), {0, 3}},
      {"one stray byte", TinyDemo().AddNoopBlock(5).AddTail({7}).DemoBytes(), {5}},
      {"two stray bytes", TinyDemo().AddNoopBlock(5).AddTail({7, 8}).DemoBytes(), {5}},
      {"three stray bytes", TinyDemo().AddNoopBlock(5).AddTail({7, 8, 9}).DemoBytes(), {5}},
      {"fifteen stray bytes", TinyDemo().AddNoopBlock(5).AddTail(Bytes(15, 0)).DemoBytes(), {5}},
      {"negative length", TinyDemo().AddNoopBlock(5).AddTail(RawBlock(-5, Bytes(40, 1))).DemoBytes(), {5}},
      {"length past the end", TinyDemo().AddNoopBlock(5).AddTail(RawBlock(100, Bytes(10, 1))).DemoBytes(), {5}},
      {"huge length", TinyDemo().AddTail(RawBlock(0x7FFFFFFF, Bytes(3, 1))).DemoBytes(), {}},
      {"over 64,000 bytes", TinyDemo().AddNoopBlock(70000).AddNoopBlock(2).DemoBytes(), {70000, 2}},
  };
}

// Every case from every source, read in tiny pieces (refills inside every
// field) and in large ones, with blocks held or (over 10 bytes) stepped over.
TEST(BlockReaderTest, EverySourceFindsTheSameBlocksAndTail) {
  for (const ReaderCase& c : ReaderCases()) {
    for (const From from : kEverySource) {
      // A chunk of 7 is smaller than the 16-byte head, so refills land inside fields. A maxHeld of
      // 10 steps over every block longer than 10, including the 70000-byte one. kHoldNoBlock is
      // compared with each length exactly like the other limits.
      for (const auto& [chunk, maxHeld] : {std::pair<size_t, int64_t>{7, demo::kMaxHeldBlock},
                                           {demo::kReadPiece, demo::kMaxHeldBlock},
                                           {7, 10},
                                           {4096, 10},
                                           {4096, demo::kHoldNoBlock}}) {
        SCOPED_TRACE(std::string(c.name) + " from " + Name(from) + " chunk " + std::to_string(chunk) + " held " +
                     std::to_string(maxHeld));
        const Walked w = Walk(from, c.bytes, chunk, maxHeld);
        ExpectWalk(w, c.bytes, c.lengths, maxHeld, from != From::kPipe);
      }
    }
  }
}

// A demo cut at every position: the blocks that end by the cut are whole,
// the rest is the tail; too short for a header line, it is not a demo.
TEST(BlockReaderTest, EveryCutOfADemo) {
  // The message lengths are 5, 0 and 1, so the whole demo is 3 + 21 + 16 + 17 = 57 bytes, and the
  // cuts run from 0 through 57.
  const Bytes whole = TinyDemo()
                          .AddBlock({1, 2, 3}, {Nop(), PrintMsg("hi")})
                          .AddNoopBlock(0)
                          .AddBlock({4, 5, 6}, {Disconnect()})
                          .DemoBytes();
  const std::vector<int32_t> lengths = {5, 0, 1};
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    const Bytes bytes = Slice(whole, 0, static_cast<int64_t>(cut));
    std::vector<int32_t> fit;
    // Counts the blocks that end by the cut. For a cut at 40: 3 + 21 = 24 fits, 24 + 16 = 40 fits,
    // and 40 + 17 = 57 does not, so `fit` is {5, 0} with no tail. For a cut at 30 only {5} fits,
    // leaving a 6-byte tail with a length field.
    int64_t end = 3;
    for (const int32_t length : lengths) {
      if (end + 16 + length > static_cast<int64_t>(cut)) break;
      fit.push_back(length);
      end += 16 + length;
    }
    for (const From from : kEverySource) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + " from " + Name(from));
      const Walked w = Walk(from, bytes, 5, demo::kMaxHeldBlock);
      // Below 3 bytes the "-1\n" line cannot be complete, so the reader must report no demo.
      if (cut < 3) {
        EXPECT_FALSE(w.header);
        continue;
      }
      ExpectWalk(w, bytes, fit, demo::kMaxHeldBlock, from != From::kPipe);
    }
  }
}

TEST(BlockReaderTest, HeaderLineEndsAtTheFirstLineFeedWithinSixteenBytes) {
  struct HeaderCase {
    std::string bytes;
    bool demo;
    std::string line;
  };
  // The line runs up to and including the first line feed, which must fall within the first 16
  // bytes. Fifteen spaces plus the line feed is exactly 16 bytes and is accepted; sixteen spaces
  // push it to byte 17 and are rejected. A NUL byte before the line feed does not stop the line.
  const HeaderCase cases[] = {{"-1\n", true, "-1\n"},
                              {"12\r\nxyz", true, "12\r\n"},
                              {std::string(15, ' ') + "\n", true, std::string(15, ' ') + "\n"},
                              {std::string(16, ' ') + "\n", false, ""},
                              {"-1", false, ""},
                              {"", false, ""},
                              {std::string("\0\n", 2), true, std::string("\0\n", 2)}};
  for (const HeaderCase& c : cases) {
    for (const From from : kEverySource) {
      SCOPED_TRACE(c.bytes + " from " + Name(from));
      const Walked w = Walk(from, Bytes(c.bytes.begin(), c.bytes.end()));
      EXPECT_EQ(w.header, c.demo);
      EXPECT_EQ(w.headerLine, c.line);
    }
  }
}

// A caller that found the header line itself starts the blocks where it says.
TEST(BlockReaderTest, StartsTheBlocksWhereTheCallerSays) {
  // The header "12\r\n" is four bytes, so ReadHeader is skipped and the blocks start at 4. The
  // first block ends at 4 + 16 + 3 = 23, the second at 23 + 16 + 1 = 40.
  const Bytes bytes = TinyDemo("12\r\n").AddNoopBlock(3).AddNoopBlock(1).DemoBytes();
  codec::MemoryStream stream(bytes);
  demo::BlockReader reader(stream, demo::kHoldNoBlock);
  reader.StartBlocksAt(4);
  demo::BlockRecord b;
  ASSERT_EQ(reader.Next(&b), demo::ReadStatus::kBlock);
  EXPECT_EQ(b.offset, 4);
  EXPECT_EQ(b.End(), 23);
  EXPECT_FALSE(b.held);
  ASSERT_EQ(reader.Next(&b), demo::ReadStatus::kBlock);
  EXPECT_EQ(b.End(), 40);
  EXPECT_EQ(reader.Next(&b), demo::ReadStatus::kEnd);
}

// AngleBits gives the raw 32-bit patterns of the head's three floats; 0x3F800000, 0xC0000000 and
// 0x3F000000 are the IEEE 754 single-precision encodings of 1.0, -2.0 and 0.5.
TEST(BlockReaderTest, ReadsTheAngleBitsOfTheHead) {
  const Bytes bytes = TinyDemo().AddBlock({1.0f, -2.0f, 0.5f}, {Nop()}).DemoBytes();
  demo::BlockReader reader{std::span<const uint8_t>(bytes)};
  std::string header;
  ASSERT_TRUE(reader.ReadHeader(&header));
  demo::BlockRecord b;
  ASSERT_EQ(reader.Next(&b), demo::ReadStatus::kBlock);
  EXPECT_EQ(b.AngleBits(0), 0x3F800000u);
  EXPECT_EQ(b.AngleBits(1), 0xC0000000u);
  EXPECT_EQ(b.AngleBits(2), 0x3F000000u);
}

// A descriptor is read from where it stands, offsets counted from there (a
// second reader of the same file starts at a block in its middle).
TEST(BlockReaderTest, AFileIsReadFromWhereItStands) {
  const Bytes demo = TinyDemo().AddNoopBlock(4).AddNoopBlock(2).DemoBytes();
  ScratchDir dir;
  const std::string path = dir.File("later.dem");
  // Five filler bytes come before the demo, and the descriptor is moved past them before the
  // reader is built. The expected offsets and Size() are therefore those of the demo alone, not of
  // the whole file.
  WriteFileBytes(path, Cat({Bytes(5, 0xEE), demo}));
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
  demo::BlockReader reader(fd);
  Walked w;
  WalkWith(reader, w);
  ::close(fd);
  ExpectWalk(w, demo, {4, 2}, demo::kMaxHeldBlock, true);
  EXPECT_EQ(reader.Size(), static_cast<int64_t>(demo.size()));
}

// Reading from a directory descriptor fails with EISDIR. ReadHeader must then return false, and
// Error() must give that errno.
TEST(BlockReaderTest, AFailedReadIsAReadError) {
  const int fd = ::open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  demo::BlockReader reader(fd);
  std::string header;
  EXPECT_FALSE(reader.ReadHeader(&header));
  EXPECT_EQ(reader.Error(), EISDIR);
  ::close(fd);
}

}  // namespace
}  // namespace kel::test
