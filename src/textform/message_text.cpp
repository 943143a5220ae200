#include "textform/message_text.h"

#include <cstring>

namespace kel::textform {

void WriteRawLines(std::span<const uint8_t> bytes, OutputBuffer& out) {
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), kRawPerLine);
    char* p = out.Reserve(4 + HexRoom(n) + 1);
    std::memcpy(p, "raw ", 4);
    p = AppendHexBytes(p + 4, bytes.first(n));
    *p++ = '\n';
    out.Commit(p);
    bytes = bytes.subspan(n);
  }
}

void WriteMessageLines(std::span<const uint8_t> messages, OutputBuffer& out) { WriteRawLines(messages, out); }

bool ReadMessageLine(std::string_view, LineScanner&, std::vector<uint8_t>&) { return false; }

}  // namespace kel::textform
