// Block augmentation for the stamp and camera writers.
#include "message/augment.h"

#include <string>

#include "codec/field_codec.h"
#include "demo/copy.h"
#include "demo/demo_file.h"
#include "message/message.h"
#include "message/message_codes.h"

namespace kel {
namespace {

// Camera baseline: entity 440, model 10, colormap 1, origin and angles zero.
constexpr msg::SpawnBaseline kCameraBaseline{kCameraEntity, 10, 0, 1, 0, {0, 0, 0}, {0, 0, 0}};

// Entity update 0x47DF: second mask byte, 16-bit entity, model, frame,
// then origin and angle pairs, all zero.
constexpr uint32_t kCameraUpdateMask = msg::kUpdateSignal | msg::kUpdateMoreBits | msg::kUpdateLongEntity |
                                       msg::kUpdateModel | msg::kUpdateFrame | msg::kUpdateOriginX |
                                       msg::kUpdateAngle0 | msg::kUpdateOriginY | msg::kUpdateAngle1 |
                                       msg::kUpdateOriginZ | msg::kUpdateAngle2;
constexpr msg::EntityUpdate kCameraUpdate{static_cast<uint8_t>(kCameraUpdateMask & 0xFF),
                                          static_cast<uint8_t>(kCameraUpdateMask >> 8),
                                          kCameraEntity,
                                          1,  // model index
                                          1,  // frame
                                          0,
                                          0,
                                          0,
                                          {0, 0, 0},
                                          {0, 0, 0}};

// Writes the messages' bytes; returns how many.
int64_t WriteMessages(DemoStream& out, std::initializer_list<msg::Message> messages) {
  std::vector<uint8_t> bytes;
  for (const msg::Message& m : messages) msg::EncodeMessage(m, bytes);
  for (const uint8_t b : bytes) WriteByte(out, b);
  return static_cast<int64_t>(bytes.size());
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
    extrasize = WriteMessages(out, {msg::CenterPrint{text}});
  } else if (msgtype == SPAWNCAMERA) {
    // The baseline goes before the closing SIGNONNUM 2, which is written again
    // after it. A block without that ending keeps all its bytes and gets the
    // baseline after them (writing over its last two bytes would cut a message).
    if (EndsWithSignon2(out, blocksize)) {
      out.SeekRelative(-2);
      extrasize = WriteMessages(out, {kCameraBaseline, msg::SignonNum{2}}) - 2;
    } else {
      extrasize = WriteMessages(out, {kCameraBaseline});
    }
  } else if (msgtype == UPDATECAMERA) {
    extrasize = WriteMessages(out, {kCameraUpdate});
  }
  blocksize += extrasize;
  out.SeekRelative(-blocksize);
  WriteLong(out, static_cast<int32_t>(blocksize - kBlockHeader));
  out.SeekRelative(blocksize - 4);
}

}  // namespace kel
