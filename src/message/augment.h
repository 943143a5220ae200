// Copying a block with messages of the program's own making added at its end.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/demo_stream.h"
#include "message/message_codes.h"
#include "message/protocol.h"

namespace kel::msg {

// Copies block `num` of `in` to `out` and adds, by `messageType`: a CENTERPRINT
// of the block number, the camera baseline (SPAWNCAMERA) or the 15-byte
// camera update (UPDATECAMERA); then rewrites the block's length field.
// The messages are encoded in `protocol`, the one in force at the block's end.
// The camera is entity `camera`.
void AppendToBlock(codec::DemoStream& in, codec::DemoStream& out, const std::vector<int32_t>& blockOffsets, int32_t num,
                   int messageType, const msg::Protocol& protocol = msg::kDefaultProtocol, int camera = kCameraEntity);

}  // namespace kel::msg
