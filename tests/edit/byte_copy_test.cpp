/*
 * Checks CopyRange(in, from, to, out), which copies the input's bytes [from, to) to the output at
 * its current position. Each case writes "-1\n" before the copy and "!" after it. The expected
 * bytes only match if the copy starts where the output stood and leaves the position just past
 * what it wrote. The same stretches go once into a regular file and once into a pipe drained by a
 * reader thread. A short input yields EIO after the bytes that exist.
 */
#include "edit/byte_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "../demo/scratch_files.h"

namespace kel::edit {
namespace {

using Bytes = std::vector<uint8_t>;

// Distinct-looking bytes, so a stretch copied from the wrong offset shows up as a mismatch. The k
// / 251 term keeps the values from repeating every 256 bytes.
Bytes Pattern(size_t n) {
  Bytes bytes(n);
  for (size_t k = 0; k < n; ++k) bytes[k] = static_cast<uint8_t>(k * 13 + k / 251);
  return bytes;
}

// Every stretch lands at the output's position, which moves on past it,
// whether the kernel moves it (file to file) or reads and writes do (a pipe).
TEST(ByteCopyTest, CopiesStretchesToFilesAndPipes) {
  test::ScratchDir dir;
  const std::string inPath = dir.File("in.dem");
  const Bytes source = Pattern(3 << 20);
  test::WriteFileBytes(inPath, source);
  struct Case {
    int64_t from, to;
  };
  // The cases are the whole 3 MiB file, a single byte, an unaligned start running past 2 MiB, an
  // empty stretch (from == to) and the last five bytes.
  const Case kCases[] = {{0, 3 << 20}, {1, 2}, {4097, 2 << 20}, {12345, 12345}, {(3 << 20) - 5, 3 << 20}};
  const int in = ::open(inPath.c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to));
    Bytes expected = {'-', '1', '\n'};
    // Expected output: the "-1\n" prefix, source[from, to), then the "!" suffix.
    expected.insert(expected.end(), source.begin() + c.from, source.begin() + c.to);
    expected.push_back('!');

    const std::string outPath = dir.File("out.dem");
    // O_TRUNC because every case reuses out.dem.
    const int out = ::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::write(out, "-1\n", 3), 3);
    EXPECT_EQ(CopyRange(in, c.from, c.to, out), 0);
    ASSERT_EQ(::write(out, "!", 1), 1);
    ::close(out);
    EXPECT_EQ(test::ReadFileBytes(outPath), expected);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    Bytes received;
    // The pipe is read on another thread while CopyRange writes. Megabyte stretches exceed what a
    // pipe buffers, so writing with no reader would block forever.
    std::thread reader([&] {
      uint8_t chunk[65536];
      for (;;) {
        const ssize_t got = ::read(pipeFds[0], chunk, sizeof chunk);
        // read returns 0 only once the write end is closed, which ends the loop.
        if (got <= 0) break;
        received.insert(received.end(), chunk, chunk + got);
      }
    });
    ASSERT_EQ(::write(pipeFds[1], "-1\n", 3), 3);
    EXPECT_EQ(CopyRange(in, c.from, c.to, pipeFds[1]), 0);
    ASSERT_EQ(::write(pipeFds[1], "!", 1), 1);
    ::close(pipeFds[1]);
    reader.join();
    ::close(pipeFds[0]);
    EXPECT_EQ(received, expected);
  }
  ::close(in);
}

// An input that ends before the stretch does is a failure, after the bytes
// it holds.
TEST(ByteCopyTest, AShortInputIsAnError) {
  test::ScratchDir dir;
  const std::string inPath = dir.File("in.dem");
  const Bytes source = Pattern(200000);
  test::WriteFileBytes(inPath, source);
  const int in = ::open(inPath.c_str(), O_RDONLY);
  const std::string outPath = dir.File("out.dem");
  const int out = ::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  // The stretch runs to 300000 but the file holds 200000 bytes.
  EXPECT_EQ(CopyRange(in, 100000, 300000, out), EIO);
  ::close(out);
  ::close(in);
  // The 100000 bytes that did exist were still written before the failure.
  EXPECT_EQ(test::ReadFileBytes(outPath), Bytes(source.begin() + 100000, source.end()));
}

}  // namespace
}  // namespace kel::edit
