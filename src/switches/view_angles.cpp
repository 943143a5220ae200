// The view angles derived from the entity searched.
#include "switches/view_angles.h"

#include "camera/camera.h"
#include "message/message_codes.h"

namespace kel {

void DeriveViewAngles(MessageSite& at, int entity, uint32_t mask) {
  RunState& run = at.run;
  if (entity != run.camera) {
    AnglesOfOther(run.ent[static_cast<size_t>(entity)].angles, mask, run.changeangle);
    return;
  }
  if (run.track < 0 || run.track >= kEntityLimit || run.camera < 0 || run.camera >= kEntityLimit) return;
  run.changeangle =
      AimAt(run.ent[static_cast<size_t>(run.camera)].origin, run.ent[static_cast<size_t>(run.track)].origin);
}

const MessageEdits& ReadingEdits() {
  struct Edits : MessageEdits {
    void SearchedEntity(MessageSite& at, int entity, uint32_t mask) const override {
      DeriveViewAngles(at, entity, mask);
    }
  };
  static const Edits edits;
  return edits;
}

}  // namespace kel
