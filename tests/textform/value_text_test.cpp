/*
 * Tests the value writers and readers used by the text form. Each Append function writes into a
 * caller's buffer and returns the end pointer. Each Parse function returns a ValueStatus (kOk,
 * kRange or kSyntax) and stores the value only on kOk. Floats, coordinates in several encodings,
 * angles, integers, quoted strings and hex bytes must read back exactly as written, and many
 * ranges are checked exhaustively. Digit output is compared with std::to_chars, and read tables
 * pin how a value between steps is truncated, rounded or wrapped.
 */
#include "textform/value_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kel::textform {
namespace {

// 1100 bytes covers every value written here. The largest is the 255-byte string: each byte takes
// at most four characters as \xHH, plus two quotes, for 1022.
template <class F>
std::string Text(F append) {
  char buffer[1100];
  return std::string(buffer, append(buffer));
}

struct FloatCase {
  uint32_t bits;
  const char* text;
};
// Finite floats print as the shortest decimal that reads back to the same bits, with "e+NN" or
// "e-NN" for large and small magnitudes. A NaN prints its full bit pattern after "nan:", so its
// sign and payload survive.
constexpr FloatCase kFloats[] = {
    {0x00000000, "0"},
    {0x80000000, "-0"},
    {0x3F800000, "1"},
    {0xC0200000, "-2.5"},
    {0x3DCCCCCD, "0.1"},
    {0x42B40000, "90"},
    {0x00000001, "1e-45"},
    {0x80000001, "-1e-45"},
    {0x007FFFFF, "1.1754942e-38"},
    {0x7F7FFFFF, "3.4028235e+38"},
    {0xFF7FFFFF, "-3.4028235e+38"},
    {0x7F800000, "inf"},
    {0xFF800000, "-inf"},
    {0x7FC00000, "nan:0x7fc00000"},
    {0x7FC00001, "nan:0x7fc00001"},
    {0xFF800123, "nan:0xff800123"},
    {0x7F800001, "nan:0x7f800001"},
};

TEST(ValueTextTest, FloatsKeepTheirBitsBothWays) {
  for (const FloatCase& c : kFloats) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text([&](char* p) { return AppendFloat(p, c.bits); }), c.text);
    // The output starts as a non-zero pattern, proving ParseFloat sets all 32 bits, including for
    // +0.
    uint32_t bits = 0x12345678;
    ASSERT_EQ(ParseFloat(c.text, &bits), ValueStatus::kOk);
    EXPECT_EQ(bits, c.bits);
  }
}

TEST(ValueTextTest, FloatsOfEveryExponentReadBack) {
  // Exponent 255 is skipped because it encodes infinities and NaNs, which the table above covers.
  // Four fractions per exponent include the smallest and the largest.
  for (uint32_t exponent = 0; exponent < 255; ++exponent)
    for (const uint32_t fraction : {0u, 1u, 0x2AAAAAu, 0x7FFFFFu})
      for (const uint32_t sign : {0u, 0x80000000u}) {
        const uint32_t bits = sign | exponent << 23 | fraction;
        uint32_t back = 0;
        const std::string text = Text([&](char* p) { return AppendFloat(p, bits); });
        ASSERT_EQ(ParseFloat(text, &back), ValueStatus::kOk) << text;
        EXPECT_EQ(back, bits) << text;
      }
}

struct ReadCase {
  const char* text;
  ValueStatus status;
  uint32_t bits;
};
// A NaN must be written with its bits: plain "nan" and "infinity" are syntax errors. A "nan:"
// pattern that is not a NaN, such as 0x7f800000 (infinity), is out of range. A decimal that rounds
// past the largest float is out of range instead of becoming infinity. The smallest denormal is
// about 1.4e-45, so 7e-46 is below half of it and reads as 0, while 7.1e-46 reads as the denormal
// 1.
constexpr ReadCase kFloatReads[] = {
    {"1.5", ValueStatus::kOk, 0x3FC00000},
    {"-0.0", ValueStatus::kOk, 0x80000000},
    {"1e3", ValueStatus::kOk, 0x447A0000},
    {".5", ValueStatus::kOk, 0x3F000000},
    {"1e39", ValueStatus::kRange, 0},
    {"-1e39", ValueStatus::kRange, 0},
    {"3.4028236e38", ValueStatus::kRange, 0},         // rounds past the largest float
    {"3.40282356e38", ValueStatus::kOk, 0x7F7FFFFF},  // rounds to it
    {"1e-50", ValueStatus::kOk, 0x00000000},          // rounds to zero, keeping the sign
    {"-1e-50", ValueStatus::kOk, 0x80000000},
    {"7e-46", ValueStatus::kOk, 0x00000000},  // under half the least denormal
    {"7.1e-46", ValueStatus::kOk, 0x00000001},
    {"1e-40", ValueStatus::kOk, 0x000116C2},
    {"1e-400", ValueStatus::kOk, 0x00000000},
    {"nan:0x7f800000", ValueStatus::kRange, 0},  // that is inf
    {"nan:0x3f800000", ValueStatus::kRange, 0},
    {"nan", ValueStatus::kSyntax, 0},
    {"infinity", ValueStatus::kSyntax, 0},
    {"+1", ValueStatus::kSyntax, 0},
    {"", ValueStatus::kSyntax, 0},
    {"1.5x", ValueStatus::kSyntax, 0},
    {"-", ValueStatus::kSyntax, 0},
    {"nan:0x", ValueStatus::kSyntax, 0},
};

TEST(ValueTextTest, FloatReadsAndFaults) {
  for (const ReadCase& c : kFloatReads) {
    SCOPED_TRACE(c.text);
    uint32_t bits = 0;
    EXPECT_EQ(ParseFloat(c.text, &bits), c.status);
    if (c.status == ValueStatus::kOk) {
      EXPECT_EQ(bits, c.bits);
    }
  }
}

struct CoordCase {
  int16_t steps;
  const char* text;
};
// A coordinate is a count of eighths in an int16: 84 steps are 84 / 8 = 10.5, and 32767 / 8 =
// 4095.875 and -32768 / 8 = -4096 are the ends.
constexpr CoordCase kCoords[] = {{0, "0"},       {1, "0.125"},        {-1, "-0.125"},    {2, "0.25"},
                                 {-3, "-0.375"}, {4, "0.5"},          {7, "0.875"},      {84, "10.5"},
                                 {-84, "-10.5"}, {32767, "4095.875"}, {-32768, "-4096"}, {-8, "-1"}};

TEST(ValueTextTest, CoordinatesAreExactEighthsBothWays) {
  for (const CoordCase& c : kCoords) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text([&](char* p) { return AppendCoord(p, c.steps); }), c.text);
    int16_t steps = 99;
    ASSERT_EQ(ParseCoord(c.text, &steps), ValueStatus::kOk);
    EXPECT_EQ(steps, c.steps);
  }
  // Every int16 value is written and read back, so no step is lost in either direction.
  for (int s = INT16_MIN; s <= INT16_MAX; ++s) {
    int16_t back = 0;
    const std::string text = Text([&](char* p) { return AppendCoord(p, static_cast<int16_t>(s)); });
    ASSERT_EQ(ParseCoord(text, &back), ValueStatus::kOk) << text;
    ASSERT_EQ(back, s) << text;
  }
}

// The digit writers against std::to_chars: every coordinate, integers at
// their limits and at each width of the short path.
TEST(ValueTextTest, DigitsEqualToChars) {
  const auto reference = [](auto value) {
    // kMaxNumberText sizes the reference buffer for the widest number to_chars is asked for here.
    char buffer[kMaxNumberText];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  };
  static constexpr const char* kEighths[] = {"", ".125", ".25", ".375", ".5", ".625", ".75", ".875"};
  for (int s = INT16_MIN; s <= INT16_MAX; ++s) {
    const int magnitude = s < 0 ? -s : s;
    // The expected text is the sign, then magnitude / 8 as an integer, then the eighth's suffix.
    // For example, -3 has magnitude 3, giving "-" + "0" + ".375".
    const std::string want = (s < 0 ? "-" : "") + reference(magnitude / 8) + kEighths[magnitude % 8];
    ASSERT_EQ(Text([&](char* p) { return AppendCoord(p, static_cast<int16_t>(s)); }), want);
  }
  // The values sit at each digit-count boundary (9 and 10, 99 and 100, and so on) and at the type
  // limits, including INT64_MIN, whose magnitude does not fit in int64.
  const int64_t ints[] = {0,      1,         9,         10,         99,        100,       999,
                          1000,   9999,      10000,     65535,      -1,        -9,        -10,
                          -10000, INT32_MIN, INT32_MAX, UINT32_MAX, INT64_MAX, INT64_MIN, INT64_MIN + 1};
  for (const int64_t v : ints) EXPECT_EQ(Text([&](char* p) { return AppendInt(p, v); }), reference(v));
  for (int64_t v = -20000; v <= 20000; ++v) ASSERT_EQ(Text([&](char* p) { return AppendInt(p, v); }), reference(v));
}

struct CoordReadCase {
  const char* text;
  ValueStatus status;
  int16_t steps;
};
constexpr CoordReadCase kCoordReads[] = {
    {"10.6", ValueStatus::kOk, 84},      {"-10.6", ValueStatus::kOk, -84},      {"-0.1", ValueStatus::kOk, 0},
    {"4095.9", ValueStatus::kOk, 32767}, {"-4096.1", ValueStatus::kOk, -32768}, {"4096", ValueStatus::kRange, 0},
    {"-4096.2", ValueStatus::kRange, 0}, {"1e30", ValueStatus::kRange, 0},      {"inf", ValueStatus::kSyntax, 0},
    {"x", ValueStatus::kSyntax, 0},
};

TEST(ValueTextTest, CoordinatesBetweenStepsTruncateTowardZero) {
  for (const CoordReadCase& c : kCoordReads) {
    SCOPED_TRACE(c.text);
    int16_t steps = 0;
    EXPECT_EQ(ParseCoord(c.text, &steps), c.status);
    if (c.status == ValueStatus::kOk) {
      EXPECT_EQ(steps, c.steps);
    }
  }
}

// A 24-bit coordinate is a whole part and a fraction in 255ths: whole w with
// fraction 255 is the same number as w + 1 with 0, and each must come back
// as it was stored.
struct Coord24Case {
  int32_t whole;
  int32_t fraction;
  const char* text;
};
// The stored value is whole × 256 + fraction; for example -2 × 256 + 128 = -384. Fraction 1 prints
// as 0.004, since 1 / 255 ≈ 0.0039. Fraction 255 prints as ".999" below the next whole, never as
// that whole, so it reads back distinct from whole + 1 with fraction 0.
constexpr Coord24Case kCoords24[] = {
    {0, 0, "0"},
    {1, 0, "1"},
    {0, 255, "0.999"},
    {-1, 255, "-0.001"},
    {-1, 0, "-1"},
    {-2, 128, "-1.5"},
    {0, 1, "0.004"},
    {0, 254, "0.996"},
    {30000, 0, "30000"},
    {-32768, 0, "-32768"},
    {-32768, 255, "-32767.001"},
    {32767, 255, "32767.999"},
};

TEST(ValueTextTest, TwentyFourBitCoordinatesComeBackAsStored) {
  const auto text = [](int32_t raw) {
    return Text([&](char* p) { return AppendCoordAs(p, raw, msg::CoordEncoding::k24); });
  };
  for (const Coord24Case& c : kCoords24) {
    SCOPED_TRACE(c.text);
    const int32_t raw = c.whole * 256 + c.fraction;
    EXPECT_EQ(text(raw), c.text);
    int32_t back = 0;
    ASSERT_EQ(ParseCoordAs(c.text, msg::CoordEncoding::k24, &back), ValueStatus::kOk);
    EXPECT_EQ(back, raw);
  }
  // Every fraction with wholes at both ends and around zero.
  for (const auto& [first, last] : {std::pair{-32768, -32700}, std::pair{-300, 300}, std::pair{32700, 32767}})
    for (int32_t whole = first; whole <= last; ++whole)
      for (int32_t fraction = 0; fraction < 256; ++fraction) {
        const int32_t raw = whole * 256 + fraction;
        const std::string t = text(raw);
        int32_t back = 0;
        ASSERT_EQ(ParseCoordAs(t, msg::CoordEncoding::k24, &back), ValueStatus::kOk) << t;
        ASSERT_EQ(back, raw) << whole << " " << fraction << " as " << t;
      }
}

struct WideReadCase {
  const char* text;
  ValueStatus status;
  int32_t whole;
  int32_t fraction;
};
// Reads pick the nearest 255th. 0.998 × 255 ≈ 254.5 gives 254, while 0.9999999 stays 0 with 255
// rather than becoming 1. -0.0001 is -1 with fraction 255. 32768 and -32768.001 fall outside the
// whole part's range.
constexpr WideReadCase kCoord24Reads[] = {
    {"0.9999999", ValueStatus::kOk, 0, 255},
    {"0.998", ValueStatus::kOk, 0, 254},
    {"1.0", ValueStatus::kOk, 1, 0},
    {"-0.0001", ValueStatus::kOk, -1, 255},
    {"32767.9999", ValueStatus::kOk, 32767, 255},
    {"32768", ValueStatus::kRange, 0, 0},
    {"-32768.001", ValueStatus::kRange, 0, 0},
    {"1e9", ValueStatus::kRange, 0, 0},
    {"+1", ValueStatus::kSyntax, 0, 0},
    {"inf", ValueStatus::kSyntax, 0, 0},
};

TEST(ValueTextTest, TwentyFourBitCoordinatesReadToTheNearest255th) {
  for (const WideReadCase& c : kCoord24Reads) {
    SCOPED_TRACE(c.text);
    int32_t raw = 0;
    EXPECT_EQ(ParseCoordAs(c.text, msg::CoordEncoding::k24, &raw), c.status);
    if (c.status == ValueStatus::kOk) {
      EXPECT_EQ(raw, c.whole * 256 + c.fraction);
    }
  }
}

// The other wide encodings keep every stored value too.
TEST(ValueTextTest, WideCoordinatesAndAnglesComeBackAsStored) {
  // Both ends of int32 and every value from -70000 to 70000 must survive the k32 writer and
  // reader.
  std::vector<int32_t> sixteenths = {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1};
  for (int32_t r = -70000; r <= 70000; ++r) sixteenths.push_back(r);
  for (const int32_t raw : sixteenths) {
    const std::string t = Text([&](char* p) { return AppendCoordAs(p, raw, msg::CoordEncoding::k32); });
    int32_t back = 0;
    ASSERT_EQ(ParseCoordAs(t, msg::CoordEncoding::k32, &back), ValueStatus::kOk) << t;
    ASSERT_EQ(back, raw) << t;
  }
  // All 65,536 stored k16 angles round-trip.
  for (uint32_t raw = 0; raw < 65536; ++raw) {
    const std::string t = Text([&](char* p) { return AppendAngleAs(p, raw, msg::AngleEncoding::k16); });
    uint32_t back = 0;
    ASSERT_EQ(ParseAngleAs(t, msg::AngleEncoding::k16, &back), ValueStatus::kOk) << t;
    ASSERT_EQ(back, raw) << t;
  }
}

TEST(ValueTextTest, AnglesAreExactStepsBothWays) {
  // A byte angle step is 360 / 256 = 1.40625 degrees: 0x80 is 180, and 0x5B = 91 gives 91 ×
  // 1.40625 = 127.96875.
  EXPECT_EQ(Text([](char* p) { return AppendAngle(p, 0); }), "0");
  EXPECT_EQ(Text([](char* p) { return AppendAngle(p, 1); }), "1.40625");
  EXPECT_EQ(Text([](char* p) { return AppendAngle(p, 0x80); }), "180");
  EXPECT_EQ(Text([](char* p) { return AppendAngle(p, 0xFF); }), "358.59375");
  EXPECT_EQ(Text([](char* p) { return AppendAngle(p, 0x5B); }), "127.96875");
  for (int b = 0; b < 256; ++b) {
    uint8_t back = 0;
    const std::string text = Text([&](char* p) { return AppendAngle(p, static_cast<uint8_t>(b)); });
    ASSERT_EQ(ParseAngle(text, &back), ValueStatus::kOk) << text;
    ASSERT_EQ(back, b) << text;
  }
}

struct AngleReadCase {
  const char* text;
  ValueStatus status;
  uint8_t steps;
};
// Reads divide by 1.40625, truncate toward zero and wrap modulo 256. 128 gives 91.02, so 0x5B. -90
// gives -64, which wraps to 0xC0. 719 gives 511.3, so 511, which wraps to 0xFF. 720 and -362 lie
// outside the accepted span and are out of range.
constexpr AngleReadCase kAngleReads[] = {
    {"180", ValueStatus::kOk, 0x80},   {"128", ValueStatus::kOk, 0x5B}, {"-90", ValueStatus::kOk, 0xC0},
    {"359.9", ValueStatus::kOk, 0xFF}, {"360", ValueStatus::kOk, 0x00}, {"-0.5", ValueStatus::kOk, 0x00},
    {"-360", ValueStatus::kOk, 0x00},  {"719", ValueStatus::kOk, 0xFF}, {"720", ValueStatus::kRange, 0},
    {"-362", ValueStatus::kRange, 0},  {"1e9", ValueStatus::kRange, 0}, {"ninety", ValueStatus::kSyntax, 0},
};

TEST(ValueTextTest, AnglesBetweenStepsTruncateAndWrapAsTheWriterDoes) {
  for (const AngleReadCase& c : kAngleReads) {
    SCOPED_TRACE(c.text);
    uint8_t steps = 0;
    EXPECT_EQ(ParseAngle(c.text, &steps), c.status);
    if (c.status == ValueStatus::kOk) {
      EXPECT_EQ(steps, c.steps);
    }
  }
}

struct IntCase {
  const char* text;
  int64_t min, max;
  ValueStatus status;
  int64_t value;
};
// Integers may be written in hex with 0x or 0X, are never written with '+', and are checked
// against the field's own min and max. A number too long for any type is out of range, not a
// syntax error.
constexpr IntCase kInts[] = {
    {"0", 0, 255, ValueStatus::kOk, 0},
    {"255", 0, 255, ValueStatus::kOk, 255},
    {"256", 0, 255, ValueStatus::kRange, 0},
    {"-1", 0, 255, ValueStatus::kRange, 0},
    {"-128", -128, 127, ValueStatus::kOk, -128},
    {"0x1f", 0, 255, ValueStatus::kOk, 31},
    {"0XFF", 0, 255, ValueStatus::kOk, 255},
    {"-2147483648", INT32_MIN, INT32_MAX, ValueStatus::kOk, INT32_MIN},
    {"2147483648", INT32_MIN, INT32_MAX, ValueStatus::kRange, 0},
    {"99999999999999999999999", INT32_MIN, INT32_MAX, ValueStatus::kRange, 0},
    {"", 0, 255, ValueStatus::kSyntax, 0},
    {"-", 0, 255, ValueStatus::kSyntax, 0},
    {"+1", 0, 255, ValueStatus::kSyntax, 0},
    {"--1", -5, 5, ValueStatus::kSyntax, 0},
    {"1a", 0, 255, ValueStatus::kSyntax, 0},
    {"0x", 0, 255, ValueStatus::kSyntax, 0},
    {"1.5", 0, 255, ValueStatus::kSyntax, 0},
};

TEST(ValueTextTest, IntegersInTheirFieldsRange) {
  for (const IntCase& c : kInts) {
    SCOPED_TRACE(c.text);
    int64_t v = 0;
    EXPECT_EQ(ParseInt(c.text, c.min, c.max, &v), c.status);
    if (c.status == ValueStatus::kOk) {
      EXPECT_EQ(v, c.value);
    }
  }
  EXPECT_EQ(Text([](char* p) { return AppendInt(p, -2147483648LL); }), "-2147483648");
  EXPECT_EQ(Text([](char* p) { return AppendHexInt(p, 0x8001); }), "0x8001");
}

// stopAt is the offset where parsing stopped: the text's end on success, and on a fault the
// character the problem names.
std::string Unquote(const std::string& text, std::string* problem, size_t* stopAt) {
  std::string out;
  const char* stop = nullptr;
  *problem = ParseQuoted(text.data(), text.data() + text.size(), &out, &stop);
  *stopAt = static_cast<size_t>(stop - text.data());
  return out;
}

TEST(ValueTextTest, StringsEscapeEveryByteThatIsNotPrintable) {
  struct Case {
    std::string bytes, text;
  };
  // Only the quote, the backslash and the line feed have short escapes. Every other byte outside
  // printable ASCII, carriage return and tab included, is written as \x with two lowercase hex
  // digits.
  const Case cases[] = {
      {"", R"("")"},
      {"Player 1", R"("Player 1")"},
      {"say \"hi\" \\o/\n", R"("say \"hi\" \\o/\n")"},
      {"\x01\x02\x1f\x7f", R"("\x01\x02\x1f\x7f")"},
      {"\x80\xa2\xff", R"("\x80\xa2\xff")"},
      {"\r\t", R"("\x0d\x09")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text([&](char* p) { return AppendQuoted(p, c.bytes); }), c.text);
    std::string problem;
    size_t stop = 0;
    EXPECT_EQ(Unquote(c.text, &problem, &stop), c.bytes);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(stop, c.text.size());
  }
  std::string every;
  // Every byte except zero, which strings refuse, is written and read back. The text stays within
  // QuotedRoom and holds only printable ASCII.
  for (int b = 1; b < 256; ++b) every.push_back(static_cast<char>(b));
  const std::string text = Text([&](char* p) { return AppendQuoted(p, every); });
  EXPECT_LE(text.size(), QuotedRoom(every.size()));
  for (const char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
  std::string problem;
  size_t stop = 0;
  EXPECT_EQ(Unquote(text, &problem, &stop), every);
  EXPECT_EQ(problem, "");
}

TEST(ValueTextTest, BrokenStringsSayWhereAndWhy) {
  struct Case {
    std::string text;
    size_t at;
    std::string problem;
  };
  // The stop offset points at the start of the bad escape: 2 is the backslash in each escape case.
  // For an unclosed string it is the end of the text.
  const Case cases[] = {
      {R"("abc)", 4, "string not closed (a '\"' is missing)"},
      {R"("a\qb")", 2, "unknown escape (use \\\" \\\\ \\n or \\xHH)"},
      {R"("a\x4")", 2, "\\x needs two hex digits"},
      {R"("a\xg0")", 2, "\\x needs two hex digits"},
      {R"("a\x00")", 2, "a string cannot hold a zero byte"},
      {"\"a\tb\"", 2, "byte not allowed in a string; write it as \\xHH"},
      {"\"a\xa2\"", 2, "byte not allowed in a string; write it as \\xHH"},
      {R"("a\)", 2, "escape not finished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    size_t stop = 0;
    Unquote(c.text, &problem, &stop);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(stop, c.at);
  }
}

TEST(ValueTextTest, AHeaderLineMayHoldAZeroByte) {
  const std::string text = R"("1\x00\n")";
  std::string out;
  const char* stop = nullptr;
  // The final true allows a zero byte, which only a header line may hold, as the "zero byte in the
  // header" round-trip case needs.
  EXPECT_EQ(ParseQuoted(text.data(), text.data() + text.size(), &out, &stop, true), "");
  EXPECT_EQ(out, std::string("1\0\n", 3));
}

TEST(ValueTextTest, HexBytes) {
  const uint8_t bytes[] = {0x00, 0x0A, 0xFF, 0x7B};
  // Bytes are written as lowercase hex pairs separated by single spaces.
  EXPECT_EQ(Text([&](char* p) { return AppendHexBytes(p, bytes); }), "00 0a ff 7b");
  uint8_t b = 0;
  // ParseHexPair takes exactly two hex digits in either case: one digit, a non-hex digit, or three
  // characters all fail.
  EXPECT_TRUE(ParseHexPair("aF", &b));
  EXPECT_EQ(b, 0xAF);
  EXPECT_FALSE(ParseHexPair("a", &b));
  EXPECT_FALSE(ParseHexPair("0g", &b));
  EXPECT_FALSE(ParseHexPair("123", &b));
}

}  // namespace
}  // namespace kel::textform
