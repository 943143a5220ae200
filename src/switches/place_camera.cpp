// The camera placement edit and the region table it reads.
#include "switches/place_camera.h"

#include <cstdint>
#include <variant>
#include <vector>

#include "camera/camera.h"
#include "codec/field_codec.h"
#include "message/message.h"
#include "message/message_codes.h"

namespace kel::switches {
namespace {

constexpr uint32_t kPlacement = msg::kUpdateOriginX | msg::kUpdateOriginY | msg::kUpdateOriginZ | msg::kUpdateAngle0 |
                                msg::kUpdateAngle1 | msg::kUpdateAngle2;

bool InTable(int entity) { return entity >= 0 && entity < msg::kEntityLimit; }

// The camera update of a 666 or 999 level, decoded in its protocol and
// encoded again with the placement at the level's widths: the same length,
// and the same bytes but for the placement.
void PlaceWideCamera(parser::MessageSite& at) {
  const int64_t end = at.stream.Tell();
  const int64_t length = end - at.start;
  uint8_t bytes[64];
  const auto size = static_cast<size_t>(length);
  if (!parser::FitsInBlock(at.block, at.start, length) || size > sizeof bytes) return;
  at.stream.Seek(at.start);
  if (at.stream.Read(bytes, size) != size) {
    at.stream.Seek(end);
    return;
  }
  const msg::Decoded d = msg::DecodeMessage(msg::ByteSpan{bytes, size}, 0, at.run.protocol);
  const auto* decoded = std::get_if<msg::EntityUpdate>(&d.message);
  if (d.status != msg::DecodeStatus::kOk || decoded == nullptr || d.end != size) {
    at.stream.Seek(end);
    return;
  }
  msg::EntityUpdate update = *decoded;
  const camera::Vec3 point = camera::CameraPoint(at.run.ent[static_cast<size_t>(at.run.track)].origin, at.run.region);
  for (size_t k = 0; k < 3; ++k) {
    // Eighths as protocol 15's camera gets them; the wider encodings at the
    // nearest step, clamped to their range.
    const msg::CoordEncoding e = at.run.protocol.Coords();
    if (e == msg::CoordEncoding::k16) {
      update.origin[k] = codec::CoordSteps(point[k]);
    } else {
      msg::StoreCoord(point[k], e, &update.origin[k]);
    }
    update.angles[k] = 0;
  }
  std::vector<uint8_t> encoded;
  msg::EncodeMessage(update, at.run.protocol, encoded);
  at.stream.Seek(at.start);
  if (encoded.size() == size) at.stream.Write(encoded.data(), size);
  at.stream.Seek(end);
}

}  // namespace

void LoadMapRegions(parser::MessageSite& at) {
  if (camera::LoadRegions(at.run.mapName, at.run.region, at.out).loaded < camera::kRegionLeastForFilming)
    ++at.run.regionmisses;
}

parser::Taken PlaceCamera(parser::MessageSite& at, int entity, uint32_t mask) {
  if (entity != at.run.camera) return parser::Taken::kNo;
  if ((mask & kPlacement) != kPlacement || !InTable(at.run.track)) return parser::Taken::kAnswer;
  if (!parser::FastLayouts(at.run)) {
    PlaceWideCamera(at);
    return parser::Taken::kAnswer;
  }
  // The transparency floats follow the placement, and their kind decides
  // the update's length: such an update (never one the camera demo writes)
  // is left as it is.
  if (mask & msg::kUpdateTransparency) return parser::Taken::kAnswer;
  // The update is decoded, its placement changed and encoded again: the
  // same length, and the same bytes but for the placement.
  const int64_t end = at.stream.Tell();
  const auto type = static_cast<uint8_t>(msg::UPDATEENTITY | (mask & 0x7Fu));
  const auto length = static_cast<int64_t>(msg::EntityUpdateLength(type, static_cast<uint8_t>(mask >> 8)));
  const int64_t start = end - length;
  if (!parser::FitsInBlock(at.block, start, length)) return parser::Taken::kAnswer;
  uint8_t bytes[32];  // an update without the transparency floats is at most 18 bytes long
  const auto size = static_cast<size_t>(length);
  at.stream.Seek(start);
  if (size > sizeof bytes || at.stream.Read(bytes, size) != size) {
    at.stream.Seek(end);
    return parser::Taken::kAnswer;
  }
  msg::EntityUpdate update;
  msg::DecodeEntityUpdate(bytes, update);
  const camera::Vec3 point = camera::CameraPoint(at.run.ent[static_cast<size_t>(at.run.track)].origin, at.run.region);
  for (size_t k = 0; k < 3; ++k) {
    update.origin[k] = codec::CoordSteps(point[k]);
    update.angles[k] = 0;
  }
  at.stream.Seek(start);
  at.stream.Write(bytes, msg::EncodeEntityUpdate(update, bytes));
  at.stream.Seek(end);
  return parser::Taken::kAnswer;
}

const parser::MessageEdits& CameraEdits() {
  struct Edits : parser::MessageEdits {
    Edits() {
      updates = Updates::kHooked;
      hookEntity = msg::kCameraEntity;
    }
    void MapNamed(parser::MessageSite& at) const override { LoadMapRegions(at); }
    parser::Taken EntityUpdate(parser::MessageSite& at, int entity, uint32_t mask) const override {
      return PlaceCamera(at, entity, mask);
    }
  };
  static const Edits edits;
  return edits;
}

}  // namespace kel::switches
