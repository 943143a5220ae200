// Block records written from message bytes.
#include "message/demo_writer.h"

#include <limits>

#include "demo/demo_file.h"

namespace kel::msg {
// Writes the bytes exactly as passed, with no line feed added.
void DemoWriter::WriteHeaderLine(std::string_view line) {
  out_.write(line.data(), static_cast<std::streamsize>(line.size()));
}

// Checks the size against the signed 32-bit length field before anything is written, so a refused
// block leaves no partial record in the stream.
bool DemoWriter::WriteBlock(const uint32_t (&angleBits)[3], ByteSpan messages) {
  if (messages.size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  uint8_t record[demo::kBlockHeader];
  demo::StoreBlockHead(record, static_cast<uint32_t>(messages.size), angleBits);
  out_.write(reinterpret_cast<const char*>(record), demo::kBlockHeader);
  WriteRaw(messages);
  return true;
}

bool DemoWriter::WriteBlock(const uint32_t (&angleBits)[3], const std::vector<Message>& messages) {
  scratch_.clear();
  for (const Message& m : messages) {
    // The protocol moves on after each message, so a server info inside the block changes the
    // widths of the messages after it, and later calls start from it.
    EncodeMessage(m, protocol_, scratch_);
    protocol_ = ProtocolAfter(protocol_, m);
  }
  return WriteBlock(angleBits, ByteSpan{scratch_.data(), scratch_.size()});
}

void DemoWriter::WriteRaw(ByteSpan bytes) {
  if (bytes.size == 0) return;
  out_.write(reinterpret_cast<const char*>(bytes.data), static_cast<std::streamsize>(bytes.size));
}

}  // namespace kel::msg
