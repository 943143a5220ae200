// Recipes that write a new demo from the blocks of another: -1, -c, -z, -m.
#include <string>
#include <vector>

#include "cli/files.h"
#include "cli/recipes.h"
#include "cli/switches.h"
#include "command/print.h"
#include "demo/copy.h"
#include "demo/demo_file.h"
#include "message/augment.h"
#include "message/message_codes.h"
#include "message/synthetic.h"
#include "switches/camera_demo.h"
#include "switches/compress.h"

namespace kel::cli {

namespace {

// The new-demo recipe: every check before the output is opened, then the
// header line, the operation's blocks and the disconnect block.
template <typename Check, typename Write>
Status NewDemo(Context& c, const char* before, const char* afterOpen, int32_t leadIn, Check check, Write write) {
  if (before != nullptr) Print(c.out, "%s", before);
  FileStream in, blk, out;
  if (!OpenOrReport(c, in, c.inputDemo, OpenMode::kRead) || !OpenOrReport(c, blk, c.inputBlockfile, OpenMode::kRead))
    return Status::kFail;
  if (!LoadTable(c, in, blk) || !NeedBlocks(c, leadIn) || !check()) return Status::kFail;
  // -1 stamps whole blocks and works on any protocol.
  if (c.SwitchChar(1) != '1' && !RefuseOtherProtocol(c, in)) return Status::kFail;
  if (!OpenNewDemo(c, out, c.outputDemo)) return Status::kFail;
  if (afterOpen != nullptr) Print(c.out, "%s", afterOpen);
  out.Write(kHeaderLine, sizeof kHeaderLine);
  write(in, out);
  WriteDisconnect(out);
  if (!CloseAll(c, {&in, &blk, &out})) return Status::kFail;
  ShowBlockWarn(c.out);
  return Status::kOk;
}

bool NoCheck() { return true; }

}  // namespace

Status RecipeStamp(Context& c) {
  return NewDemo(c, "Centerprint on each block.\n", nullptr, 4, NoCheck, [&](DemoStream& in, DemoStream& out) {
    const std::vector<int32_t>& blockOffsets = c.run.blockOffsets;
    CopyBlockRange(in, out, blockOffsets, 0, 3);
    const int32_t count = static_cast<int32_t>(blockOffsets.size());
    for (int32_t i = 4; i <= count - 2; ++i) AppendToBlock(in, out, blockOffsets, i, CENTERPRINT);
  });
}

Status RecipeCopy(Context& c) {
  const std::vector<BlockRange> ranges = ParseRangeList(c.Param(3));
  Print(c.out, "Copying blocks...\n");
  FileStream in, blk;
  if (!OpenOrReport(c, in, c.inputDemo, OpenMode::kRead) || !OpenOrReport(c, blk, c.inputBlockfile, OpenMode::kRead))
    return Status::kFail;
  // Into a demo that does not exist yet the copy is made on the other core
  // while the blockfile is checked.
  RangesAhead ahead;
  if (!LoadTable(c, in, blk, [&] { ahead.Start(c.inputDemo, c.outputDemo, c.run.blockOffsets, ranges); }))
    return Status::kFail;
  for (const BlockRange& r : ranges)
    if (!BlockInDemo(c, r.first) || !BlockInDemo(c, r.last)) return Status::kFail;
  if (ahead.Finish(DisconnectBlock())) {
    if (!CloseAll(c, {&in, &blk})) return Status::kFail;
    ShowBlockWarn(c.out);
    return Status::kOk;
  }
  FileStream out;
  if (!OpenNewDemo(c, out, c.outputDemo)) return Status::kFail;
  out.Write(kHeaderLine, sizeof kHeaderLine);
  CopyRanges(in, out, c.run.blockOffsets, ranges);
  WriteDisconnect(out);
  if (!CloseAll(c, {&in, &blk, &out})) return Status::kFail;
  ShowBlockWarn(c.out);
  return Status::kOk;
}

Status RecipeCamera(Context& c) {
  return NewDemo(c, nullptr, "Adding a Camera...\n", 5, NoCheck,
                 [&](DemoStream& in, DemoStream& out) { WriteCameraDemo(in, out, c.run.blockOffsets); });
}

Status RecipeCompress(Context& c) {
  const int32_t entity = c.Number(3);
  return NewDemo(c, "Compressing demo...\n", nullptr, 4, NoCheck, [&](DemoStream& in, DemoStream& out) {
    WriteHeader(out);
    CompressDemo(in, out, c.run, static_cast<int32_t>(c.run.blockOffsets.size()), entity, c.out);
  });
}

}  // namespace kel::cli
