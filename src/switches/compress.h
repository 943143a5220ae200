// Demo compression: a new demo of the lead-in blocks and the blocks that
// concern one entity or change a player's name, frags or colours.
#pragma once

#include <cstdint>
#include <ostream>

#include "codec/demo_stream.h"
#include "parser/edits.h"
#include "parser/run_state.h"

namespace kel::switches {

// Copies blocks 0 to 3 of `in` to `out_demo`, then, from block 4 to
// blockLimit - 2, copies a block once for every message of it that the parser
// accepts in compression mode with `entnumber` as the reference entity.
// `in` is only read. Keeps no entity table or statistics for a pass after it.
void CompressDemo(codec::DemoStream& in, codec::DemoStream& out_demo, parser::RunState& run, int32_t blockLimit,
                  int32_t entnumber, std::ostream& out);

// The edits of Operation::kCompress, which change nothing but say which
// messages a compressed demo keeps: every name, frags or colours update, and
// the updates of the mode's entity (other updates are passed over).
const parser::MessageEdits& CompressionEdits();

}  // namespace kel::switches
