// Recipes that write a new demo from the blocks of another: -1, -c, -z, -m.
#include "cli/files.h"
#include "cli/recipes.h"
#include "cli/switches.h"
#include "command/print.h"
#include "demo/copy.h"
#include "demo/demo_file.h"
#include "message/augment.h"
#include "message/message_codes.h"
#include "message/synthetic.h"
#include "ops/camera_demo.h"
#include "ops/compress.h"

namespace kel::cli {

namespace {

// The new-demo recipe: every check before the output is opened, then the
// header line, the operation's blocks and the disconnect block.
template <typename Check, typename Write>
Status NewDemo(Context& c, const char* before, const char* afterOpen, int32_t leadIn, Check check, Write write) {
  if (before != nullptr) Print(c.out, "%s", before);
  FileStream in, blk, out;
  if (!OpenOrReport(c, in, c.INP_FILE, OpenMode::kRead) || !OpenOrReport(c, blk, c.BLK_FILE, OpenMode::kRead))
    return Status::kFail;
  if (!LoadTable(c, in, blk) || !NeedBlocks(c, leadIn) || !check()) return Status::kFail;
  if (!OpenNewDemo(c, out, c.OUT_FILE)) return Status::kFail;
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
    const std::vector<int32_t>& blp = c.run.blpos;
    CopiarRangoBlocks(in, out, blp, 0, 3);
    const int32_t count = static_cast<int32_t>(blp.size());
    for (int32_t i = 4; i <= count - 2; ++i) AppendToBlock(in, out, blp, i, CENTERPRINT);
  });
}

Status RecipeCopy(Context& c) {
  const std::vector<BlockRange> ranges = ParseRangeList(c.Param(3));
  const auto check = [&] {
    for (const BlockRange& r : ranges)
      if (!BlockInDemo(c, r.desde) || !BlockInDemo(c, r.hasta)) return false;
    return true;
  };
  return NewDemo(c, "Copying blocks...\n", nullptr, 0, check,
                 [&](DemoStream& in, DemoStream& out) { CopiarDeArgv(in, out, c.run.blpos, ranges); });
}

Status RecipeCamera(Context& c) {
  return NewDemo(c, nullptr, "Adding a Camera...\n", 5, NoCheck,
                 [&](DemoStream& in, DemoStream& out) { WriteCameraDemo(in, out, c.run.blpos); });
}

Status RecipeCompress(Context& c) {
  const int32_t entity = c.Number(3);
  return NewDemo(c, "Compressing demo...\n", nullptr, 4, NoCheck, [&](DemoStream& in, DemoStream& out) {
    WriteHeader(out);
    ComprimirDemo(in, out, c.run, static_cast<int32_t>(c.run.blpos.size()), entity, c.out);
  });
}

}  // namespace kel::cli
