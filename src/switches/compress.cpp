// The compression walk.
#include "switches/compress.h"

#include <algorithm>

#include "demo/copy.h"
#include "parser/parser.h"
#include "parser/walk.h"
#include "switches/modes.h"

namespace kel::switches {
namespace {

constexpr int32_t kLeadIn = 4;  // blocks 0 to 3 are always kept

// Copies block i whole and comes back to `resume` inside it.
void CopyAndResume(codec::DemoStream& in, codec::DemoStream& out_demo, const parser::RunState& run,
                   const demo::BlockSpan& block, int64_t resume) {
  in.ClearLimit();
  demo::CopyBlock(in, out_demo, run.blockOffsets, block.index);
  in.Seek(resume);
  in.SetLimit(block.end);
}

}  // namespace

const parser::MessageEdits& CompressionEdits() {
  struct Edits : parser::MessageEdits {
    Edits() { updates = Updates::kOnlyItsEntity; }
    bool PlayerChange(parser::MessageSite&) const override { return true; }
  };
  static const Edits edits;
  return edits;
}

void CompressDemo(codec::DemoStream& in, codec::DemoStream& out_demo, parser::RunState& run, int32_t blockLimit,
                  int32_t entnumber, std::ostream& out) {
  const int32_t blocks = std::min(blockLimit, static_cast<int32_t>(run.blockOffsets.size())) - 1;
  if (blocks <= 0) return;
  demo::CopyBlockRange(in, out_demo, run.blockOffsets, 0, std::min(blocks, kLeadIn) - 1);
  // A number that names no entity would otherwise select a mode of the
  // parser that writes; -1 names nothing and selects nothing.
  const int reference = entnumber >= 0 && entnumber < msg::kEntityLimit ? entnumber : -1;
  const parser::ParserMode mode =
      ModeOf(parser::kModeCompress, reference, parser::Keeps::kNothing);  // nothing runs after it
  parser::BlockWalker walker(in, run, mode, out, blocks);
  for (int32_t i = kLeadIn; i < blocks; ++i) {
    const parser::BlockRun r = walker.Walk(i, [&](const demo::BlockSpan& block, bool) {
      CopyAndResume(in, out_demo, run, block, in.Tell());
      return false;
    });
    if (r.dataEnded) return;
  }
}

}  // namespace kel::switches
