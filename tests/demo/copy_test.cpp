#include "demo/copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "codec/field_codec.h"
#include "demo/demo_file.h"
#include "message/synthetic.h"
#include "scratch_files.h"
#include "tiny_demo.h"

namespace kel::demo {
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

// A pipe whose reading end a thread drains as it is written.
class DrainedPipe {
 public:
  DrainedPipe() {
    if (::pipe(fds_) != 0) return;
    reader_ = std::thread([this] {
      uint8_t chunk[65536];
      for (;;) {
        const ssize_t got = ::read(fds_[0], chunk, sizeof chunk);
        if (got <= 0) break;
        received_.insert(received_.end(), chunk, chunk + got);
      }
    });
  }
  DrainedPipe(const DrainedPipe&) = delete;
  DrainedPipe& operator=(const DrainedPipe&) = delete;
  ~DrainedPipe() { Drain(); }

  int WriteEnd() const { return fds_[1]; }
  // Closes the writing end: all that was written.
  const Bytes& Drain() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    if (reader_.joinable()) reader_.join();
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = fds_[1] = -1;
    return received_;
  }

 private:
  int fds_[2] = {-1, -1};
  Bytes received_;
  std::thread reader_;
};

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

TEST(CopyTest, CopyRangesFollowsTheRangeList) {
  const TinyDemo demo = Numbered();
  const std::vector<int32_t> blockOffsets = demo.Offsets();
  for (const RangeListCase& c : kRangeLists) {
    SCOPED_TRACE(c.list);
    codec::MemoryStream in(demo.DemoBytes());
    codec::MemoryStream out;
    CopyRanges(in, out, blockOffsets, ParseRangeList(c.list));
    EXPECT_EQ(out.Bytes(), Blocks(demo, c.blocks));
  }
}

TEST(CopyTest, ParseRangeListEntries) {
  const std::vector<BlockRange> ranges = ParseRangeList("1-2-3/9/4-");
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].first, 1);
  EXPECT_EQ(ranges[0].last, 2);
  EXPECT_EQ(ranges[1].first, 9);
  EXPECT_EQ(ranges[1].last, 9);
  EXPECT_EQ(ranges[2].first, 4);
  EXPECT_EQ(ranges[2].last, 0);
}

// No fixed table: every entry of a long list is kept.
TEST(CopyTest, ParseRangeListHasNoEntryLimit) {
  std::string list;
  for (int k = 0; k < 1000; ++k) list += std::to_string(k) + "-" + std::to_string(k + 1) + "/";
  const std::vector<BlockRange> ranges = ParseRangeList(list);
  ASSERT_EQ(ranges.size(), 1001u);
  EXPECT_EQ(ranges[999].first, 999);
  EXPECT_EQ(ranges[999].last, 1000);
  EXPECT_EQ(ranges[1000].first, 0);  // after the trailing "/"
}

// ---- Blocks and runs ----

TEST(CopyTest, CopyBlockWritesAtTheOutputPosition) {
  const TinyDemo demo = Numbered();
  const std::vector<int32_t> blockOffsets = demo.Offsets();
  codec::MemoryStream in(demo.DemoBytes());
  codec::MemoryStream out(Bytes(10, 0xEE));
  out.Seek(4);
  CopyBlock(in, out, blockOffsets, 6);
  const Bytes block = BlockBytes(demo, 6);
  Bytes expected(4, 0xEE);
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_EQ(out.Bytes(), expected);
  EXPECT_EQ(out.Tell(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(in.Tell(), blockOffsets[7]);
}

TEST(CopyTest, CopyBlockRangeGoesBothWays) {
  const TinyDemo demo = Numbered();
  const std::vector<int32_t> blockOffsets = demo.Offsets();
  struct Case {
    int32_t x, y;
    std::vector<int> blocks;
  };
  for (const Case& c : {Case{0, 3, {0, 1, 2, 3}}, Case{4, 2, {4, 3, 2}}, Case{7, 7, {7}}, Case{9, 10, {9, 10}}}) {
    SCOPED_TRACE(c.x);
    codec::MemoryStream in(demo.DemoBytes());
    codec::MemoryStream out;
    CopyBlockRange(in, out, blockOffsets, c.x, c.y);
    EXPECT_EQ(out.Bytes(), Blocks(demo, c.blocks));
  }
}

// The whole of -c for "0-1" on blocks of 30 and 16 bytes: header line, the
// two blocks unchanged, the disconnect block.
TEST(CopyTest, CopyRecipeBytes) {
  TinyDemo demo;
  demo.AddBlock({10.0f, 20.0f, 30.0f}, {test::PrintMsg("hello there\n")}).AddNoopBlock(0).AddNoopBlock(4);
  ASSERT_EQ(BlockBytes(demo, 0).size(), 30u);
  codec::MemoryStream in(demo.DemoBytes());
  codec::MemoryStream out;
  for (const uint8_t b : kHeaderLine) codec::WriteByte(out, b);
  CopyRanges(in, out, demo.Offsets(), ParseRangeList("0-1"));
  msg::WriteDisconnect(out);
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
      .AddBlock({4, 5, 6}, {Bytes(static_cast<size_t>(codec::FileStream::kWindow) - 16, 0x01)});
  test::ScratchDir dir;
  const std::string inPath = dir.File("in.dem");
  const std::string outPath = dir.File("out.dem");
  test::WriteFileBytes(inPath, demo.DemoBytes());
  const Bytes old(40000, 0x77);
  test::WriteFileBytes(outPath, old);

  codec::FileStream in;
  codec::FileStream out;
  ASSERT_TRUE(in.Open(inPath, codec::OpenMode::kRead));
  ASSERT_TRUE(out.Open(outPath, codec::OpenMode::kNewDemo));
  CopyRanges(in, out, demo.Offsets(), ParseRangeList("3-0/1"));
  ASSERT_TRUE(out.Close());
  Bytes expected = old;
  const Bytes copied = Blocks(demo, {3, 2, 1, 0, 1});
  expected.insert(expected.end(), copied.begin(), copied.end());
  EXPECT_EQ(test::ReadFileBytes(outPath), expected);
}

// A range list copied ahead into a missing output takes the output's name
// only at Finish, with the ending after the ranges; anything unusual leaves
// the output as it was and the copy to the caller.
TEST(RangesAheadTest, NamesTheCopyOnlyWhenFinished) {
  const TinyDemo demo = Numbered();
  test::ScratchDir dir;
  const std::string inPath = dir.File("in.dem");
  test::WriteFileBytes(inPath, demo.DemoBytes());
  const Bytes ending = msg::DisconnectBlock();
  const std::vector<int32_t> offsets = demo.Offsets();

  const std::string outPath = dir.File("out.dem");
  {
    RangesAhead ahead;
    ahead.Start(inPath, outPath, offsets, ParseRangeList("2-4/10-8/0"));
    EXPECT_FALSE(std::filesystem::exists(outPath));  // unnamed until the check has passed
    ASSERT_TRUE(ahead.Finish(ending));
  }
  Bytes expected(std::begin(kHeaderLine), std::end(kHeaderLine));
  const Bytes copied = Blocks(demo, {2, 3, 4, 10, 9, 8, 0});
  expected.insert(expected.end(), copied.begin(), copied.end());
  expected.insert(expected.end(), ending.begin(), ending.end());
  EXPECT_EQ(test::ReadFileBytes(outPath), expected);

  // An output that exists, or appears before Finish, is never replaced.
  const Bytes theirs{1, 2, 3};
  {
    RangesAhead ahead;
    ahead.Start(inPath, outPath, offsets, ParseRangeList("0-1"));
    EXPECT_FALSE(ahead.Finish(ending));
  }
  const std::string later = dir.File("later.dem");
  {
    RangesAhead ahead;
    ahead.Start(inPath, later, offsets, ParseRangeList("0-1"));
    test::WriteFileBytes(later, theirs);
    EXPECT_FALSE(ahead.Finish(ending));
  }
  EXPECT_EQ(test::ReadFileBytes(later), theirs);
  // A range past the table: nothing is made.
  const std::string past = dir.File("past.dem");
  {
    RangesAhead ahead;
    ahead.Start(inPath, past, offsets, ParseRangeList("0-11"));
    EXPECT_FALSE(ahead.Finish(ending));
  }
  EXPECT_FALSE(std::filesystem::exists(past));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);  // no temporary file left
}

// Stretches long enough for the kernel to move them, between files, must give
// the bytes the windows give: with pending bytes in the output's window before
// the stretch, edits of the input still in its window, and an output window
// that held the old bytes where the stretch lands.
TEST(CopyTest, KernelMovedStretchesMatchTheWindowCopy) {
  TinyDemo demo;
  for (int k = 0; k < 40; ++k) demo.AddNoopBlock(k % 3 == 0 ? 30000 : 17);
  const std::vector<int32_t> blockOffsets = demo.Offsets();
  struct Case {
    const char* list;
    int64_t editAt;    // an in-place edit of the input before the copy; -1: none
    int64_t outStart;  // where the output's position starts in its old bytes
  };
  const Case kCases[] = {
      {"0-39", -1, 0},  // everything in one stretch
      {"1-2", -1, 0},   // one short stretch: the windows copy it
      {"3-20/2/39-30", -1, 0},
      {"0-39", 100000, 0},   // the kernel must see the unwritten edit
      {"5-25", -1, 200000},  // runs past the output's loaded window
      {"0-6", -1, 70000},    // ends inside it
      {"5-25/4-1/30-39", 300000, 70000},
  };
  test::ScratchDir dir;
  const std::string inPath = dir.File("in.dem");
  const std::string outPath = dir.File("out.dem");
  const Bytes old(400000, 0x77);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.list);
    Bytes source = demo.DemoBytes();
    if (c.editAt >= 0) source[static_cast<size_t>(c.editAt)] = 0x5A;
    codec::MemoryStream memIn(source);
    codec::MemoryStream memOut(old);
    memOut.Seek(c.outStart);
    memOut.Write(kHeaderLine, sizeof kHeaderLine);
    CopyRanges(memIn, memOut, blockOffsets, ParseRangeList(c.list));
    memOut.Write(kHeaderLine, sizeof kHeaderLine);

    test::WriteFileBytes(inPath, demo.DemoBytes());
    test::WriteFileBytes(outPath, old);
    codec::FileStream in;
    codec::FileStream out;
    ASSERT_TRUE(in.Open(inPath, codec::OpenMode::kUpdate));
    ASSERT_TRUE(out.Open(outPath, codec::OpenMode::kUpdate));
    if (c.editAt >= 0) {
      in.Seek(c.editAt);
      in.Put(0x5A);
    }
    out.Seek(c.outStart);
    out.Get();  // loads the window over the old bytes
    out.Seek(c.outStart);
    out.Write(kHeaderLine, sizeof kHeaderLine);
    CopyRanges(in, out, blockOffsets, ParseRangeList(c.list));
    out.Write(kHeaderLine, sizeof kHeaderLine);
    // What the stream reads back is what the file holds.
    const int64_t end = out.Tell();
    Bytes readBack(static_cast<size_t>(end - c.outStart));
    out.Seek(c.outStart);
    ASSERT_EQ(out.Read(readBack.data(), readBack.size()), readBack.size());
    ASSERT_TRUE(out.Close());
    ASSERT_TRUE(in.Close());
    const Bytes expected = memOut.Bytes();
    EXPECT_EQ(test::ReadFileBytes(outPath), expected);
    EXPECT_TRUE(std::equal(readBack.begin(), readBack.end(), expected.begin() + c.outStart));
  }
}

// Where the kernel cannot move bytes it moves none, and says so.
TEST(CopyTest, MoveBytesInKernelLeavesPipesToTheCaller) {
  test::ScratchDir dir;
  const std::string inPath = dir.File("in.bin");
  Bytes bytes(100000);
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 7);
  test::WriteFileBytes(inPath, bytes);
  const int in = ::open(inPath.c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  EXPECT_EQ(MoveBytesInKernel(in, 0, pipeFds[1], 0, 1000), 0);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);

  // Between files: what it moved is there, at the offset given; the input
  // ending early stops it.
  const std::string outPath = dir.File("out.bin");
  const int out = ::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  const int64_t moved = MoveBytesInKernel(in, 1000, out, 5, 200000);
  ::close(out);
  ::close(in);
  Bytes expected(5, 0);
  expected.insert(expected.end(), bytes.begin() + 1000 + 0, bytes.begin() + 1000 + moved);
  EXPECT_LE(moved, 99000);
  EXPECT_EQ(test::ReadFileBytes(outPath), moved > 0 ? expected : Bytes{});
}

}  // namespace
}  // namespace kel::demo

namespace kel::demo {
namespace {

Bytes Pattern(size_t n) {
  Bytes bytes(n);
  for (size_t k = 0; k < n; ++k) bytes[k] = static_cast<uint8_t>(k * 7 + k / 509);
  return bytes;
}

// Copies given in turn land one after another at the output's position,
// whether the kernel moves them (file to file) or reads and writes do (a
// pipe); placements ahead land where they were sent, beyond what is written,
// and only where the kernel moves them.
TEST(BackgroundCopyTest, CopiesInOrderAndPlacesAhead) {
  test::ScratchDir dir;
  const std::string inPath = dir.File("in.dem");
  const Bytes source = Pattern(5 << 20);
  test::WriteFileBytes(inPath, source);
  const int in = ::open(inPath.c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  const int64_t cuts[] = {0, 7, 1 << 20, 3 << 20, 3 << 20, 5 << 20};

  const std::string outPath = dir.File("out.dem");
  const int out = ::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  {
    BackgroundCopy copy(in, out);
    // The last MiB is placed ahead, at the offset the copies will reach.
    copy.Place(4 << 20, 9 << 19, 4 << 20);
    copy.Place(9 << 19, 5 << 20, 9 << 19);
    for (size_t k = 0; k + 2 < std::size(cuts); ++k) copy.Copy(cuts[k], cuts[k + 1]);
    EXPECT_EQ(copy.Wait(), 0);
    EXPECT_EQ(copy.Placed(), 1 << 20);
    EXPECT_EQ(::lseek(out, 0, SEEK_CUR), 3 << 20);
    copy.Copy(3 << 20, 4 << 20);
    EXPECT_EQ(copy.Wait(), 0);
  }
  ::close(out);
  EXPECT_EQ(test::ReadFileBytes(outPath), source);

  DrainedPipe pipe;
  ASSERT_GE(pipe.WriteEnd(), 0);
  {
    BackgroundCopy copy(in, pipe.WriteEnd());
    copy.Place(0, 100, 0);  // the kernel places nothing in a pipe
    for (size_t k = 0; k + 1 < std::size(cuts); ++k) copy.Copy(cuts[k], cuts[k + 1]);
    EXPECT_EQ(copy.Wait(), 0);
    EXPECT_EQ(copy.Placed(), 0);
  }
  EXPECT_EQ(pipe.Drain(), source);

  // A copy past the input's end fails; later copies are not made.
  const int short_ = ::open(outPath.c_str(), O_RDWR | O_TRUNC);
  ASSERT_GE(short_, 0);
  {
    BackgroundCopy copy(in, short_);
    copy.Copy(0, 6 << 20);
    copy.Copy(0, 10);
    EXPECT_EQ(copy.Wait(), EIO);
  }
  EXPECT_EQ(::lseek(short_, 0, SEEK_END), 5 << 20);
  ::close(short_);
  ::close(in);
}

// Every stretch lands at the output's position, which moves on past it,
// whether the kernel moves it (file to file) or reads and writes do (a pipe).
TEST(CopyFileBytesTest, CopiesStretchesToFilesAndPipes) {
  test::ScratchDir dir;
  const std::string inPath = dir.File("in.dem");
  const Bytes source = Pattern(3 << 20);
  test::WriteFileBytes(inPath, source);
  struct Case {
    int64_t from, to;
  };
  const Case kCases[] = {{0, 3 << 20}, {1, 2}, {4097, 2 << 20}, {12345, 12345}, {(3 << 20) - 5, 3 << 20}};
  const int in = ::open(inPath.c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to));
    Bytes expected = {'-', '1', '\n'};
    expected.insert(expected.end(), source.begin() + c.from, source.begin() + c.to);
    expected.push_back('!');

    const std::string outPath = dir.File("out.dem");
    const int out = ::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::write(out, "-1\n", 3), 3);
    EXPECT_EQ(CopyFileBytes(in, c.from, c.to, out), 0);
    ASSERT_EQ(::write(out, "!", 1), 1);
    ::close(out);
    EXPECT_EQ(test::ReadFileBytes(outPath), expected);

    DrainedPipe pipe;
    ASSERT_GE(pipe.WriteEnd(), 0);
    ASSERT_EQ(::write(pipe.WriteEnd(), "-1\n", 3), 3);
    EXPECT_EQ(CopyFileBytes(in, c.from, c.to, pipe.WriteEnd()), 0);
    ASSERT_EQ(::write(pipe.WriteEnd(), "!", 1), 1);
    EXPECT_EQ(pipe.Drain(), expected);
  }
  ::close(in);
}

// An input that ends before the stretch does is a failure, after the bytes
// it holds.
TEST(CopyFileBytesTest, AShortInputIsAnError) {
  test::ScratchDir dir;
  const std::string inPath = dir.File("in.dem");
  const Bytes source = Pattern(200000);
  test::WriteFileBytes(inPath, source);
  const int in = ::open(inPath.c_str(), O_RDONLY);
  const std::string outPath = dir.File("out.dem");
  const int out = ::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  EXPECT_EQ(CopyFileBytes(in, 100000, 300000, out), EIO);
  ::close(out);
  ::close(in);
  EXPECT_EQ(test::ReadFileBytes(outPath), Bytes(source.begin() + 100000, source.end()));
}

}  // namespace
}  // namespace kel::demo
