// Field codec: angles, coordinates, floats and strings.
#include "codec/field_codec.h"

#include <bit>

namespace kel::codec {
namespace {

// Truncates toward zero; values outside the 64-bit range (and NaN) give 0,
// which only matters for angles and coordinates no demo can hold.
int64_t TruncateToInt(double v) {
  if (!(v > -9.0e18 && v < 9.0e18)) return 0;
  return static_cast<int64_t>(v);
}

}  // namespace

void ReadString(DemoStream& in, std::string& text) {
  text.clear();
  for (;;) {
    const int c = in.Get();
    if (c <= 0) return;  // zero byte or the end of the data
    if (text.size() < kMaxString) text.push_back(static_cast<char>(c));
  }
}

void WriteString(DemoStream& out, std::string_view text) {
  for (const char c : text) {
    if (c == '\0') break;
    out.Put(static_cast<uint8_t>(c));
  }
  out.Put(0);
}

void WriteAngle(DemoStream& out, float ang) {
  WriteChar(out, static_cast<int>(TruncateToInt(AngleStepsOf(ang)) & 0xFF));
}

int16_t CoordSteps(float coord) {
  return static_cast<int16_t>(static_cast<uint16_t>(TruncateToInt(CoordStepsOf(coord)) & 0xFFFF));
}

void WriteCoord(DemoStream& out, float coord) { WriteShort(out, static_cast<uint16_t>(CoordSteps(coord))); }

void WriteFloat(DemoStream& out, float f) { WriteLong(out, static_cast<int32_t>(BitsOfFloat(f))); }

}  // namespace kel::codec
