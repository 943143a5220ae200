// Writes a demo: a header line, then blocks whose length is computed from
// their message bytes, to any ostream (an output file's stream included).
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "message/message.h"

namespace kel::msg {

class DemoWriter {
 public:
  explicit DemoWriter(std::ostream& out) : out_(out) {}

  // The line as given, its line feed included (for example "-1\n").
  void WriteHeaderLine(std::string_view line);
  // One block record: length, the three angles' bits, the message bytes.
  // False (nothing written) when the bytes do not fit a block's length.
  bool WriteBlock(const uint32_t (&angleBits)[3], ByteSpan messages);
  // The same, with the messages encoded in the protocol in force, which
  // follows the server info and version messages written.
  bool WriteBlock(const uint32_t (&angleBits)[3], const std::vector<Message>& messages);
  const Protocol& protocol() const { return protocol_; }
  // Bytes as they are, such as a damaged tail kept whole.
  void WriteRaw(ByteSpan bytes);

  // False once a write to the stream failed.
  bool Ok() const { return static_cast<bool>(out_); }

 private:
  std::ostream& out_;
  std::vector<uint8_t> scratch_;
  Protocol protocol_;
};

}  // namespace kel::msg
