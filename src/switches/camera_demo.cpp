// The camera demo writer.
#include "switches/camera_demo.h"

#include "demo/copy.h"
#include "message/augment.h"
#include "message/message_codes.h"
#include "message/synthetic.h"
#include "parser/walk.h"

namespace kel::switches {

void WriteCameraDemo(codec::DemoStream& in, codec::DemoStream& out, const std::vector<int32_t>& blockOffsets,
                     bool followProtocols, int camera) {
  msg::Protocol protocol;
  int32_t walked = 0;  // the blocks whose protocol is followed: [0, walked)
  // Gives the protocol in force at the end of block i by walking only the blocks not yet walked,
  // from walked up to i, so calls must come with rising i. Without followProtocols it stays the
  // default-constructed protocol.
  const auto at = [&](int32_t i) -> const msg::Protocol& {
    if (!followProtocols) return protocol;
    protocol = parser::ProtocolAfterBlocks(in, blockOffsets, walked, i + 1, protocol);
    walked = i + 1;
    return protocol;
  };
  msg::WriteHeader(out);
  demo::CopyBlock(in, out, blockOffsets, 0);
  msg::AppendToBlock(in, out, blockOffsets, 1, msg::SPAWNCAMERA, at(1), camera);
  demo::CopyBlockRange(in, out, blockOffsets, 2, 4);
  const int32_t count = static_cast<int32_t>(blockOffsets.size());
  // The last block gets no camera update: with 8 offsets, blocks 5 and 6 get one and block 7 is
  // not written here.
  for (int32_t i = 5; i <= count - 2; ++i)
    msg::AppendToBlock(in, out, blockOffsets, i, msg::UPDATECAMERA, at(i), camera);
}

}  // namespace kel::switches
