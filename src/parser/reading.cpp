// Decoding the message at the stream's position through the message layer.
#include "parser/reading.h"

#include "codec/field_codec.h"

namespace kel::parser::handlers {

void KeepString(std::string& kept, std::string_view text) { kept.assign(text.substr(0, codec::kMaxString)); }

void ReadOutsideWindow(Call& c, Reading& r, size_t wanted) {
  codec::DemoStream& stream = c.stream;
  stream.Seek(r.start);
  r.scratch.resize(wanted);
  const size_t got = stream.Read(r.scratch.data(), wanted);
  r.span = {r.scratch.data(), got};
  r.dataEnded = got < wanted;
  stream.Seek(r.start + 1);
}

void LeaveCutMessage(Call& c, const Reading& r) {
  const int64_t end = r.start + static_cast<int64_t>(r.d.end);
  if (!r.dataEnded || r.d.end <= r.span.size) {
    c.stream.Seek(end);
    return;
  }
  c.stream.Seek(r.start + static_cast<int64_t>(r.span.size));
  codec::ReadByte(c.stream);  // one byte past the data, so the stream reports its end as a cut message must
}

}  // namespace kel::parser::handlers
