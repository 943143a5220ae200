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
  // `before` is printed even if the inputs then fail to open. `afterOpen` is printed only once the
  // output is open. `leadIn` is the figure NeedBlocks checks the table against before anything is
  // written: 4 for -1 and -m, and 5 for -z.
  if (before != nullptr) command::Print(c.out, "%s", before);
  codec::FileStream in, blk, out;
  if (!OpenOrReport(c, in, c.inputDemo, codec::OpenMode::kRead) ||
      !OpenOrReport(c, blk, c.inputBlockfile, codec::OpenMode::kRead))
    return Status::kFail;
  if (!LoadTable(c, in, blk) || !NeedBlocks(c, leadIn) || !check()) return Status::kFail;
  // -1 stamps whole blocks and works on any protocol.
  if (c.SwitchChar(1) != '1' && !RefuseUnreadable(c, in)) return Status::kFail;
  // The output is reached only after the table, block count, custom check and protocol checks have
  // all passed. A refused input therefore never gets to OpenNewDemo.
  if (!OpenNewDemo(c, out, c.outputDemo)) return Status::kFail;
  if (afterOpen != nullptr) command::Print(c.out, "%s", afterOpen);
  // `sizeof` takes the declared size of the whole array, so kHeaderLine must stay an array and not
  // become a pointer.
  out.Write(demo::kHeaderLine, sizeof demo::kHeaderLine);
  write(in, out);
  msg::WriteDisconnect(out);
  if (!CloseAll(c, {&in, &blk, &out})) return Status::kFail;
  // The block warning is shown only after every stream has closed without error.
  ShowBlockWarn(c.out);
  return Status::kOk;
}

bool NoCheck() { return true; }

}  // namespace

Status RecipeStamp(Context& c) {
  return NewDemo(c, "Centerprint on each block.\n", nullptr, 4, NoCheck,
                 [&](codec::DemoStream& in, codec::DemoStream& out) {
                   const std::vector<int32_t>& blockOffsets = c.run.blockOffsets;
                   // Blocks 0 to 3 are copied as they are. Blocks 4 through count - 2 each get a
                   // center-print appended. The last block is not written, and NewDemo writes the
                   // disconnect after the loop. With 10 blocks, blocks 4 to 8 are stamped.
                   demo::CopyBlockRange(in, out, blockOffsets, 0, 3);
                   const int32_t count = static_cast<int32_t>(blockOffsets.size());
                   for (int32_t i = 4; i <= count - 2; ++i)
                     msg::AppendToBlock(in, out, blockOffsets, i, msg::CENTERPRINT);
                 });
}

Status RecipeCopy(Context& c) {
  // The ranges are parsed from the third argument before any file is opened.
  const std::vector<demo::BlockRange> ranges = demo::ParseRangeList(c.Param(3));
  command::Print(c.out, "Copying blocks...\n");
  codec::FileStream in, blk;
  if (!OpenOrReport(c, in, c.inputDemo, codec::OpenMode::kRead) ||
      !OpenOrReport(c, blk, c.inputBlockfile, codec::OpenMode::kRead))
    return Status::kFail;
  // Into a demo that does not exist yet the copy is made on the other core
  // while the blockfile is checked.
  demo::RangesAhead ahead;
  // The callback runs inside LoadTable and starts RangesAhead with the offsets just loaded. Finish
  // later reports whether that copy produced the output.
  if (!LoadTable(c, in, blk, [&] { ahead.Start(c.inputDemo, c.outputDemo, c.run.blockOffsets, ranges); }))
    return Status::kFail;
  // Both ends of every range go through BlockInDemo. Any failure returns kFail before Finish is
  // called.
  for (const demo::BlockRange& r : ranges)
    if (!BlockInDemo(c, r.first) || !BlockInDemo(c, r.last)) return Status::kFail;
  if (ahead.Finish(msg::DisconnectBlock())) {
    if (!CloseAll(c, {&in, &blk})) return Status::kFail;
    ShowBlockWarn(c.out);
    return Status::kOk;
  }
  // When Finish returns false, the same header, ranges and disconnect are written here, in one
  // pass on this thread.
  codec::FileStream out;
  if (!OpenNewDemo(c, out, c.outputDemo)) return Status::kFail;
  out.Write(demo::kHeaderLine, sizeof demo::kHeaderLine);
  demo::CopyRanges(in, out, c.run.blockOffsets, ranges);
  msg::WriteDisconnect(out);
  if (!CloseAll(c, {&in, &blk, &out})) return Status::kFail;
  ShowBlockWarn(c.out);
  return Status::kOk;
}

Status RecipeCamera(Context& c) {
  return NewDemo(c, nullptr, "Adding a Camera...\n", 5, NoCheck, [&](codec::FileStream& in, codec::DemoStream& out) {
    switches::WriteCameraDemo(in, out, c.run.blockOffsets, FollowsProtocols(c, in), c.run.camera);
  });
}

Status RecipeCompress(Context& c) {
  // The reference entity is the third argument, bounded by kLastEntity in the table.
  // CompressDemo's stream starts with the header line from NewDemo, followed by msg::WriteHeader.
  const int32_t entity = c.Number(3);
  return NewDemo(c, "Compressing demo...\n", nullptr, 4, NoCheck, [&](codec::DemoStream& in, codec::DemoStream& out) {
    msg::WriteHeader(out);
    switches::CompressDemo(in, out, c.run, static_cast<int32_t>(c.run.blockOffsets.size()), entity, c.out);
  });
}

}  // namespace kel::cli
