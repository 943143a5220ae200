// Block augmentation for the stamp and camera writers.
#include "message/augment.h"

#include <string>

#include "codec/field_codec.h"
#include "demo/demo_file.h"
#include "message/message.h"
#include "message/message_codes.h"

namespace kel::msg {
namespace {

// Camera baseline: entity 440, model 10, colormap 1, origin and angles zero.
constexpr msg::SpawnBaseline kCameraBaseline{kCameraEntity, 10, 0, 1, 0, {0, 0, 0}, {0, 0, 0}};

// Entity update 0x47DF: second mask byte, 16-bit entity, model, frame,
// then origin and angle pairs, all zero.
constexpr uint32_t kCameraUpdateMask = msg::kUpdateSignal | msg::kUpdateMoreBits | msg::kUpdateLongEntity |
                                       msg::kUpdateModel | msg::kUpdateFrame | msg::kUpdateOriginX |
                                       msg::kUpdateAngle0 | msg::kUpdateOriginY | msg::kUpdateAngle1 |
                                       msg::kUpdateOriginZ | msg::kUpdateAngle2;
constexpr msg::EntityUpdate kCameraUpdate{.typeByte = static_cast<uint8_t>(kCameraUpdateMask & 0xFF),
                                          .moreBits = static_cast<uint8_t>(kCameraUpdateMask >> 8),
                                          .entity = kCameraEntity,
                                          .model = 1,
                                          .frame = 1};

// The camera update as bytes, encoded once.
const std::vector<uint8_t>& CameraUpdateBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b;
    msg::EncodeMessage(kCameraUpdate, msg::kDefaultProtocol, b);
    return b;
  }();
  return bytes;
}

// True when the messages end with SIGNONNUM 2 (as bytes: the check looks at
// the last two bytes, whatever message they belong to).
bool EndsWithSignon2(const std::vector<uint8_t>& messages) {
  const size_t n = messages.size();
  return n >= 2 && messages[n - 2] == SIGNONNUM && messages[n - 1] == 2;
}

}  // namespace

void AppendToBlock(codec::DemoStream& in, codec::DemoStream& out, const std::vector<int32_t>& blockOffsets, int32_t num,
                   int messageType, const msg::Protocol& protocol, int camera) {
  const size_t i = static_cast<size_t>(num);
  const int64_t from = blockOffsets[i];
  const int64_t blocksize = int64_t{blockOffsets[i + 1]} - from;
  const size_t body = static_cast<size_t>(blocksize > demo::kBlockHeader ? blocksize - demo::kBlockHeader : 0);
  if ((messageType == UPDATECAMERA || messageType == CENTERPRINT) && protocol == msg::kDefaultProtocol &&
      camera == kCameraEntity) {
    // The usual case: the view angles and messages straight from the input's
    // window, then the new message after them.
    size_t held = 0;
    const uint8_t* record = in.View(from + 4, demo::kBlockHeader - 4 + body, &held);
    if (held >= demo::kBlockHeader - 4 + body) {
      // Reused from block to block: no allocation per block.
      thread_local std::vector<uint8_t> centerPrint;
      if (messageType == CENTERPRINT) {
        centerPrint.clear();
        msg::EncodeMessage(msg::CenterPrint{std::to_string(num)}, msg::kDefaultProtocol, centerPrint);
      }
      const std::vector<uint8_t>& added = messageType == CENTERPRINT ? centerPrint : CameraUpdateBytes();
      codec::WriteLong(out, static_cast<int32_t>(body + added.size()));
      out.Write(record, demo::kBlockHeader - 4 + body);
      out.Write(added.data(), added.size());
      in.Seek(from + demo::kBlockHeader + static_cast<int64_t>(body));  // where reading the record leaves it
      return;
    }
  }
  // The record as it stands: its length field is replaced, its three view
  // angles and its messages are kept.
  uint8_t angles[demo::kBlockHeader - 4] = {};
  in.Seek(from + 4);
  in.Read(angles, sizeof angles);
  std::vector<uint8_t> messages(
      static_cast<size_t>(blocksize > demo::kBlockHeader ? blocksize - demo::kBlockHeader : 0));
  messages.resize(in.Read(messages.data(), messages.size()));

  msg::SpawnBaseline baseline = kCameraBaseline;
  baseline.entity = static_cast<int16_t>(camera);
  msg::EntityUpdate update = kCameraUpdate;
  update.entity = static_cast<int16_t>(camera);
  if (messageType == CENTERPRINT) {
    msg::EncodeMessage(msg::CenterPrint{std::to_string(num)}, protocol, messages);
  } else if (messageType == SPAWNCAMERA) {
    // The baseline goes before the closing SIGNONNUM 2, which is written again
    // after it. A block without that ending keeps all its bytes and gets the
    // baseline after them (inserting before its last two bytes would cut a message).
    if (EndsWithSignon2(messages)) {
      messages.resize(messages.size() - 2);
      msg::EncodeMessage(baseline, protocol, messages);
      msg::EncodeMessage(msg::SignonNum{2}, protocol, messages);
    } else {
      msg::EncodeMessage(baseline, protocol, messages);
    }
  } else if (messageType == UPDATECAMERA) {
    msg::EncodeMessage(update, protocol, messages);
  }
  codec::WriteLong(out, static_cast<int32_t>(messages.size()));
  out.Write(angles, sizeof angles);
  out.Write(messages.data(), messages.size());
}

}  // namespace kel::msg
