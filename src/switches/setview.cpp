// The view change walk.
#include "switches/setview.h"

#include <algorithm>

#include "codec/field_codec.h"
#include "command/print.h"
#include "message/message_codes.h"
#include "parser/walk.h"
#include "switches/modes.h"
#include "switches/view_angles.h"

namespace kel {
bool NameViewEntity(MessageSite& at) {
  const int entity = at.mode.entity;
  if (entity == 0 || entity > kEntityLimit) return false;
  const int64_t field = at.stream.Tell() - 2;
  if (FitsInBlock(at.block, field, 2)) {
    at.stream.Seek(field);
    WriteShort(at.stream, entity);
  }
  Print(at.out, "Cambiado a entidad %d\n", entity);
  return true;
}

const MessageEdits& ViewEntityEdits() {
  struct Edits : MessageEdits {
    bool SetView(MessageSite& at) const override { return NameViewEntity(at); }
    void SearchedEntity(MessageSite& at, int entity, uint32_t mask) const override {
      DeriveViewAngles(at, entity, mask);
    }
  };
  static const Edits edits;
  return edits;
}

void SetViewTo(DemoStream& in, RunState& run, int entity, int32_t blockLimit, int changeflag, std::ostream& out) {
  const int32_t last = std::min(blockLimit, static_cast<int32_t>(run.blockOffsets.size())) - 1;
  if (in.Eof()) return;
  const ParserMode mode = ModeOf(SETVIEW, entity);
  BlockWalker walker(in, run, mode, out, last);
  for (int32_t i = 0; i < last; ++i) {
    const BlockRun r = walker.WalkToAnswer(i);
    if (r.dataEnded || (r.answer && changeflag == kQuickChange)) return;
  }
}

}  // namespace kel
