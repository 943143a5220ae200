// Recipes that make, count or load blockfiles: -t, -b and -n.
#include <unistd.h>

#include "cli/files.h"
#include "cli/switches.h"
#include "codec/field_codec.h"
#include "command/print.h"
#include "demo/blockfile.h"

namespace kel::cli {

// The header is checked before the blockfile is opened with truncation, so a file that is not a
// demo leaves any existing blockfile untouched. CheckHeader returns a negative value for such a
// file, or else the offset where the block walk starts.
Status RecipeTable(Context& c) {
  codec::FileStream demo, blk;
  if (!OpenOrReport(c, demo, c.inputDemo, codec::OpenMode::kRead)) return Status::kFail;
  const int64_t first = CheckHeader(c, demo);
  if (first < 0) return Status::kFail;
  if (!OpenOrReport(c, blk, c.inputBlockfile, codec::OpenMode::kTruncate)) return Status::kFail;
  const demo::BlockCount found = demo::WriteBlockfile(demo, blk, first, c.out);
  // When WriteBlockfile reports pastOffsets, the demo is refused as too long and the partial
  // blockfile is closed and unlinked. A later recipe then finds no blockfile at all, not a
  // truncated table.
  if (found.pastOffsets) {
    RefuseLongDemo(c, c.inputDemo);
    CloseAll(c, {&demo, &blk});
    ::unlink(c.inputBlockfile.c_str());
    return Status::kFail;
  }
  return CloseAll(c, {&demo, &blk}) ? Status::kOk : Status::kFail;
}

Status RecipeCount(Context& c) {
  codec::FileStream blk;
  if (!OpenOrReport(c, blk, c.inputBlockfile, codec::OpenMode::kRead)) return Status::kFail;
  // A blockfile cut short (an interrupted or failed -t) holds no count, or
  // fewer entries than its count: "-1 blocks." or the count would pass for
  // a table.
  const int64_t size = blk.Size();
  // The size needed is 4 bytes of count plus 4 per entry. A count of 10 needs at least 44 bytes,
  // so a 30-byte file is refused. A count of zero or less skips the entry check and is printed as
  // it stands.
  const int32_t count = size < 4 ? -1 : codec::ReadLong(blk);
  if (size < 4 || (count > 0 && size < 4 + int64_t{4} * count)) {
    command::Print(c.out, "Blockfile %s does not match %s. Generate it again with -t.\n", c.inputBlockfile.c_str(),
                   c.inputDemo.c_str());
    return Status::kFail;
  }
  command::Print(c.out, "\n%d blocks.\n", count);
  return CloseAll(c, {&blk}) ? Status::kOk : Status::kFail;
}

Status RecipeNormalize(Context& c) {
  codec::FileStream demo, blk, outDemo, outBlk;
  if (!OpenOrReport(c, demo, c.inputDemo, codec::OpenMode::kRead) ||
      !OpenOrReport(c, blk, c.inputBlockfile, codec::OpenMode::kRead) ||
      !OpenOrReport(c, outDemo, c.outputDemo, codec::OpenMode::kUpdate) ||
      !OpenOrReport(c, outBlk, c.outputBlockfile, codec::OpenMode::kRead))
    return Status::kFail;
  demo::ReadBlockfile(blk, c.run.blockOffsets);
  demo::ReadBlockfile(outBlk, c.run.outputOffsets);
  command::Print(c.out, "NORMALIZAR NO ESTA  TERMINADA!!!.\n");
  return CloseAll(c, {&demo, &outDemo, &blk, &outBlk}) ? Status::kOk : Status::kFail;
}

}  // namespace kel::cli
