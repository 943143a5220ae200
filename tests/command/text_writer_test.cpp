// The text writer's buffer boundaries and failures, and the six-decimal
// formatting that the message listing and Print share.
#include "command/text_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "command/output_file.h"
#include "command/print.h"

namespace kel::command {
namespace {

std::string Fixed(double v) {
  char buf[kMaxFixedText];
  return std::string(buf, AppendFixed6(buf, v));
}

std::string Reference(double v) {
  char buf[kMaxFixedText];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6).ptr);
}

// Written in turn, or on a thread of the writer's own.
constexpr bool kOnThread[] = {false, true};

TEST(TextWriterTest, LinesCrossingTheBufferEndArriveWhole) {
  for (const bool onThread : kOnThread) {
    SCOPED_TRACE(onThread ? "on a thread" : "in turn");
    std::ostringstream out;
    std::string want;
    {
      TextWriter text(out, 16);
      if (onThread) text.WriteOnThread();
      for (int k = 0; k < 200; ++k) {
        const std::string line = "line " + std::to_string(k) + std::string(static_cast<size_t>(k % 23), 'x') + "\n";
        if (k % 3 == 0) {
          text.Append(line);
        } else {  // through Reserve, as the formatters write
          char* p = text.Reserve(line.size());
          line.copy(p, line.size());
          text.Commit(p + line.size());
        }
        want += line;
      }
      const std::string longer(100, 'y');  // more than the whole buffer
      text.Append(longer);
      want += longer;
      EXPECT_TRUE(text.Flush());
      // Written on after a flush, and left unflushed: what was flushed is out.
      text.Append("more");
      EXPECT_TRUE(text.Flush());
      want += "more";
      text.Append("dropped");
    }
    EXPECT_EQ(out.str(), want);
  }
}

TEST(TextWriterTest, AFailedWriteIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const bool onThread : kOnThread)
    for (const size_t streamBuffer : {size_t{64}, size_t{1} << 20}) {  // pieces written straight through, and copied
      const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      FdBuf buf(fd, streamBuffer);
      std::ostream out(&buf);
      TextWriter text(out, 64);
      if (onThread) text.WriteOnThread();
      text.Append(std::string(50, 'a'));
      text.Append(std::string(50, 'b'));  // crosses the writer's end: the first piece goes out and fails
      EXPECT_FALSE(text.Flush() && buf.FlushAll());
      EXPECT_EQ(buf.Error(), ENOSPC);
      ::close(fd);
    }
}

TEST(TextWriterTest, FixedDecimalsEqualToCharsForEveryValueClass) {
  const double special[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.5,
                            0.0078125,  // a tie at the seventh decimal: to even (0.007812)
                            0.0234375,  // a tie rounding up to even (0.023438)
                            -0.0078125,
                            1e-7,
                            -1e-7,
                            0.0000005,
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            8796093022208.0,  // 2^43: past the integer path
                            999999999999.0f,
                            1e12,
                            4095.875,
                            -4096.0,
                            358.59375,
                            0.1,  // a double no float holds
                            1.0 / 3.0,
                            1e300,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::nan(""),
                            -std::nan("")};
  for (const double v : special) EXPECT_EQ(Fixed(v), Reference(v)) << v;
  // Every float exponent, with significands at their ends and at random.
  std::mt19937 random(23);
  for (uint32_t sign = 0; sign < 2; ++sign) {
    for (uint32_t exponent = 0; exponent < 255; ++exponent) {
      for (int k = 0; k < 200; ++k) {
        const uint32_t fraction = k == 0 ? 0 : k == 1 ? 0x7FFFFF : k == 2 ? 1 : random() & 0x7FFFFF;
        const float f = std::bit_cast<float>(sign << 31 | exponent << 23 | fraction);
        ASSERT_EQ(Fixed(f), Reference(f)) << std::hexfloat << f;
      }
    }
  }
  // Ties at the seventh decimal: odd multiples of 2^-7 .. 2^-20 near whole
  // millionths.
  for (int down = 7; down <= 20; ++down)
    for (int k = 1; k < 4000; k += 2) {
      const float f = std::ldexp(static_cast<float>(k), -down);
      ASSERT_EQ(Fixed(f), Reference(f)) << std::hexfloat << f;
    }
  // And printf's "%f", which the listings have always matched.
  for (const double v : {0.0078125, -0.0, static_cast<double>(123.456f), 4095.875, 1e-7}) {
    char libc[64];
    std::snprintf(libc, sizeof libc, "%f", v);
    EXPECT_EQ(Fixed(v), libc) << v;
  }
}

TEST(TextWriterTest, PrintTextEqualsPrint) {
  const double floats[] = {0.0, -0.0, 12.125, -4096.0, 0.0078125, 1.0 / 3.0, 1e300};
  const int ints[] = {0, -1, 7, 127, -128, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  for (const double f : floats)
    for (const int i : ints) {
      std::ostringstream printed, built;
      Print(printed, "0x%02X -> %d, %f;\n", static_cast<unsigned>(i) & 0xFFu, i, f);
      PrintText(built)
          .Text("0x")
          .Hex02(static_cast<unsigned>(i) & 0xFFu)
          .Text(" -> ")
          .Int(i)
          .Text(", ")
          .Fixed(f)
          .Text(";\n");
      EXPECT_EQ(built.str(), printed.str());
    }
  // A text longer than the stack buffer, and many numbers that cross its end.
  std::ostringstream printed, built;
  const std::string longer(5000, 'z');
  Print(printed, "%s", longer.c_str());
  {
    PrintText text(built);
    text.Text(longer);
    for (int k = 0; k < 500; ++k) {
      Print(printed, "%f %d ", k * 0.375, k);
      text.Fixed(k * 0.375).Text(" ").Int(k).Text(" ");
    }
  }  // handed on as it goes out of scope
  EXPECT_EQ(built.str(), printed.str());
}

}  // namespace
}  // namespace kel::command
