#include "command/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

namespace kel::command {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct AtoiCase {
  std::string_view text;
  int32_t value;
};

const AtoiCase kAtoi[] = {
    {"", 0},
    {"0", 0},
    {"42", 42},
    {"007", 7},
    {"-3", -3},
    {"+5", 5},
    {"-0", 0},
    {"  7", 7},
    {"\t\n\v\f\r 9", 9},  // every white-space character
    {"12abc", 12},        // digits up to the first other character
    {"1 2", 1},
    {"3-4", 3},
    {"x", 0},
    {"-", 0},
    {"+", 0},
    {"--5", 0},
    {"+-5", 0},
    {"- 5", 0},
    {"x5", 0},
    {"2147483647", kMax},
    {"-2147483648", kMin},
    {"2147483648", kMax},  // saturates instead of overflowing
    {"-2147483649", kMin},
    {"99999999999999999999999999", kMax},
    {"-99999999999999999999999999", kMin},
    {"000000000000000000000000012", 12},
};

TEST(NumberTest, Atoi) {
  for (const AtoiCase& c : kAtoi) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Atoi(c.text), c.value);
  }
}

// The text ends where the view ends, not at a zero byte.
TEST(NumberTest, AtoiReadsOnlyTheView) {
  const char text[] = "123456";
  EXPECT_EQ(Atoi(std::string_view(text, 3)), 123);
  EXPECT_EQ(Atoi(std::string_view("7\0"
                                  "8",
                                  3)),
            7);
}

}  // namespace
}  // namespace kel::command
