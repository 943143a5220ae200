// The camera placement edit and the region table it reads.
#include "ops/place_camera.h"

#include "camera/camera.h"
#include "codec/field_codec.h"
#include "message/message_codes.h"

namespace kel {
namespace {

// These are all six origin and angle bits: only an update that carries every one of them has its
// placement rewritten.
constexpr uint32_t kPlacement = msg::kUpdateOriginX | msg::kUpdateOriginY | msg::kUpdateOriginZ | msg::kUpdateAngle0 |
                                msg::kUpdateAngle1 | msg::kUpdateAngle2;
// Origin x, angle 0, origin y, angle 1, origin z, angle 2: the message's last bytes.
constexpr int64_t kPlacementLength = 9;

// This bounds the tracked entity before it indexes run.ent.
bool InTable(int entity) { return entity >= 0 && entity < kEntityLimit; }

}  // namespace

void LoadMapRegions(MessageSite& at) {
  // When a map's region load yields no regions, the miss is counted in run.regionmisses and the
  // walk goes on.
  if (LoadRegions(at.run.mapName, at.run.region, at.out).loaded == 0) ++at.run.regionmisses;
}

// Only the camera entity's updates are taken, and once taken the parser answers true even when no
// rewrite happens (missing bits, an untracked entity, or bytes outside the block).
Taken PlaceCamera(MessageSite& at, int entity, uint32_t mask) {
  if (entity != kCameraEntity) return Taken::kNo;
  if ((mask & kPlacement) != kPlacement || !InTable(at.run.track)) return Taken::kAnswer;
  const int64_t end = at.stream.Tell();
  // The parser leaves the stream just after the update, so the nine placement bytes end at the
  // current position.
  const int64_t start = end - kPlacementLength;
  if (!FitsInBlock(at.block, start, kPlacementLength)) return Taken::kAnswer;
  const vec3 point = CameraPoint(at.run.ent[static_cast<size_t>(at.run.track)].orgn, at.run.region);
  at.stream.Seek(start);
  // Writing each coordinate followed by a zero angle reproduces the interleaved layout, so the
  // camera's angles all become zero.
  for (const float coord : point) {
    WriteCoord(at.stream, coord);
    WriteAngle(at.stream, 0.0f);
  }
  // This restores the position so the parser goes on after the update.
  at.stream.Seek(end);
  return Taken::kAnswer;
}

const MessageEdits& CameraEdits() {
  struct Edits : MessageEdits {
    Edits() {
      // kHooked with hookEntity set means the parser asks EntityUpdate only about the camera
      // entity's updates.
      updates = Updates::kHooked;
      hookEntity = kCameraEntity;
    }
    void MapNamed(MessageSite& at) const override { LoadMapRegions(at); }
    Taken EntityUpdate(MessageSite& at, int entity, uint32_t mask) const override {
      return PlaceCamera(at, entity, mask);
    }
  };
  // One function-local instance is built on first use and shared by every mode that places the
  // camera.
  static const Edits edits;
  return edits;
}

}  // namespace kel
