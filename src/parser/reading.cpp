// Decoding the message at the stream's position through the message layer.
#include "parser/reading.h"

#include <algorithm>

#include "codec/field_codec.h"

namespace kel::handlers {

void KeepString(std::string& kept, std::string_view text) { kept.assign(text.substr(0, kMaxString)); }

void ReadMessage(Call& c, Reading& r) {
  DemoStream& arc = c.arc;
  r.start = arc.Tell() - 1;
  const int64_t bound = arc.Limit() < DemoStream::kNoLimit ? arc.Limit() : c.block.end;
  const size_t wanted = static_cast<size_t>(std::max<int64_t>(bound - r.start, 1));
  arc.Seek(r.start);
  if (const uint8_t* p = arc.Peek(wanted)) {
    r.span = {p, wanted};
  } else {
    r.scratch.resize(wanted);
    const size_t got = arc.Read(r.scratch.data(), wanted);
    r.span = {r.scratch.data(), got};
    r.dataEnded = got < wanted;
  }
  r.d = msg::DecodeMessage(r.span, 0);
  if (r.Cut()) r.lacking = msg::DecodeMessage(r.span, 0, 0x00);
  arc.Seek(r.start + 1);
}

void LeaveMessage(Call& c, Reading& r) {
  r.left = true;
  const int64_t end = r.start + static_cast<int64_t>(r.d.end);
  if (!r.dataEnded || r.d.end <= r.span.size) {
    c.arc.Seek(end);
    return;
  }
  c.arc.Seek(r.start + static_cast<int64_t>(r.span.size));
  ReadByte(c.arc);  // fails at the end of the data, as the codec's reader did
}

}  // namespace kel::handlers
