// Field codec: every primitive field of the demo and blockfile formats, moved
// one byte at a time through a DemoStream.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/demo_stream.h"

namespace kel::codec {

// bits[i] is 1 shifted left by i; bits[31] is the sign bit.
inline constexpr std::array<uint32_t, 32> bits = [] {
  std::array<uint32_t, 32> b{};
  for (int i = 0; i < 32; ++i) b[static_cast<size_t>(i)] = uint32_t{1} << i;
  return b;
}();

// Strings keep at most this many characters; the rest is skipped.
inline constexpr size_t kMaxString = 1023;

inline int ReadByte(DemoStream& in) { return in.Get(); }
inline void WriteByte(DemoStream& out, int c) { out.Put(static_cast<uint8_t>(c & 0xFF)); }
inline int8_t ReadChar(DemoStream& in) { return static_cast<int8_t>(static_cast<uint8_t>(in.Get() & 0xFF)); }
inline void WriteChar(DemoStream& out, int c) { WriteByte(out, c); }

// Reads up to and including a zero byte (or the end); keeps kMaxString chars.
void ReadString(DemoStream& in, std::string& text);
void WriteString(DemoStream& out, std::string_view text);

// The little-endian 32-bit word at p (four bytes): the one reading of a
// length, a block's angles or a long field from bytes in memory.
constexpr uint32_t LoadLong(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// The little-endian 16-bit word at p (two bytes).
constexpr uint32_t LoadShort(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
// The same word as a signed short.
constexpr int16_t LoadSignedShort(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(LoadShort(p)));
}
// The one writing of a little-endian word into memory: four bytes, or two.
constexpr void StoreLong(uint8_t* p, uint32_t word) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(word >> (8 * k));
}
constexpr void StoreShort(uint8_t* p, uint32_t word) {
  p[0] = static_cast<uint8_t>(word);
  p[1] = static_cast<uint8_t>(word >> 8);
}

inline int16_t ReadShort(DemoStream& in) {
  uint8_t word[2];
  for (uint8_t& b : word) b = static_cast<uint8_t>(in.Get() & 0xFF);  // -1 at the end gives 0xFF
  return LoadSignedShort(word);
}
inline void WriteShort(DemoStream& out, int value) {
  uint8_t word[2];
  StoreShort(word, static_cast<uint32_t>(value));
  for (const uint8_t b : word) out.Put(b);
}

inline int32_t ReadLong(DemoStream& in) {
  uint8_t word[4];
  for (uint8_t& b : word) b = static_cast<uint8_t>(in.Get() & 0xFF);  // -1 at the end gives 0xFF
  return static_cast<int32_t>(LoadLong(word));
}
inline void WriteLong(DemoStream& out, int32_t value) {
  uint8_t word[4];
  StoreLong(word, static_cast<uint32_t>(value));
  for (const uint8_t b : word) out.Put(b);
}

// The coordinate and angle of protocol 15, the rules every wider encoding
// (msg::CoordEncoding, msg::AngleEncoding) starts from: a coordinate is a
// short of eighths, an angle a byte of 256ths of a turn. Both steps are exact
// in float, so a value read in float equals the double computation rounded.
inline constexpr float kCoordStep = 0.125f;
inline constexpr float kAngleStep = 1.40625f;  // 360 / 256 degrees
inline constexpr double kAngleStepsPerTurn = 256.0;
constexpr float CoordOfSteps(int32_t steps) { return static_cast<float>(steps) * kCoordStep; }
constexpr float AngleOfSteps(int32_t steps) { return static_cast<float>(steps) * kAngleStep; }
// The steps the writers store, before they are truncated toward zero: the
// coordinate in double, the angle in double and then rounded to float.
constexpr double CoordStepsOf(double coord) { return coord / kCoordStep; }
constexpr float AngleStepsOf(double degrees) { return static_cast<float>(degrees / 360.0 * kAngleStepsPerTurn); }

inline float ReadAngle(DemoStream& in) { return AngleOfSteps(in.Get()); }  // -1 at the end
void WriteAngle(DemoStream& out, float ang);
inline float ReadCoord(DemoStream& in) { return CoordOfSteps(ReadShort(in)); }
void WriteCoord(DemoStream& out, float coord);
// The 16-bit eighths WriteCoord stores for `coord` (truncated toward zero).
int16_t CoordSteps(float coord);
// IEEE 754 single precision, except that a zero exponent field reads as zero
// with its sign: the one reading of a stored float (the time, a volume, ...).
constexpr float FloatOfBits(uint32_t w) {
  if ((w & 0x7F800000u) == 0) return (w & bits[31]) ? -0.0f : 0.0f;
  return std::bit_cast<float>(w);
}
inline float ReadFloat(DemoStream& stream) { return FloatOfBits(static_cast<uint32_t>(ReadLong(stream))); }
// The word a float is stored as: its bits, but 0 for a zero of either sign.
constexpr uint32_t BitsOfFloat(float f) { return f == 0.0f ? 0u : std::bit_cast<uint32_t>(f); }
void WriteFloat(DemoStream& out, float f);

}  // namespace kel::codec
