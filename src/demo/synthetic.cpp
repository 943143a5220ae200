// Header and disconnect blocks.
#include "demo/synthetic.h"

#include "codec/field_codec.h"

namespace kel {
namespace {

constexpr int kStuffText = 0x09;
constexpr int kDisconnect = 0x02;

void WriteZeroAngles(DemoStream& out) {
  for (int k = 0; k < 3; ++k) WriteLong(out, 0);
}

}  // namespace

void WriteHeader(DemoStream& out) {
  // Each piece counts the code byte, the text and one byte more, e.g. 1 + 12 + 1 = 14 for
  // "crosshair 0\n".
  WriteLong(out, 52);  // 20 + 14 + 18 bytes of messages
  WriteZeroAngles(out);
  for (const char* text : {"r_drawviewmodel 0\n", "crosshair 0\n", "gl_flashblend 0\n"}) {
    WriteByte(out, kStuffText);
    WriteString(out, text);
  }
}

void WriteDisconnect(DemoStream& out) {
  // Appends at the end wherever the stream stands; the length 1 covers the single DISCONNECT byte.
  out.Seek(out.Size());
  WriteLong(out, 1);
  WriteZeroAngles(out);
  WriteByte(out, kDisconnect);
}

}  // namespace kel
