/*
 * Checks ParseTime on a table of texts, each paired with the seconds it should yield or with no
 * value where it must be refused, then FormatTime on rounding and negative input. The accepted
 * forms here are seconds, minutes:seconds and hours:minutes:seconds, with a fraction allowed only
 * on the last field.
 */
#include "command/times.h"

#include <gtest/gtest.h>

namespace kel::command {
namespace {

struct TimeCase {
  const char* text;
  std::optional<double> seconds;
};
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
    ASSERT_EQ(got.has_value(), c.seconds.has_value());
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.seconds);
    }
  }
}

TEST(TimesTest, FormatTime) {
  EXPECT_EQ(FormatTime(65.5), "1:05.500");
  EXPECT_EQ(FormatTime(0), "0:00.000");
  // 59.9996 rounds to 60.000 seconds, which carries into the minute instead of printing 0:60.000.
  EXPECT_EQ(FormatTime(59.9996), "1:00.000");
  EXPECT_EQ(FormatTime(-3), "0:00.000");
}

}  // namespace
}  // namespace kel::command
