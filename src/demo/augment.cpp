// Block augmentation for the stamp and camera writers.
#include "demo/augment.h"

#include <string>

#include "codec/field_codec.h"
#include "demo/copy.h"
#include "demo/demo_file.h"
#include "demo/message_codes.h"

namespace kel {
namespace {

// Camera baseline: entity 440, model 10, colormap 1, origin and angles zero.
void WriteCameraBaseline(DemoStream& out) {
  WriteByte(out, SPAWNBASELINE);
  WriteShort(out, kCameraEntity);
  WriteByte(out, 10);  // model index
  WriteByte(out, 0);   // frame
  WriteByte(out, 1);   // colormap
  WriteByte(out, 0);   // skin
  for (int k = 0; k < 3; ++k) {
    WriteCoord(out, 0.0f);
    WriteAngle(out, 0.0f);
  }
}

// Entity update 0x47DF: second mask byte, 16-bit entity, model, frame,
// then origin and angle pairs, all zero.
void WriteCameraUpdate(DemoStream& out) {
  const uint32_t mask =
      bits[7] | bits[0] | bits[14] | bits[10] | bits[6] | bits[1] | bits[8] | bits[2] | bits[4] | bits[3] | bits[9];
  WriteByte(out, static_cast<int>(mask & 0xFF));
  WriteByte(out, static_cast<int>(mask >> 8));
  WriteShort(out, kCameraEntity);
  WriteByte(out, 1);  // model index
  WriteByte(out, 1);  // frame
  for (int k = 0; k < 3; ++k) {
    WriteCoord(out, 0.0f);
    WriteAngle(out, 0.0f);
  }
}

// True when the copied block's messages end with SIGNONNUM 2.
bool EndsWithSignon2(DemoStream& out, int64_t blocksize) {
  if (blocksize < kBlockHeader + 2) return false;
  out.SeekRelative(-2);
  const int a = ReadByte(out);
  const int b = ReadByte(out);
  return a == SIGNONNUM && b == 2;
}

}  // namespace

void AppendToBlock(DemoStream& in, DemoStream& out, const std::vector<int32_t>& blp, int32_t num, int msgtype) {
  int64_t blocksize = int64_t{blp[static_cast<size_t>(num) + 1]} - blp[static_cast<size_t>(num)];
  CopiarBlock(in, out, blp, num);
  int64_t extrasize = 0;
  if (msgtype == CENTERPRINT) {
    const std::string text = std::to_string(num);
    WriteByte(out, CENTERPRINT);
    WriteString(out, text);
    extrasize = static_cast<int64_t>(text.size()) + 2;
  } else if (msgtype == SPAWNCAMERA) {
    // The baseline goes before the closing SIGNONNUM 2, which is written again
    // after it. A block without that ending keeps all its bytes and gets the
    // baseline after them (writing over its last two bytes would cut a message).
    if (EndsWithSignon2(out, blocksize)) {
      out.SeekRelative(-2);
      WriteCameraBaseline(out);
      WriteByte(out, SIGNONNUM);
      WriteByte(out, 2);
    } else {
      WriteCameraBaseline(out);
    }
    extrasize = 16;
  } else if (msgtype == UPDATECAMERA) {
    WriteCameraUpdate(out);
    extrasize = 15;
  }
  blocksize += extrasize;
  out.SeekRelative(-blocksize);
  WriteLong(out, static_cast<int32_t>(blocksize - kBlockHeader));
  out.SeekRelative(blocksize - 4);
}

}  // namespace kel
