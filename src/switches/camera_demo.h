// The camera demo that -z and -k write: the input's blocks with the camera
// entity's baseline and a camera update added.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/demo_stream.h"
#include "message/message_codes.h"

namespace kel::switches {

// Writes the camera demo's blocks after its header line: the header block,
// block 0, block 1 with the camera baseline, blocks 2 to 4, then every later
// block with a camera update.
// With `followProtocols` (a demo whose first level is not of protocol 15)
// the camera's messages are encoded in the protocol in force at the end of
// the block they join; without, in protocol 15.
// The camera is entity `camera`.
void WriteCameraDemo(codec::DemoStream& in, codec::DemoStream& out, const std::vector<int32_t>& blockOffsets,
                     bool followProtocols = false, int camera = msg::kCameraEntity);

}  // namespace kel::switches
