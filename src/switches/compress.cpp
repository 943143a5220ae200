// The compression walk.
#include "switches/compress.h"

#include <algorithm>

#include "demo/copy.h"
#include "parser/parser.h"
#include "parser/walk.h"
#include "switches/modes.h"

namespace kel {
namespace {

constexpr int32_t kLeadIn = 4;  // blocks 0 to 3 are always kept

// Copies block i whole and comes back to `resume` inside it.
void CopyAndResume(DemoStream& in, DemoStream& out_demo, const RunState& run, const BlockSpan& block, int64_t resume) {
  in.ClearLimit();
  CopyBlock(in, out_demo, run.blockOffsets, block.index);
  in.Seek(resume);
  in.SetLimit(block.end);
}

}  // namespace

const MessageEdits& CompressionEdits() {
  struct Edits : MessageEdits {
    Edits() { updates = Updates::kOnlyItsEntity; }
    bool PlayerChange(MessageSite&) const override { return true; }
  };
  static const Edits edits;
  return edits;
}

void CompressDemo(DemoStream& in, DemoStream& out_demo, RunState& run, int32_t blockLimit, int32_t entnumber,
                  std::ostream& out) {
  const int32_t blocks = std::min(blockLimit, static_cast<int32_t>(run.blockOffsets.size())) - 1;
  if (blocks <= 0) return;
  CopyBlockRange(in, out_demo, run.blockOffsets, 0, std::min(blocks, kLeadIn) - 1);
  // A number that names no entity would otherwise select a mode of the
  // parser that writes; -1 names nothing and selects nothing.
  const int reference = entnumber >= 0 && entnumber < kEntityLimit ? entnumber : -1;
  const ParserMode mode = ModeOf(kModeCompress, reference, Keeps::kNothing);  // nothing runs after it
  BlockWalker walker(in, run, mode, out, blocks);
  for (int32_t i = kLeadIn; i < blocks; ++i) {
    const BlockRun r = walker.Walk(i, [&](const BlockSpan& block, bool) {
      CopyAndResume(in, out_demo, run, block, in.Tell());
      return false;
    });
    if (r.dataEnded) return;
  }
}

}  // namespace kel
