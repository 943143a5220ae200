// One line per message: the message's name and its fields in the order of
// their bytes, and raw lines for bytes that do not decode.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "message/protocol.h"
#include "textform/buffers.h"
#include "textform/line_scanner.h"

namespace kel::textform {

// At most this many bytes on one raw line.
inline constexpr size_t kRawPerLine = 32;

// "raw HH HH ...\n" lines, at most kRawPerLine bytes each.
void WriteRawLines(std::span<const uint8_t> bytes, OutputBuffer& out);

// The lines of a block's message bytes, in the level's protocol, which
// follows the block's server info and version messages.
void WriteMessageLines(std::span<const uint8_t> messages, msg::Protocol& protocol, OutputBuffer& out);

// Appends the bytes of the message line whose first word is `name` (the
// scanner stands after it) to `block`, in the level's protocol, which
// follows the server info and version lines. False when `name` names no
// message; a fault in its fields throws TextFault. With `inOrder`, fields
// in their byte order are read in one pass (the same bytes, the same faults).
bool ReadMessageLine(std::string_view name, LineScanner& scan, msg::Protocol& protocol, std::vector<uint8_t>& block,
                     bool inOrder = true);

}  // namespace kel::textform
