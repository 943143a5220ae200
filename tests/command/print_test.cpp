// Print formats like the C library for every conversion the program uses.
#include "command/print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

namespace kel::command {
namespace {

// Reference output: snprintf into 512 bytes, which holds the widest value tested, 1e300, whose %f
// form is 301 digits, a point and six decimals.
std::string Libc(const char* fmt, double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

TEST(PrintTest, FloatsMatchTheCLibrary) {
  // Signed zeros, floats widened to double, values either side of the sixth decimal's rounding
  // point, magnitudes from the smallest denormal to 1e300, infinities and NaN, so every class of
  // double is compared with the C library.
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -2.5,
                           0.1f,
                           1.0 / 3.0,
                           0.3137255f,
                           0.0000005,
                           0.0000015,
                           0.0000025,
                           -0.0000004,
                           2.5e-7,
                           358.59375,
                           4095.875,
                           -4096.0,
                           123456789.0f,
                           3.4e38f,
                           1e300,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::nan(""),
                           5e-324,
                           0.1234565,
                           0.1234575};
  for (const double v : values) {
    SCOPED_TRACE(v);
    std::ostringstream out;
    // The text around the number checks that the literal parts of the format come out unchanged on
    // both sides of it.
    Print(out, "x=%f;", v);
    EXPECT_EQ(out.str(), "x=" + Libc("%f", v) + ";");
  }
}

TEST(PrintTest, IntegersStringsAndHex) {
  struct Case {
    std::string got, want;
  };
  // Forwards any argument list to Print and returns the text it wrote, so each case below is a
  // single expression.
  const auto fmt = [](auto... args) {
    std::ostringstream out;
    Print(out, args...);
    return out.str();
  };
  // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int, so
  // negating it would give a wider type than %d reads.
  const Case cases[] = {
      {fmt("Block %d\r", 7), "Block 7\r"},
      {fmt("%d %i", -2147483647 - 1, 2147483647), "-2147483648 2147483647"},
      {fmt("0x%02X -> ", 0xDF), "0xDF -> "},
      {fmt("0x%02X -> ", 0x8), "0x08 -> "},
      {fmt("'%s'\n", "text"), "'text'\n"},
      {fmt("%s", ""), ""},
      {fmt("100%% %d", 5), "100% 5"},
      {fmt("%5d|%-3d|", 42, 7), "   42|7  |"},  // an unusual flag takes the C library's path
      {fmt("[%05d][%5s][%10f]", -42, "ab", 1.5), "[-0042][   ab][  1.500000]"},  // widths padded as printf does
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(PrintTest, LongStrings) {
  // Five thousand characters, ten times the reference helper's buffer, must still come out whole
  // through %s.
  const std::string s(5000, 'a');
  std::ostringstream out;
  Print(out, "<%s>", s.c_str());
  EXPECT_EQ(out.str(), "<" + s + ">");
}

}  // namespace
}  // namespace kel::command
