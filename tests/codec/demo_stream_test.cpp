#include "codec/demo_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace kel::codec {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ScratchDir;

constexpr int64_t kWin = static_cast<int64_t>(FileStream::kWindow);

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFileBytes(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return {};
  Bytes bytes(static_cast<size_t>(size));
  std::ifstream f(path, std::ios::binary);
  f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Bytes that differ from their neighbours, so a shifted copy shows.
Bytes Pattern(size_t n, unsigned seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 131 + seed * 17 + (i >> 8)) & 0xFF);
  return b;
}

std::vector<int> GetN(DemoStream& s, int n) {
  std::vector<int> got;
  for (int k = 0; k < n; ++k) got.push_back(s.Get());
  return got;
}

void PutAll(DemoStream& s, const Bytes& bytes) {
  for (const uint8_t b : bytes) s.Put(b);
}

// The same scenarios run over memory and over a file opened for update; the
// result is the vector's content or the file's bytes after Close().
class MemoryKind {
 public:
  DemoStream& Open(const Bytes& initial) {
    stream_ = std::make_unique<MemoryStream>(initial);
    return *stream_;
  }
  Bytes Finish() { return stream_->Bytes(); }

 private:
  std::unique_ptr<MemoryStream> stream_;
};

class FileKind {
 public:
  DemoStream& Open(const Bytes& initial) {
    path_ = dir_.File("stream.bin");
    WriteFileBytes(path_, initial);
    stream_ = std::make_unique<FileStream>();
    EXPECT_TRUE(stream_->Open(path_, OpenMode::kUpdate));
    return *stream_;
  }
  Bytes Finish() {
    EXPECT_TRUE(stream_->Close());
    return ReadFileBytes(path_);
  }

 private:
  ScratchDir dir_;
  std::string path_;
  std::unique_ptr<FileStream> stream_;
};

template <typename Kind>
class StreamTest : public ::testing::Test {
 protected:
  Kind kind;
};

using StreamKinds = ::testing::Types<MemoryKind, FileKind>;
TYPED_TEST_SUITE(StreamTest, StreamKinds);

TYPED_TEST(StreamTest, ReadPastEndGivesMinusOneAndSeekClearsEof) {
  DemoStream& s = this->kind.Open({0x10, 0xFF});
  EXPECT_EQ(GetN(s, 2), (std::vector<int>{0x10, 0xFF}));
  EXPECT_FALSE(s.Eof());
  EXPECT_EQ(s.Get(), -1);
  EXPECT_TRUE(s.Eof());
  EXPECT_EQ(s.Tell(), 2);  // a failed read does not move the position
  EXPECT_EQ(s.Get(), -1);
  s.Seek(1);
  EXPECT_FALSE(s.Eof());
  EXPECT_EQ(s.Get(), 0xFF);
  EXPECT_EQ(this->kind.Finish(), (Bytes{0x10, 0xFF}));
}

TYPED_TEST(StreamTest, EmptyStreamIsAtEndAtOnce) {
  DemoStream& s = this->kind.Open({});
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Get(), -1);
  EXPECT_TRUE(s.Eof());
  EXPECT_EQ(this->kind.Finish(), Bytes{});
}

TYPED_TEST(StreamTest, WritesOverwriteThenGrow) {
  DemoStream& s = this->kind.Open({1, 2, 3});
  s.Seek(1);
  PutAll(s, {7, 8, 9, 10});
  EXPECT_EQ(s.Tell(), 5);
  EXPECT_EQ(s.Size(), 5);
  s.Seek(0);
  EXPECT_EQ(GetN(s, 6), (std::vector<int>{1, 7, 8, 9, 10, -1}));
  EXPECT_EQ(this->kind.Finish(), (Bytes{1, 7, 8, 9, 10}));
}

TYPED_TEST(StreamTest, SeekPastEndThenWriteLeavesZerosBetween) {
  DemoStream& s = this->kind.Open({1, 2});
  s.Seek(6);
  EXPECT_EQ(s.Size(), 2);  // a seek alone does not grow the data
  s.Put(9);
  EXPECT_EQ(s.Size(), 7);
  s.Seek(1);
  EXPECT_EQ(GetN(s, 7), (std::vector<int>{2, 0, 0, 0, 0, 9, -1}));
  EXPECT_EQ(this->kind.Finish(), (Bytes{1, 2, 0, 0, 0, 0, 9}));
}

TYPED_TEST(StreamTest, ReadPastEndAfterSeekLeavesDataAlone) {
  DemoStream& s = this->kind.Open({1, 2});
  s.Seek(40);
  EXPECT_EQ(s.Get(), -1);
  EXPECT_TRUE(s.Eof());
  EXPECT_EQ(s.Tell(), 40);
  EXPECT_EQ(s.Size(), 2);
  Bytes none(4);
  EXPECT_EQ(s.Read(none.data(), none.size()), 0u);
  EXPECT_EQ(s.Size(), 2);
  EXPECT_EQ(this->kind.Finish(), (Bytes{1, 2}));
}

TYPED_TEST(StreamTest, NegativeSeekGoesToStart) {
  DemoStream& s = this->kind.Open({5, 6});
  s.Seek(2);
  s.SeekRelative(-10);
  EXPECT_EQ(s.Tell(), 0);
  EXPECT_EQ(s.Get(), 5);
}

TYPED_TEST(StreamTest, LimitMakesReadsGiveMinusOneAndStillAdvance) {
  DemoStream& s = this->kind.Open({1, 2, 3, 4, 5});
  s.SetLimit(2);
  EXPECT_EQ(GetN(s, 4), (std::vector<int>{1, 2, -1, -1}));
  EXPECT_EQ(s.Tell(), 4);
  EXPECT_FALSE(s.Eof());  // the data goes on; only the limit was reached
  s.ClearLimit();
  EXPECT_EQ(s.Get(), 5);
  s.Seek(2);
  EXPECT_EQ(s.Get(), 3);
  EXPECT_EQ(this->kind.Finish(), (Bytes{1, 2, 3, 4, 5}));
}

TYPED_TEST(StreamTest, LimitPastEndOfDataStillReadsMinusOne) {
  DemoStream& s = this->kind.Open({1, 2});
  s.SetLimit(3);
  EXPECT_EQ(GetN(s, 3), (std::vector<int>{1, 2, -1}));
  EXPECT_TRUE(s.Eof());
  EXPECT_EQ(s.Tell(), 2);
  s.Seek(3);
  EXPECT_EQ(s.Get(), -1);  // at the limit: the position moves on
  EXPECT_EQ(s.Tell(), 4);
}

TYPED_TEST(StreamTest, WritesAtOrPastLimitAreDroppedAndAdvance) {
  DemoStream& s = this->kind.Open({1, 2, 3, 4, 5, 6});
  s.SetLimit(4);
  s.Seek(2);
  PutAll(s, {0xA1, 0xA2, 0xA3, 0xA4});
  EXPECT_EQ(s.Tell(), 6);
  s.Put(0xA5);  // past the end of the data as well: nothing grows
  EXPECT_EQ(s.Tell(), 7);
  s.ClearLimit();
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(this->kind.Finish(), (Bytes{1, 2, 0xA1, 0xA2, 5, 6}));
}

// Reads past a limit can carry the position beyond the end of the data
// inside a window that still holds bytes of an earlier one; a write there
// must leave zeros between, as after a seek past the end.
TYPED_TEST(StreamTest, WriteAfterReadsPastLimitBeyondEndLeavesZeros) {
  const Bytes data = Pattern(static_cast<size_t>(kWin + 10), 4);
  DemoStream& s = this->kind.Open(data);
  EXPECT_EQ(s.Get(), data[0]);  // a full window first
  s.Seek(kWin + 5);
  EXPECT_EQ(s.Get(), data[static_cast<size_t>(kWin + 5)]);
  s.SetLimit(kWin + 6);
  EXPECT_EQ(GetN(s, 10), std::vector<int>(10, -1));
  s.ClearLimit();
  s.Put(0xAA);
  EXPECT_EQ(s.Tell(), kWin + 17);
  s.Seek(kWin + 8);
  EXPECT_EQ(GetN(s, 10), (std::vector<int>{data[static_cast<size_t>(kWin + 8)], data[static_cast<size_t>(kWin + 9)], 0,
                                           0, 0, 0, 0, 0, 0xAA, -1}));
  Bytes expected = data;
  expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0xAA});
  EXPECT_EQ(this->kind.Finish(), expected);
}

TYPED_TEST(StreamTest, LimitAtZeroBlocksEverything) {
  DemoStream& s = this->kind.Open({1, 2});
  s.SetLimit(0);
  EXPECT_EQ(s.Get(), -1);
  s.Put(9);
  EXPECT_EQ(s.Tell(), 2);
  EXPECT_EQ(s.Limit(), 0);
  s.ClearLimit();
  EXPECT_EQ(s.Limit(), DemoStream::kNoLimit);
  EXPECT_EQ(this->kind.Finish(), (Bytes{1, 2}));
}

// The edit pattern of the removal passes: read a message, seek back over
// it, write the same number of bytes, seek on and go on reading.
TYPED_TEST(StreamTest, InPlaceEditReadsAndWritesTheRightBytes) {
  Bytes data = Pattern(40);
  DemoStream& s = this->kind.Open(data);
  s.Seek(10);
  s.SetLimit(30);
  const std::vector<int> message = GetN(s, 5);
  s.SeekRelative(-5);
  PutAll(s, {1, 1, 1, 1, 1});
  EXPECT_EQ(s.Tell(), 15);
  EXPECT_EQ(s.Get(), data[15]);  // reading on right after the write
  s.Seek(12);
  EXPECT_EQ(GetN(s, 3), (std::vector<int>{1, 1, 1}));
  s.Seek(28);
  PutAll(s, {0xEE, 0xEE, 0xEE});  // the last byte would leave the range
  s.ClearLimit();
  for (int k = 0; k < 5; ++k) EXPECT_EQ(message[static_cast<size_t>(k)], data[static_cast<size_t>(10 + k)]);
  std::fill(data.begin() + 10, data.begin() + 15, 1);
  data[28] = data[29] = 0xEE;
  s.Seek(0);
  std::vector<int> all = GetN(s, 40);
  EXPECT_EQ(Bytes(all.begin(), all.end()), data);
  EXPECT_EQ(this->kind.Finish(), data);
}

// The same edit pattern straddling the window boundary of file streams.
TYPED_TEST(StreamTest, InPlaceEditAcrossWindowBoundary) {
  Bytes data = Pattern(static_cast<size_t>(2 * kWin + 100));
  DemoStream& s = this->kind.Open(data);
  for (const int64_t at : {kWin - 3, 2 * kWin - 1, int64_t{0}, kWin}) {
    s.Seek(at);
    const std::vector<int> old = GetN(s, 6);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(old[static_cast<size_t>(k)], data[static_cast<size_t>(at + k)]);
    s.SeekRelative(-6);
    for (int k = 0; k < 6; ++k) {
      const uint8_t b = static_cast<uint8_t>(0xC0 + k);
      s.Put(b);
      data[static_cast<size_t>(at + k)] = b;
    }
    EXPECT_EQ(s.Get(), data[static_cast<size_t>(at + 6)]);
  }
  s.Seek(0);
  Bytes back(data.size() + 5);
  EXPECT_EQ(s.Read(back.data(), back.size()), data.size());
  back.resize(data.size());
  EXPECT_EQ(back, data);
  EXPECT_EQ(this->kind.Finish(), data);
}

TYPED_TEST(StreamTest, BulkReadAndWrite) {
  DemoStream& s = this->kind.Open(Pattern(10));
  const Bytes big = Pattern(static_cast<size_t>(kWin + kWin / 2), 3);
  s.Seek(4);
  s.Write(big.data(), big.size());
  EXPECT_EQ(s.Tell(), 4 + static_cast<int64_t>(big.size()));
  EXPECT_EQ(s.Size(), 4 + static_cast<int64_t>(big.size()));
  s.Seek(0);
  Bytes got(8);
  EXPECT_EQ(s.Read(got.data(), got.size()), 8u);
  Bytes expected = Pattern(4);
  expected.insert(expected.end(), big.begin(), big.end());
  EXPECT_EQ(got, Bytes(expected.begin(), expected.begin() + 8));
  // A read that meets the end returns what there was and marks the end.
  s.Seek(static_cast<int64_t>(expected.size()) - 3);
  Bytes tail(10, 0x55);
  EXPECT_EQ(s.Read(tail.data(), tail.size()), 3u);
  EXPECT_TRUE(s.Eof());
  EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 3, expected.end() - 3));
  // A bulk write past the end leaves zeros between.
  s.Seek(static_cast<int64_t>(expected.size()) + 2);
  const Bytes two{0xAB, 0xCD};
  s.Write(two.data(), two.size());
  expected.insert(expected.end(), {0, 0, 0xAB, 0xCD});
  EXPECT_EQ(this->kind.Finish(), expected);
}

// ---- File streams ----

class FileStreamTest : public ::testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(FileStreamTest, OpenModes) {
  const std::string missing = dir.File("missing.bin");
  FileStream s;
  EXPECT_FALSE(s.Open(missing, OpenMode::kRead));
  EXPECT_FALSE(s.Open(missing, OpenMode::kUpdate));
  EXPECT_FALSE(s.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(missing));

  const std::string old = dir.File("old.bin");
  WriteFileBytes(old, {1, 2, 3});
  ASSERT_TRUE(s.Open(old, OpenMode::kRead));
  EXPECT_EQ(s.Name(), old);
  EXPECT_EQ(GetN(s, 4), (std::vector<int>{1, 2, 3, -1}));
  EXPECT_TRUE(s.Close());

  ASSERT_TRUE(s.Open(old, OpenMode::kTruncate));
  EXPECT_EQ(s.Size(), 0);
  PutAll(s, {9});
  s.Seek(0);
  EXPECT_EQ(s.Get(), 9);  // written bytes read back
  EXPECT_TRUE(s.Close());
  EXPECT_EQ(ReadFileBytes(old), Bytes{9});
}

TEST_F(FileStreamTest, WriteToReadOnlyFileFails) {
  const std::string path = dir.File("ro.bin");
  WriteFileBytes(path, {1, 2});
  FileStream s;
  ASSERT_TRUE(s.Open(path, OpenMode::kRead));
  s.Put(7);
  EXPECT_FALSE(s.Close());
  EXPECT_TRUE(s.Failed());
  EXPECT_EQ(ReadFileBytes(path), (Bytes{1, 2}));
}

TEST_F(FileStreamTest, NewDemoModeCreatesMissingFile) {
  const std::string path = dir.File("new.dem");
  FileStream s;
  ASSERT_TRUE(s.Open(path, OpenMode::kNewDemo));
  EXPECT_EQ(s.Tell(), 0);
  PutAll(s, {0x2D, 0x31, 0x0A});
  EXPECT_TRUE(s.Close());
  EXPECT_EQ(ReadFileBytes(path), (Bytes{0x2D, 0x31, 0x0A}));
}

// The new-demo mode keeps what is there, starts at its end, and lets a seek
// back move the write position (a forced append would put these at the end).
TEST_F(FileStreamTest, NewDemoModeKeepsContentAndHonoursSeeks) {
  const std::string path = dir.File("old.dem");
  const Bytes old = Pattern(static_cast<size_t>(kWin + 7));
  WriteFileBytes(path, old);
  FileStream s;
  ASSERT_TRUE(s.Open(path, OpenMode::kNewDemo));
  EXPECT_EQ(s.Tell(), static_cast<int64_t>(old.size()));
  PutAll(s, {1, 2, 3, 4, 5, 6});
  s.SeekRelative(-6);
  PutAll(s, {0xAA, 0xBB});
  s.SeekRelative(4);
  PutAll(s, {7});
  s.Seek(2);  // inside the old content too
  PutAll(s, {0xCC});
  EXPECT_TRUE(s.Close());
  Bytes expected = old;
  expected[2] = 0xCC;
  expected.insert(expected.end(), {0xAA, 0xBB, 3, 4, 5, 6, 7});
  EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(FileStreamTest, ReadsAWholeFileLargerThanTheWindow) {
  const std::string path = dir.File("big.bin");
  const Bytes data = Pattern(static_cast<size_t>(3 * kWin + 12345));
  WriteFileBytes(path, data);
  FileStream s;
  ASSERT_TRUE(s.Open(path, OpenMode::kRead));
  EXPECT_EQ(s.Size(), static_cast<int64_t>(data.size()));
  for (size_t i = 0; i < data.size(); ++i) {
    const int c = s.Get();
    if (c != data[i]) {
      ADD_FAILURE() << "at " << i << ": " << c << " != " << int{data[i]};
      break;
    }
  }
  EXPECT_EQ(s.Get(), -1);
  EXPECT_TRUE(s.Eof());
  // Backwards by more than a window, and then across a boundary.
  s.Seek(kWin + 1);
  EXPECT_EQ(s.Get(), data[static_cast<size_t>(kWin + 1)]);
  s.Seek(2 * kWin - 2);
  EXPECT_EQ(GetN(s, 4),
            (std::vector<int>{data[static_cast<size_t>(2 * kWin - 2)], data[static_cast<size_t>(2 * kWin - 1)],
                              data[static_cast<size_t>(2 * kWin)], data[static_cast<size_t>(2 * kWin + 1)]}));
}

// What the block augmentation does to its output: write a block longer than
// the window, seek back to its start, rewrite the 4-byte length, seek forward
// to its end and go on writing.
TEST_F(FileStreamTest, RewritingALengthMoreThanAWindowBack) {
  const std::string path = dir.File("out.dem");
  const Bytes old = Pattern(1000, 5);
  WriteFileBytes(path, old);
  FileStream s;
  ASSERT_TRUE(s.Open(path, OpenMode::kNewDemo));
  Bytes expected = old;
  for (const size_t blocksize : {size_t{20}, static_cast<size_t>(kWin + 300), static_cast<size_t>(2 * kWin + 1),
                                 static_cast<size_t>(kWin - 2), size_t{17}}) {
    const Bytes block = Pattern(blocksize, static_cast<unsigned>(blocksize));
    PutAll(s, block);
    s.SeekRelative(-static_cast<int64_t>(blocksize));
    PutAll(s, {0x11, 0x22, 0x33, 0x44});
    s.SeekRelative(static_cast<int64_t>(blocksize) - 4);
    EXPECT_EQ(s.Tell(), static_cast<int64_t>(expected.size() + blocksize));
    const size_t at = expected.size();
    expected.insert(expected.end(), block.begin(), block.end());
    std::copy_n(Bytes{0x11, 0x22, 0x33, 0x44}.begin(), 4, expected.begin() + static_cast<std::ptrdiff_t>(at));
  }
  EXPECT_EQ(s.Size(), static_cast<int64_t>(expected.size()));
  EXPECT_TRUE(s.Close());
  EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(FileStreamTest, FlushPutsBufferedBytesOnDisk) {
  const std::string path = dir.File("flush.bin");
  FileStream s;
  ASSERT_TRUE(s.Open(path, OpenMode::kTruncate));
  PutAll(s, {1, 2, 3});
  EXPECT_TRUE(s.Flush());
  EXPECT_EQ(ReadFileBytes(path), (Bytes{1, 2, 3}));
  s.Seek(1);
  s.Put(9);
  EXPECT_TRUE(s.Flush());
  EXPECT_EQ(ReadFileBytes(path), (Bytes{1, 9, 3}));
  EXPECT_TRUE(s.Close());
}

// A stream object opened again starts afresh: no end mark, limit or
// failure carried over from the file it held before.
TEST_F(FileStreamTest, ReopenStartsAfresh) {
  const std::string first = dir.File("a.bin");
  const std::string second = dir.File("b.bin");
  WriteFileBytes(first, {1});
  WriteFileBytes(second, {5, 6, 7});
  FileStream s;
  ASSERT_TRUE(s.Open(first, OpenMode::kRead));
  s.Put(2);  // fails on a read-only file
  EXPECT_EQ(s.Get(), -1);
  s.SetLimit(1);
  EXPECT_FALSE(s.Close());
  ASSERT_TRUE(s.Open(second, OpenMode::kUpdate));
  EXPECT_FALSE(s.Eof());
  EXPECT_FALSE(s.Failed());
  EXPECT_EQ(s.Limit(), DemoStream::kNoLimit);
  EXPECT_EQ(GetN(s, 3), (std::vector<int>{5, 6, 7}));
  s.Put(8);
  EXPECT_TRUE(s.Close());
  EXPECT_EQ(ReadFileBytes(second), (Bytes{5, 6, 7, 8}));
}

// ---- Random operations against a plain vector ----

// What a file does, written as plainly as possible.
struct ModelStream {
  Bytes data;
  int64_t pos = 0;
  int64_t limit = DemoStream::kNoLimit;
  bool eof = false;

  int64_t Size() const { return static_cast<int64_t>(data.size()); }
  void Seek(int64_t offset) {
    eof = false;
    pos = std::max<int64_t>(offset, 0);
  }
  int Get() {
    if (pos >= limit) {
      ++pos;
      return -1;
    }
    if (pos >= Size()) {
      eof = true;
      return -1;
    }
    return data[static_cast<size_t>(pos++)];
  }
  void Store(uint8_t b) {
    if (pos >= Size()) data.resize(static_cast<size_t>(pos) + 1, 0);
    data[static_cast<size_t>(pos++)] = b;
  }
  void Put(uint8_t b) {
    if (pos >= limit) {
      ++pos;
      return;
    }
    Store(b);
  }
  size_t Read(uint8_t* dst, size_t n) {
    size_t got = 0;
    while (got < n && pos < Size()) dst[got++] = data[static_cast<size_t>(pos++)];
    if (got < n) eof = true;
    return got;
  }
  void Write(const uint8_t* src, size_t n) {
    for (size_t k = 0; k < n; ++k) Store(src[k]);
  }
};

// Drives a FileStream and a MemoryStream with the same long random run of
// operations, concentrated around window boundaries, and compares both with
// the model after every step; every so often the file is flushed or closed
// and reopened and its bytes on disk compared too.
TEST_F(FileStreamTest, RandomOperationsMatchAPlainVector) {
  const std::string path = dir.File("random.bin");
  std::mt19937 rng(20240611);
  auto uniform = [&rng](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };

  ModelStream model;
  model.data = Pattern(static_cast<size_t>(2 * kWin + 999), 9);
  WriteFileBytes(path, model.data);
  auto file = std::make_unique<FileStream>();
  ASSERT_TRUE(file->Open(path, OpenMode::kUpdate));
  MemoryStream memory(model.data);
  DemoStream* streams[] = {file.get(), &memory};

  auto pickOffset = [&]() -> int64_t {
    const int64_t size = model.Size();
    switch (uniform(0, 3)) {
      case 0:
        return uniform(0, size);
      case 1:
        return std::max<int64_t>(0, uniform(0, size / kWin + 1) * kWin + uniform(-6, 6));
      case 2:
        return std::max<int64_t>(0, size + uniform(-8, 40));
      default:
        return std::clamp<int64_t>(model.pos + uniform(-2 * kWin, 2 * kWin), 0, size + 20);
    }
  };
  auto bulkSize = [&]() -> size_t {
    return static_cast<size_t>(uniform(0, 9) == 0 ? uniform(0, 2 * kWin) : uniform(0, 40));
  };

  int peeked = 0;
  const int kSteps = 6000;
  for (int step = 0; step < kSteps && !HasFailure(); ++step) {
    SCOPED_TRACE(step);
    const int64_t op = uniform(0, 99);
    if (op < 14) {
      const int64_t at = pickOffset();
      model.Seek(at);
      for (DemoStream* s : streams) s->Seek(at);
    } else if (op < 32) {
      const int64_t n = uniform(1, 24);
      for (int64_t k = 0; k < n; ++k) {
        const int want = model.Get();
        for (DemoStream* s : streams) ASSERT_EQ(s->Get(), want) << "read at " << model.pos;
      }
    } else if (op < 40) {
      // A field group read in one go where the window allows, else bytewise.
      const size_t n = static_cast<size_t>(uniform(1, 24));
      std::vector<int> want;
      for (size_t k = 0; k < n; ++k) want.push_back(model.Get());
      for (DemoStream* s : streams) {
        if (const uint8_t* p = s->Peek(n)) {
          ++peeked;
          for (size_t k = 0; k < n; ++k) ASSERT_EQ(int{p[k]}, want[k]) << "peek " << k;
          s->Skip(n);
        } else {
          for (size_t k = 0; k < n; ++k) ASSERT_EQ(s->Get(), want[k]);
        }
      }
    } else if (op < 66) {
      const int64_t n = uniform(1, 24);
      for (int64_t k = 0; k < n; ++k) {
        const uint8_t b = static_cast<uint8_t>(uniform(0, 255));
        model.Put(b);
        for (DemoStream* s : streams) s->Put(b);
      }
    } else if (op < 76) {
      const size_t n = bulkSize();
      Bytes want(n), got(n);
      const size_t wantN = model.Read(want.data(), n);
      for (DemoStream* s : streams) {
        ASSERT_EQ(s->Read(got.data(), n), wantN);
        ASSERT_TRUE(std::equal(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(wantN), got.begin()));
      }
    } else if (op < 84) {
      size_t n = bulkSize();
      if (model.pos + static_cast<int64_t>(n) > 5 * kWin)  // keep the data from growing without end
        n = static_cast<size_t>(std::clamp<int64_t>(5 * kWin - model.pos, 0, 40));
      const Bytes src = Pattern(n, static_cast<unsigned>(step));
      model.Write(src.data(), src.size());
      for (DemoStream* s : streams) s->Write(src.data(), src.size());
    } else if (op < 90) {
      const int64_t limit = std::max<int64_t>(0, model.pos + uniform(-4, 60));
      model.limit = limit;
      for (DemoStream* s : streams) s->SetLimit(limit);
    } else if (op < 95) {
      model.limit = DemoStream::kNoLimit;
      for (DemoStream* s : streams) s->ClearLimit();
    } else if (op < 98) {
      ASSERT_TRUE(file->Flush());
      ASSERT_EQ(ReadFileBytes(path), model.data);
    } else {
      ASSERT_TRUE(file->Close());
      ASSERT_EQ(ReadFileBytes(path), model.data);
      file = std::make_unique<FileStream>();
      ASSERT_TRUE(file->Open(path, OpenMode::kUpdate));
      file->Seek(model.pos);
      file->SetLimit(model.limit);
      memory.Seek(model.pos);  // the file's reopen clears its end mark
      model.eof = false;
      streams[0] = file.get();
    }
    for (DemoStream* s : streams) {
      SCOPED_TRACE(s == &memory ? "memory" : "file");
      SCOPED_TRACE(op);
      ASSERT_EQ(s->Tell(), model.pos);
      ASSERT_EQ(s->Eof(), model.eof);
      ASSERT_EQ(s->Size(), model.Size());
    }
  }
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(ReadFileBytes(path), model.data);
  EXPECT_EQ(memory.Bytes(), model.data);
  EXPECT_GT(peeked, 50);
}

}  // namespace
}  // namespace kel::codec
