// The view change walk.
#include "switches/setview.h"

#include <algorithm>

#include "codec/field_codec.h"
#include "command/print.h"
#include "message/message_codes.h"
#include "parser/walk.h"
#include "switches/modes.h"
#include "switches/view_angles.h"

namespace kel::switches {
bool NameViewEntity(parser::MessageSite& at) {
  const int entity = at.mode.entity;
  // This is the same range as OperationOf's set-view test. For any other entity number nothing is
  // written and false is returned.
  if (entity == 0 || entity > msg::kEntityLimit) return false;
  // The entity short is the two bytes just read, ending at the stream's position. When they lie
  // outside the block, nothing is written, but the change is still printed and true returned.
  const int64_t field = at.stream.Tell() - 2;
  if (parser::FitsInBlock(at.block, field, 2)) {
    at.stream.Seek(field);
    // Writing the short leaves the stream two bytes past `field`, where the parser stood before.
    codec::WriteShort(at.stream, entity);
  }
  command::Print(at.out, "Cambiado a entidad %d\n", entity);
  return true;
}

const parser::MessageEdits& ViewEntityEdits() {
  struct Edits : parser::MessageEdits {
    bool SetView(parser::MessageSite& at) const override { return NameViewEntity(at); }
    void SearchedEntity(parser::MessageSite& at, int entity, uint32_t mask) const override {
      DeriveViewAngles(at, entity, mask);
    }
  };
  static const Edits edits;
  return edits;
}

void SetViewTo(codec::DemoStream& in, parser::RunState& run, int entity, int32_t blockLimit, int changeflag,
               std::ostream& out) {
  // For example, blockLimit 10 with 6 offsets gives last = 5, so blocks 0 to 4 are walked.
  const int32_t last = std::min(blockLimit, static_cast<int32_t>(run.blockOffsets.size())) - 1;
  if (in.Eof()) return;
  const parser::ParserMode mode = ModeOf(msg::SETVIEW, entity);
  parser::BlockWalker walker(in, run, mode, out, last);
  for (int32_t i = 0; i < last; ++i) {
    const parser::BlockRun r = walker.WalkToAnswer(i);
    // kQuickChange stops at the first block that gives an answer; any other changeflag walks on to
    // `last`.
    if (r.dataEnded || (r.answer && changeflag == parser::kQuickChange)) return;
  }
}

}  // namespace kel::switches
