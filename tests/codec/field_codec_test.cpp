/*
 * Tests the little-endian field codec that reads and writes bytes, shorts, longs, angles,
 * coordinates, floats and zero-terminated strings on a MemoryStream. Each read case builds a fresh
 * stream from its bytes, and each write case goes through Written, which collects what a lambda
 * writes. The tables also pin down edge behaviour: a missing byte reads as -1, so the missing
 * bytes of a cut field become 0xFF, and writers keep only the low bits of values out of range.
 */
#include "codec/field_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kel::codec {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs write on a fresh MemoryStream, passed as a DemoStream, and returns every byte it wrote, so
// a write case compares the whole output.
template <typename Writer>
Bytes Written(Writer write) {
  MemoryStream s;
  write(s);
  return s.Bytes();
}

// ---- Bytes and characters ----

struct ByteCase {
  Bytes in;
  int byte;    // ReadByte
  int8_t chr;  // ReadChar
};

// ReadByte gives 0..255, or -1 past the end; ReadChar gives the same byte signed, so 0xFF reads as
// 255 from one and -1 from the other.
const ByteCase kReadByte[] = {
    {{0x00}, 0, 0}, {{0x7F}, 127, 127}, {{0x80}, 128, -128}, {{0xFF}, 255, -1}, {{}, -1, -1},  // the end of the stream
};

TEST(FieldCodecTest, ReadByteAndChar) {
  for (const ByteCase& c : kReadByte) {
    SCOPED_TRACE(c.byte);
    MemoryStream a(c.in);
    EXPECT_EQ(ReadByte(a), c.byte);
    MemoryStream b(c.in);
    EXPECT_EQ(ReadChar(b), c.chr);
  }
}

// Only the low eight bits are written: 0x1FE gives 0xFE, and 300 (0x12C) gives 0x2C.
TEST(FieldCodecTest, WriteByteAndCharKeepTheLowEightBits) {
  EXPECT_EQ(Written([](DemoStream& s) { WriteByte(s, 0x1FE); }), Bytes{0xFE});
  EXPECT_EQ(Written([](DemoStream& s) { WriteByte(s, -1); }), Bytes{0xFF});
  EXPECT_EQ(Written([](DemoStream& s) { WriteChar(s, -128); }), Bytes{0x80});
  EXPECT_EQ(Written([](DemoStream& s) { WriteChar(s, 300); }), Bytes{0x2C});
}

// ---- Shorts and longs ----

struct ShortCase {
  Bytes in;
  int16_t value;
};

// Shorts are little-endian, so {0x34, 0x12} is 0x1234; a missing byte reads as -1, whose low byte
// fills its place, so an empty stream gives 0xFFFF, which is -1.
const ShortCase kReadShort[] = {
    {{0xFE, 0xFF}, -2},
    {{0x34, 0x12}, 0x1234},
    {{0x00, 0x80}, -32768},
    {{0xFF, 0x7F}, 32767},
    {{0x34}, static_cast<int16_t>(0xFF34)},  // the missing high byte reads as 0xFF
    {{}, -1},
};

TEST(FieldCodecTest, ReadShort) {
  for (const ShortCase& c : kReadShort) {
    SCOPED_TRACE(c.value);
    MemoryStream s(c.in);
    EXPECT_EQ(ReadShort(s), c.value);
  }
}

struct WriteShortCase {
  int word;
  Bytes out;
};

// Only the low 16 bits are written, low byte first: 0x12345 keeps 0x2345 as {0x45, 0x23}, and
// 65535 gives the same bytes as -1.
const WriteShortCase kWriteShort[] = {
    {-2, {0xFE, 0xFF}}, {1, {0x01, 0x00}}, {0x12345, {0x45, 0x23}}, {-32768, {0x00, 0x80}}, {65535, {0xFF, 0xFF}},
};

TEST(FieldCodecTest, WriteShort) {
  for (const WriteShortCase& c : kWriteShort) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(Written([&](DemoStream& s) { WriteShort(s, c.word); }), c.out);
  }
}

struct LongCase {
  Bytes in;
  int32_t value;
};

// Four little-endian bytes; each missing byte becomes 0xFF, so {0x01, 0x02} reads as 0xFFFF0201.
const LongCase kReadLong[] = {
    {{0x01, 0x00, 0x00, 0x00}, 1},
    {{0x78, 0x56, 0x34, 0x12}, 0x12345678},
    {{0xFF, 0xFF, 0xFF, 0x7F}, std::numeric_limits<int32_t>::max()},
    {{0x00, 0x00, 0x00, 0x80}, std::numeric_limits<int32_t>::min()},
    {{0x01, 0x02}, static_cast<int32_t>(0xFFFF0201u)},  // two missing bytes read as 0xFF
    {{0x01, 0x02, 0x03}, static_cast<int32_t>(0xFF030201u)},
    {{}, -1},
};

TEST(FieldCodecTest, ReadLong) {
  for (const LongCase& c : kReadLong) {
    SCOPED_TRACE(c.value);
    MemoryStream s(c.in);
    EXPECT_EQ(ReadLong(s), c.value);
  }
}

// A long cut by the stream's limit reads like one cut by the end of the file,
// and the position still moves over the whole field.
TEST(FieldCodecTest, ReadLongCutByTheLimit) {
  MemoryStream s({0x01, 0x02, 0x03, 0x04, 0x05});
  s.SetLimit(2);
  EXPECT_EQ(ReadLong(s), static_cast<int32_t>(0xFFFF0201u));
  EXPECT_EQ(s.Tell(), 4);
}

TEST(FieldCodecTest, WriteLong) {
  EXPECT_EQ(Written([](DemoStream& s) { WriteLong(s, 1); }), (Bytes{0x01, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Written([](DemoStream& s) { WriteLong(s, -1); }), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Written([](DemoStream& s) { WriteLong(s, std::numeric_limits<int32_t>::min()); }),
            (Bytes{0x00, 0x00, 0x00, 0x80}));
  EXPECT_EQ(Written([](DemoStream& s) { WriteLong(s, 0x12345678); }), (Bytes{0x78, 0x56, 0x34, 0x12}));
}

// ---- Angles and coordinates ----

struct ReadAngleCase {
  Bytes in;
  float degrees;
};

// One byte is 1/256 of a turn, 1.40625 degrees: 0x40 (64) gives 90 and 0xFF gives 358.59375, and
// the end's -1 gives -1.40625.
const ReadAngleCase kReadAngle[] = {
    {{0x00}, 0.0f},   {{0x01}, 1.40625f},   {{0x40}, 90.0f}, {{0x80}, 180.0f},
    {{0xC0}, 270.0f}, {{0xFF}, 358.59375f}, {{}, -1.40625f},  // the end of the stream is byte -1
};

TEST(FieldCodecTest, ReadAngle) {
  for (const ReadAngleCase& c : kReadAngle) {
    SCOPED_TRACE(c.degrees);
    MemoryStream s(c.in);
    EXPECT_EQ(ReadAngle(s), c.degrees);
  }
}

struct WriteAngleCase {
  float degrees;
  uint8_t byte;
};

// The cases show degrees divided by 1.40625, cut toward zero, then the low eight bits kept: 128
// gives 91.02, so 0x5B; 1.4 gives 0.996, so 0; -1.5 gives -1.07, so -1, written 0xFF; 450 gives
// 320, written 0x40.
const WriteAngleCase kWriteAngle[] = {
    {180.0f, 0x80}, {128.0f, 0x5B},   {-90.0f, 0xC0}, {359.9f, 0xFF}, {360.0f, 0x00},  {-0.5f, 0x00},
    {0.0f, 0x00},   {1.40625f, 0x01}, {1.4f, 0x00},   {450.0f, 0x40}, {-360.0f, 0x00}, {-1.5f, 0xFF},
};

TEST(FieldCodecTest, WriteAngle) {
  for (const WriteAngleCase& c : kWriteAngle) {
    SCOPED_TRACE(c.degrees);
    EXPECT_EQ(Written([&](DemoStream& s) { WriteAngle(s, c.degrees); }), Bytes{c.byte});
  }
}

struct WriteCoordCase {
  float coord;
  Bytes out;
  float readBack;
};

// A coordinate is kept in eighths, cut toward zero into 16 bits: 10.6 is 84.8, so 84 (0x0054),
// read back as 10.5; 4096 is 32768, which wraps to 0x8000 and reads back as -4096.
const WriteCoordCase kWriteCoord[] = {
    {10.6f, {0x54, 0x00}, 10.5f},      {-10.6f, {0xAC, 0xFF}, -10.5f},        {-0.1f, {0x00, 0x00}, 0.0f},
    {4096.0f, {0x00, 0x80}, -4096.0f}, {4095.875f, {0xFF, 0x7F}, 4095.875f},  {-4096.0f, {0x00, 0x80}, -4096.0f},
    {0.125f, {0x01, 0x00}, 0.125f},    {-4096.125f, {0xFF, 0x7F}, 4095.875f},  // wraps below -4096
};

TEST(FieldCodecTest, WriteCoordAndReadBack) {
  for (const WriteCoordCase& c : kWriteCoord) {
    SCOPED_TRACE(c.coord);
    const Bytes out = Written([&](DemoStream& s) { WriteCoord(s, c.coord); });
    EXPECT_EQ(out, c.out);
    MemoryStream back(out);
    EXPECT_EQ(ReadCoord(back), c.readBack);
  }
}

TEST(FieldCodecTest, ReadCoordAtTheEnd) {
  MemoryStream s({0x08});
  // The missing high byte is 0xFF, so {0x08} is the short 0xFF08 (-248), which is -31.0; an empty
  // stream is the short -1, which is -0.125.
  EXPECT_EQ(ReadCoord(s), static_cast<int16_t>(0xFF08) * 0.125f);
  MemoryStream empty;
  EXPECT_EQ(ReadCoord(empty), -0.125f);
}

// ---- Floats ----

struct WriteFloatCase {
  float value;
  Bytes out;
};

// Floats are written as their IEEE 754 single-precision bits, low byte first: 1.0f is 0x3F800000,
// hence {0x00, 0x00, 0x80, 0x3F}. The -0.0f case shows that the sign of zero is dropped.
const WriteFloatCase kWriteFloat[] = {
    {1.0f, {0x00, 0x00, 0x80, 0x3F}},
    {-2.5f, {0x00, 0x00, 0x20, 0xC0}},
    {0.75f, {0x00, 0x00, 0x40, 0x3F}},
    {0.1f, {0xCD, 0xCC, 0xCC, 0x3D}},
    {0.0f, {0x00, 0x00, 0x00, 0x00}},
    {-0.0f, {0x00, 0x00, 0x00, 0x00}},
    {90.0f, {0x00, 0x00, 0xB4, 0x42}},
    {-45.5f, {0x00, 0x00, 0x36, 0xC2}},
    {std::numeric_limits<float>::max(), {0xFF, 0xFF, 0x7F, 0x7F}},
    {std::numeric_limits<float>::min(), {0x00, 0x00, 0x80, 0x00}},
    {std::numeric_limits<float>::denorm_min(), {0x01, 0x00, 0x00, 0x00}},  // denormals written exactly
    {-std::numeric_limits<float>::denorm_min() * 3, {0x03, 0x00, 0x00, 0x80}},
    {std::numeric_limits<float>::infinity(), {0x00, 0x00, 0x80, 0x7F}},
    {-std::numeric_limits<float>::infinity(), {0x00, 0x00, 0x80, 0xFF}},
};

TEST(FieldCodecTest, WriteFloat) {
  for (const WriteFloatCase& c : kWriteFloat) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Written([&](DemoStream& s) { WriteFloat(s, c.value); }), c.out);
  }
}

struct ReadFloatCase {
  Bytes in;
  uint32_t bitsOfResult;  // compared bit for bit, so the sign of zero counts
};

// On reading, an exponent field of 0 gives a zero of the same sign whatever the fraction, so
// denormals written exactly do not survive a read.
const ReadFloatCase kReadFloat[] = {
    {{0x00, 0x00, 0xB4, 0x42}, 0x42B40000u},  // 90.0
    {{0x00, 0x00, 0x36, 0xC2}, 0xC2360000u},  // -45.5
    {{0xCD, 0xCC, 0xCC, 0x3D}, 0x3DCCCCCDu},  // 0.1
    {{0x00, 0x00, 0x00, 0x00}, 0x00000000u},
    {{0x01, 0x00, 0x00, 0x00}, 0x00000000u},  // exponent field 0: zero, fraction ignored
    {{0xFF, 0xFF, 0x7F, 0x00}, 0x00000000u},
    {{0x01, 0x00, 0x00, 0x80}, 0x80000000u},  // ... with its sign
    {{0x00, 0x00, 0x00, 0x80}, 0x80000000u},
    {{0x00, 0x00, 0x80, 0x00}, 0x00800000u},  // smallest normal
    {{0xFF, 0xFF, 0x7F, 0x7F}, 0x7F7FFFFFu},  // largest normal
    {{0x00, 0x00, 0x80, 0x7F}, 0x7F800000u},  // exponent field 255: infinities
    {{0x00, 0x00, 0x80, 0xFF}, 0xFF800000u},
};

TEST(FieldCodecTest, ReadFloat) {
  for (const ReadFloatCase& c : kReadFloat) {
    SCOPED_TRACE(c.bitsOfResult);
    MemoryStream s(c.in);
    EXPECT_EQ(std::bit_cast<uint32_t>(ReadFloat(s)), c.bitsOfResult);
    // The position is checked as well, so every case consumes exactly four bytes.
    EXPECT_EQ(s.Tell(), 4);
  }
}

TEST(FieldCodecTest, ReadFloatNotANumber) {
  // An exponent field of 255 with a nonzero fraction is a NaN, and an empty stream gives four 0xFF
  // bytes, which are one as well.
  MemoryStream nan({0x01, 0x00, 0x80, 0x7F});
  EXPECT_TRUE(std::isnan(ReadFloat(nan)));
  MemoryStream end;  // all four bytes missing: 0xFFFFFFFF
  EXPECT_TRUE(std::isnan(ReadFloat(end)));
}

TEST(FieldCodecTest, FloatsRoundTripBitForBit) {
  // All of these are normal numbers, the range the read side keeps bit for bit, since it turns
  // denormals into zero.
  for (const float f :
       {1.0f, -1.0f, 0.1f, 3.14159265f, 1e-30f, -1e30f, 359.99997f, 1.17549435e-38f, 16777215.0f, -0.33333334f}) {
    SCOPED_TRACE(f);
    MemoryStream s;
    WriteFloat(s, f);
    // Seeks back to the start so the read sees the bytes just written.
    s.Seek(0);
    EXPECT_EQ(std::bit_cast<uint32_t>(ReadFloat(s)), std::bit_cast<uint32_t>(f));
  }
}

// ---- Strings ----

TEST(FieldCodecTest, ReadStringStopsAtTheZeroByte) {
  MemoryStream s({'a', 'b', 'c', 0, 'd'});
  // The text starts filled to show that ReadString replaces what it held rather than appending to
  // it.
  std::string text = "left over";
  ReadString(s, text);
  EXPECT_EQ(text, "abc");
  // The zero byte is consumed: Tell is 4, one past it, and the next byte is 'd'.
  EXPECT_EQ(s.Tell(), 4);
  EXPECT_EQ(ReadByte(s), 'd');
}

TEST(FieldCodecTest, ReadStringAtTheEndKeepsWhatItRead) {
  MemoryStream s({'a', 'b'});
  std::string text;
  ReadString(s, text);
  EXPECT_EQ(text, "ab");
  EXPECT_TRUE(s.Eof());
  // A second read at the end finds nothing and leaves the text empty.
  ReadString(s, text);
  EXPECT_EQ(text, "");
}

TEST(FieldCodecTest, ReadStringKeepsHighBytes) {
  MemoryStream s({0xFF, 0x80, 0xA2, 0, 'x'});
  std::string text;
  ReadString(s, text);
  // Bytes of 0x80 and above are kept as they are, and their sign stops nothing.
  EXPECT_EQ(text, "\xFF\x80\xA2");
  EXPECT_EQ(s.Tell(), 4);
}

TEST(FieldCodecTest, ReadStringEmpty) {
  MemoryStream s({0, 'x'});
  std::string text = "old";
  ReadString(s, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(s.Tell(), 1);
}

// At most 1023 characters are kept; the rest is skipped up to the zero byte.
TEST(FieldCodecTest, ReadStringLongerThanTheBuffer) {
  // The lengths straddle the 1023 kept characters; in each case the stream ends up one past the
  // zero byte, so the next byte read is 'z'.
  for (const size_t length : {size_t{1022}, size_t{1023}, size_t{1024}, size_t{5000}}) {
    SCOPED_TRACE(length);
    Bytes in;
    for (size_t k = 0; k < length; ++k) in.push_back(static_cast<uint8_t>('a' + k % 26));
    in.push_back(0);
    in.push_back('z');
    MemoryStream s(in);
    std::string text;
    ReadString(s, text);
    const size_t kept = std::min(length, size_t{1023});
    EXPECT_EQ(text, std::string(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(kept)));
    EXPECT_EQ(s.Tell(), static_cast<int64_t>(length) + 1);
    EXPECT_EQ(ReadByte(s), 'z');
  }
}

TEST(FieldCodecTest, ReadStringCutByTheLimit) {
  MemoryStream s({'a', 'b', 'c', 0});
  // With the limit at 2, the third byte reads as the end, which ends the string as a zero byte
  // would.
  s.SetLimit(2);
  std::string text;
  ReadString(s, text);
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(s.Tell(), 3);  // the byte at the limit counts as read
}

TEST(FieldCodecTest, WriteString) {
  EXPECT_EQ(Written([](DemoStream& s) { WriteString(s, ""); }), Bytes{0x00});
  EXPECT_EQ(Written([](DemoStream& s) { WriteString(s, "hi\n"); }), (Bytes{'h', 'i', '\n', 0x00}));
  // A zero byte inside the view ends the text: "a\0b" is written as 'a' and one terminator.
  EXPECT_EQ(Written([](DemoStream& s) { WriteString(s, std::string_view("a\0b", 3)); }), (Bytes{'a', 0x00}));
}

}  // namespace
}  // namespace kel::codec
