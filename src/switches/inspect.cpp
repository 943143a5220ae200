// Message inspection: the -p and -s passes.
#include "switches/inspect.h"

#include <cstdint>

#include "command/print.h"
#include "parser/parser.h"
#include "parser/walk.h"
#include "switches/modes.h"

namespace kel::switches {

// Block i needs the entry after it in the offset table too, so with 5 offsets only blocks 0 to 3
// pass and the others return without printing anything.
void ShowBlock(codec::DemoStream& in, parser::RunState& run, int i, int r, std::ostream& out, bool followProtocols) {
  const int64_t count = static_cast<int64_t>(run.blockOffsets.size());
  if (i < 0 || int64_t{i} + 1 >= count) return;  // the front end refuses such blocks
  // The protocol is set before EnterBlock so that the block's messages are decoded in it; without
  // followProtocols, any protocol left by an earlier pass is dropped.
  run.protocol = followProtocols ? parser::ProtocolAfterBlocks(in, run.blockOffsets, 0, i, msg::kDefaultProtocol)
                                 : msg::kDefaultProtocol;
  const demo::BlockSpan block = parser::EnterBlock(in, run.blockOffsets, i);
  command::Print(out, "Position %d.\n", static_cast<int>(block.begin));
  int64_t left = r;  // the first message is shown whatever the count
  const parser::ParserMode mode = ModeOf(parser::kShowAll, 0);
  // The count is tested after each message: r = 3 parses three messages, and r = 0 or below still
  // parses one, since --left then gives 0 or less.
  do {
    // Checked before each parse, so an empty block shows no message at all.
    if (in.Tell() >= block.end || in.Eof()) break;
    parser::ParseMessage(in, run, block, mode, out);
  } while (--left > 0);
  // LeaveBlock runs even after a break at the block's end or at Eof.
  parser::LeaveBlock(in, block, out);
}

void SearchDemo(codec::DemoStream& in, parser::RunState& run, int messageType, std::ostream& out) {
  const int64_t count = static_cast<int64_t>(run.blockOffsets.size());
  const parser::ParserMode mode = ModeOf(messageType, 0, parser::Keeps::kNothing);  // nothing runs after a search
  parser::BlockWalker walker(in, run, mode, out);
  for (int64_t i = 0; i + 1 < count; ++i) {
    // A walk that finds the data ended stops the whole search, not just this block.
    if (walker.Walk(static_cast<int32_t>(i)).dataEnded) return;
  }
}

}  // namespace kel::switches
