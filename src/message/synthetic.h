// The two blocks of the program's own making: header and disconnect.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/demo_stream.h"

namespace kel::msg {

// 68 bytes: three console commands that hide the weapon, crosshair and flashes.
void WriteHeader(codec::DemoStream& out);
// 17 bytes at the end of the stream: one DISCONNECT message.
void WriteDisconnect(codec::DemoStream& out);
// The same block as bytes.
std::vector<uint8_t> DisconnectBlock();

}  // namespace kel::msg
