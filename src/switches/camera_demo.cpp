// The camera demo writer.
#include "switches/camera_demo.h"

#include "demo/copy.h"
#include "message/augment.h"
#include "message/message_codes.h"
#include "message/synthetic.h"
#include "parser/walk.h"

namespace kel {

void WriteCameraDemo(DemoStream& in, DemoStream& out, const std::vector<int32_t>& blockOffsets, bool followProtocols,
                     int camera) {
  msg::Protocol protocol;
  int32_t walked = 0;  // the blocks whose protocol is followed: [0, walked)
  const auto at = [&](int32_t i) -> const msg::Protocol& {
    if (!followProtocols) return protocol;
    protocol = ProtocolAfterBlocks(in, blockOffsets, walked, i + 1, protocol);
    walked = i + 1;
    return protocol;
  };
  WriteHeader(out);
  CopyBlock(in, out, blockOffsets, 0);
  AppendToBlock(in, out, blockOffsets, 1, SPAWNCAMERA, at(1), camera);
  CopyBlockRange(in, out, blockOffsets, 2, 4);
  const int32_t count = static_cast<int32_t>(blockOffsets.size());
  for (int32_t i = 5; i <= count - 2; ++i) AppendToBlock(in, out, blockOffsets, i, UPDATECAMERA, at(i), camera);
}

}  // namespace kel
