// The view angles derived from the entity searched.
#include "switches/view_angles.h"

#include "camera/camera.h"
#include "message/message_codes.h"

namespace kel::switches {

void DeriveViewAngles(parser::MessageSite& at, int entity, uint32_t mask) {
  parser::RunState& run = at.run;
  if (entity != run.camera) {
    // For an entity other than the camera, the angles stored for it are combined with the update's
    // mask into run.changeangle. `entity` is used as an index here without the range test below.
    camera::AnglesOfOther(run.ent[static_cast<size_t>(entity)].angles, mask, run.changeangle);
    return;
  }
  // Both indices must lie in the entity table. If either does not, changeangle keeps its earlier
  // value.
  if (run.track < 0 || run.track >= msg::kEntityLimit || run.camera < 0 || run.camera >= msg::kEntityLimit) return;
  run.changeangle =
      camera::AimAt(run.ent[static_cast<size_t>(run.camera)].origin, run.ent[static_cast<size_t>(run.track)].origin);
}

const parser::MessageEdits& ReadingEdits() {
  struct Edits : parser::MessageEdits {
    // Only SearchedEntity is overridden, so a read pass writes nothing to the demo.
    void SearchedEntity(parser::MessageSite& at, int entity, uint32_t mask) const override {
      DeriveViewAngles(at, entity, mask);
    }
  };
  static const Edits edits;
  return edits;
}

}  // namespace kel::switches
