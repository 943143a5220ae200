// The protocol a level's messages are written in: its number, from the
// level's server info (or a version message), and the flags word that
// protocol 999 adds, which chooses how wide coordinates and angles are.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "codec/field_codec.h"

namespace kel::msg {

inline constexpr int32_t kProtocol15 = 15;
inline constexpr int32_t kProtocol666 = 666;  // 15 plus extension bytes and kinds
inline constexpr int32_t kProtocol999 = 999;  // 666 plus the flags word

// The protocols whose messages kel decodes.
constexpr bool IsKnownProtocol(int32_t version) {
  return version == kProtocol15 || version == kProtocol666 || version == kProtocol999;
}

// Bits of the flags word.
inline constexpr uint32_t kFlagShortAngles = 0x02;
inline constexpr uint32_t kFlagFloatAngles = 0x04;
inline constexpr uint32_t kFlag24BitCoords = 0x08;
inline constexpr uint32_t kFlagFloatCoords = 0x10;
inline constexpr uint32_t kFlagEntityScale = 0x20;  // announces nothing on the wire
inline constexpr uint32_t kFlag32BitCoords = 0x80;
// The bits whose meaning is known; a flags word with others is not decoded.
inline constexpr uint32_t kKnownFlags =
    kFlagShortAngles | kFlagFloatAngles | kFlag24BitCoords | kFlagFloatCoords | kFlagEntityScale | kFlag32BitCoords;

enum class CoordEncoding : uint8_t {
  k16,     // s16 eighths (±4096)
  k24,     // s16 whole, then u8 fraction in 255ths
  k32,     // s32 sixteenths
  kFloat,  // f32
};
enum class AngleEncoding : uint8_t {
  k8,      // u8, 256 steps a turn
  k16,     // u16, 65536 steps a turn
  kFloat,  // f32 degrees
};

struct Protocol {
  int32_t version = kProtocol15;
  uint32_t flags = 0;  // read only under 999; 0 otherwise

  // The 666 additions: extension mask bytes of updates and client data,
  // the large-entity and large-sound bits of sounds.
  constexpr bool Extended() const { return version == kProtocol666 || version == kProtocol999; }
  constexpr uint32_t WireFlags() const { return version == kProtocol999 ? flags : 0u; }
  // Precedence of the most common reader: float over 32-bit over 24-bit.
  constexpr CoordEncoding Coords() const {
    const uint32_t f = WireFlags();
    if (f & kFlagFloatCoords) return CoordEncoding::kFloat;
    if (f & kFlag32BitCoords) return CoordEncoding::k32;
    if (f & kFlag24BitCoords) return CoordEncoding::k24;
    return CoordEncoding::k16;
  }
  constexpr AngleEncoding Angles() const {
    const uint32_t f = WireFlags();
    if (f & kFlagFloatAngles) return AngleEncoding::kFloat;
    if (f & kFlagShortAngles) return AngleEncoding::k16;
    return AngleEncoding::k8;
  }
  constexpr bool operator==(const Protocol&) const = default;
};

// Protocol 15, the one the single-letter switches edit.
inline constexpr Protocol kDefaultProtocol{};

// A protocol whose messages kel decodes: a known number and, under 999, a
// flags word with no bit of unknown meaning.
constexpr bool IsDecodable(const Protocol& p) {
  return IsKnownProtocol(p.version) && (p.WireFlags() & ~kKnownFlags) == 0;
}

// How the commands name a protocol: "protocol 15", or with the flags word of
// 999: "protocol 999 (flags 0x82)".
inline std::string ProtocolName(const Protocol& p) {
  std::string text = "protocol " + std::to_string(p.version);
  if (p.version != kProtocol999) return text;
  char flags[24];
  std::snprintf(flags, sizeof flags, " (flags 0x%X)", static_cast<unsigned>(p.flags));
  return text + flags;
}

constexpr int CoordBytes(CoordEncoding e) { return e == CoordEncoding::k16 ? 2 : e == CoordEncoding::k24 ? 3 : 4; }
constexpr int AngleBytes(AngleEncoding e) { return e == AngleEncoding::k8 ? 1 : e == AngleEncoding::k16 ? 2 : 4; }

// What a coordinate encoding holds, in the order of CoordEncoding: its steps
// a unit, and its values as the texts name them (none for a float). The
// 24-bit fraction's last step short of the next whole number is 254/255, so
// its highest value is 32767.996.
struct CoordRule {
  double stepsPerUnit;
  std::string_view range;
};
inline constexpr CoordRule kCoordRules[] = {
    {1 / double{codec::kCoordStep}, "-4096 to 4095.875"},
    {255, "-32768 to 32767.99"},
    {16, "-134217728 to 134217727.9375"},
    {1, ""},
};
constexpr double CoordStepsPerUnit(CoordEncoding e) { return kCoordRules[static_cast<size_t>(e)].stepsPerUnit; }
constexpr std::string_view CoordRange(CoordEncoding e) { return kCoordRules[static_cast<size_t>(e)].range; }
// Steps of a turn: 256 in a byte (kAngleStep), 65536 in 16 bits.
constexpr double AngleStepsPerTurn(AngleEncoding e) {
  return e == AngleEncoding::k16 ? 65536 : codec::kAngleStepsPerTurn;
}
// The degrees a text may give a stepped angle, which wrap into a turn: from
// one turn back to below two turns on, as the text names them.
constexpr bool AngleStepsInRange(double steps, AngleEncoding e) {
  return steps >= -AngleStepsPerTurn(e) && steps < 2 * AngleStepsPerTurn(e);
}
inline constexpr std::string_view kAngleRange = "-360 to below 720 degrees";

// A coordinate's value from its stored integer (see CoordEncoding; a 24-bit
// coordinate is held as whole * 256 + fraction, a float as its bits).
inline double CoordValue(int32_t raw, CoordEncoding e) {
  switch (e) {
    case CoordEncoding::k16:
      return raw / CoordStepsPerUnit(e);
    case CoordEncoding::k24:
      return static_cast<double>(raw >> 8) + static_cast<double>(raw & 0xFF) / CoordStepsPerUnit(e);
    case CoordEncoding::k32:
      return raw / CoordStepsPerUnit(e);
    case CoordEncoding::kFloat:
      return static_cast<double>(std::bit_cast<float>(raw));
  }
  return 0;
}
// An angle's degrees from its stored integer.
inline double AngleDegrees(uint32_t raw, AngleEncoding e) {
  switch (e) {
    case AngleEncoding::k8:
      return (raw & 0xFFu) * (360.0 / AngleStepsPerTurn(e));
    case AngleEncoding::k16:
      return (raw & 0xFFFFu) * (360.0 / AngleStepsPerTurn(e));
    case AngleEncoding::kFloat:
      return static_cast<double>(std::bit_cast<float>(raw));
  }
  return 0;
}

// A coordinate's stored integer in an encoding, from its value; false when
// the value lies beyond the encoding's range (or is not finite), with the
// nearest value in range stored.
inline bool StoreCoord(double v, CoordEncoding e, int32_t* raw) {
  const auto clampTo = [&](double scaled, double low, double high) {
    const bool fits = std::isfinite(scaled) && scaled >= low && scaled <= high;
    if (std::isnan(scaled)) scaled = 0;
    *raw = static_cast<int32_t>(scaled < low ? low : scaled > high ? high : scaled);
    return fits;
  };
  switch (e) {
    case CoordEncoding::k16:
      return clampTo(std::nearbyint(v * CoordStepsPerUnit(e)), -32768, 32767);
    case CoordEncoding::k32:
      return clampTo(std::nearbyint(v * CoordStepsPerUnit(e)), -2147483648.0, 2147483647.0);
    case CoordEncoding::k24: {
      const double steps = CoordStepsPerUnit(e);
      double whole = std::floor(v);
      double fraction = std::isfinite(v) ? std::nearbyint((v - whole) * steps) : 0;
      if (fraction >= steps) {
        whole += 1;
        fraction = 0;
      }
      const bool fits = clampTo(whole, -32768, 32767);
      if (!fits) fraction = 0;
      *raw = *raw * 256 + static_cast<int32_t>(fraction);
      return fits;
    }
    case CoordEncoding::kFloat:
      *raw = static_cast<int32_t>(std::bit_cast<uint32_t>(static_cast<float>(v)));
      return std::isnan(v) || std::isinf(static_cast<float>(v)) == std::isinf(v);
  }
  return false;
}

// An angle's stored integer from degrees, a turn taken modulo; false when
// the degrees are not finite (0 is stored).
inline bool StoreAngle(double degrees, AngleEncoding e, uint32_t* raw) {
  if (e == AngleEncoding::kFloat) {
    *raw = std::bit_cast<uint32_t>(static_cast<float>(degrees));
    return true;
  }
  if (!std::isfinite(degrees)) {
    *raw = 0;
    return false;
  }
  const double turn = AngleStepsPerTurn(e);
  double steps = std::fmod(std::nearbyint(degrees * turn / 360.0), turn);
  if (steps < 0) steps += turn;
  *raw = static_cast<uint32_t>(steps);
  return true;
}

}  // namespace kel::msg
