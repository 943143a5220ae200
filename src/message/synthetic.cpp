// Header and disconnect blocks.
#include "message/synthetic.h"

#include <vector>

#include "codec/field_codec.h"
#include "message/message.h"

namespace kel::msg {
namespace {

// A block record with zero view angles around the messages.
void WriteBlock(codec::DemoStream& out, std::initializer_list<msg::Message> messages) {
  // The messages are encoded under protocol 15 first, because the record's leading long is their
  // byte count; three zero longs for the view angles follow it.
  std::vector<uint8_t> bytes;
  for (const msg::Message& m : messages) msg::EncodeMessage(m, msg::kDefaultProtocol, bytes);
  codec::WriteLong(out, static_cast<int32_t>(bytes.size()));
  for (int k = 0; k < 3; ++k) codec::WriteLong(out, 0);
  for (const uint8_t b : bytes) codec::WriteByte(out, b);
}

}  // namespace

void WriteHeader(codec::DemoStream& out) {
  WriteBlock(out, {msg::StuffText{"r_drawviewmodel 0\n"}, msg::StuffText{"crosshair 0\n"},
                   msg::StuffText{"gl_flashblend 0\n"}});
}

void WriteDisconnect(codec::DemoStream& out) {
  // Seeking to the size appends the block after everything the stream holds, wherever its position
  // was.
  out.Seek(out.Size());
  WriteBlock(out, {msg::Disconnect{}});
}

// Writing into an empty memory stream leaves exactly the one disconnect block's bytes.
std::vector<uint8_t> DisconnectBlock() {
  codec::MemoryStream out;
  WriteDisconnect(out);
  return out.Bytes();
}

}  // namespace kel::msg
