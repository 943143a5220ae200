/*
 * Checks the clock text parser and formatter in demo/times.h against tables of cases. ParseTime
 * turns text into seconds or nullopt, and FormatTime renders seconds in three clock styles. The
 * style table traces how rounding carries into the minutes and hours, and how negative, NaN and
 * infinite inputs come out.
 */
#include "demo/times.h"

#include <gtest/gtest.h>

#include <limits>

namespace kel::demo {
namespace {

// One parse case; an empty `seconds` means the text must be refused.
struct TimeCase {
  const char* text;
  std::optional<double> seconds;
};
// Plain seconds, m:ss and h:mm:ss parse, with a fraction only in the last field and one-digit
// seconds allowed ("1:5" is 65 s). Minutes may pass 59 when there is no hours field ("90:00" is
// 5400 s). Refused: empty, negative, seconds of 60 or more, empty fields, exponents, four fields
// and "end".
const TimeCase kTimes[] = {
    {"65", 65.0},
    {"65.5", 65.5},
    {"0", 0.0},
    {"1:05", 65.0},
    {"1:05.5", 65.5},
    {"0:00.25", 0.25},
    {"1:5", 65.0},
    {"1:02:03", 3723.0},
    {"90:00", 5400.0},
    {".5", 0.5},
    {"", std::nullopt},
    {"-1", std::nullopt},
    {"1:60", std::nullopt},
    {"1:", std::nullopt},
    {":30", std::nullopt},
    {"1.5:00", std::nullopt},
    {"abc", std::nullopt},
    {"1e3", std::nullopt},
    {"1:2:3:4", std::nullopt},
    {"1..2", std::nullopt},
    {".", std::nullopt},
    {"end", std::nullopt},
};

TEST(TimesTest, ParseTime) {
  for (const TimeCase& c : kTimes) {
    SCOPED_TRACE(c.text);
    const std::optional<double> got = ParseTime(c.text);
    // ASSERT rather than EXPECT, so a mismatch stops before `*c.seconds` is read from an empty
    // optional.
    ASSERT_EQ(got.has_value(), c.seconds.has_value());
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.seconds);
    }
  }
}

TEST(TimesTest, FormatTime) {
  EXPECT_EQ(FormatTime(65.5), "1:05.500");
  EXPECT_EQ(FormatTime(0), "0:00.000");
  // 59.9996 rounds to 60.000 at milliseconds, and the 60 seconds carry into the minutes.
  EXPECT_EQ(FormatTime(59.9996), "1:00.000");
  // Negative input prints as zero.
  EXPECT_EQ(FormatTime(-3), "0:00.000");
}

// Every style rounds once, at its own unit, so a carry reaches the minutes
// and hours; only kHours splits the hours off.
struct ClockCase {
  // Input seconds, then the expected text for kMilliseconds, kSeconds and kHours in that order.
  double seconds;
  const char* millis;
  const char* whole;
  const char* hours;
};
// Example: 3599.5 keeps its half second in milliseconds, rounds up to 3600 s as whole seconds
// ("60:00"), and kHours turns that into "1:00:00". 363723.0625 shows .063 and 6062 minutes without
// hours; -0.0, NaN and -infinity all print as zero.
constexpr ClockCase kClocks[] = {
    {0, "0:00.000", "0:00", "0:00"},
    {65.5, "1:05.500", "1:06", "1:06"},
    {59.4996, "0:59.500", "0:59", "0:59"},
    {3599.5, "59:59.500", "60:00", "1:00:00"},
    {4500.25, "75:00.250", "75:00", "1:15:00"},
    {363723.0625, "6062:03.063", "6062:03", "101:02:03"},
    {-0.0, "0:00.000", "0:00", "0:00"},
    {std::numeric_limits<double>::quiet_NaN(), "0:00.000", "0:00", "0:00"},
    {-std::numeric_limits<double>::infinity(), "0:00.000", "0:00", "0:00"},
    {std::numeric_limits<double>::infinity(), "16666666666666:40.000", "16666666666666:40", "277777777777:46:40"},
};
TEST(TimesTest, FormatTimeStyles) {
  for (const ClockCase& c : kClocks) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(FormatTime(c.seconds, ClockStyle::kMilliseconds), c.millis);
    EXPECT_EQ(FormatTime(c.seconds, ClockStyle::kSeconds), c.whole);
    EXPECT_EQ(FormatTime(c.seconds, ClockStyle::kHours), c.hours);
  }
}

}  // namespace
}  // namespace kel::demo
