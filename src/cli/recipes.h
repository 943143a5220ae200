// Pieces the recipes share.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/context.h"
#include "cli/files.h"
#include "codec/demo_stream.h"
#include "command/print.h"

namespace kel::cli {

// The in-place recipe: open the demo and its blockfile, announce, load and
// check the table, run the operation, close.
// `checkProtocol`: refuse a demo of another protocol once the table is
// loaded (a recipe with checks of its own asks in its operation instead).
template <typename Operation>
Status InPlace(Context& c, const char* announcement, codec::OpenMode mode, Operation operation,
               bool checkProtocol = true) {
  codec::FileStream demo, blk;
  if (!OpenOrReport(c, demo, c.inputDemo, mode) || !OpenOrReport(c, blk, c.inputBlockfile, codec::OpenMode::kRead))
    return Status::kFail;
  if (announcement != nullptr) command::Print(c.out, "%s", announcement);
  if (!LoadTable(c, demo, blk) || (checkProtocol && !RefuseUnreadable(c, demo))) return Status::kFail;
  const int32_t count = static_cast<int32_t>(c.run.blockOffsets.size());
  if (!operation(demo, count)) return Status::kFail;
  return CloseAll(c, {&demo, &blk}) ? Status::kOk : Status::kFail;
}

}  // namespace kel::cli
