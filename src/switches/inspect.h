// Read-only inspection passes: one block in show mode, or a whole-demo walk.
#pragma once

#include <ostream>

#include "codec/demo_stream.h"
#include "parser/run_state.h"

namespace kel::switches {

// Prints "Position %d." with block i's first message, then decodes up to r
// messages of it in show mode (always at least one when the block has any).
// A walk that passes the block's end prints the out-of-step warning and stops.
// With `followProtocols` (a demo whose first level is not of protocol 15)
// the block is read in the protocol the blocks before it leave in force;
// without, in protocol 15, as a protocol-15 demo always was.
void ShowBlock(codec::DemoStream& in, parser::RunState& run, int i, int r, std::ostream& out,
               bool followProtocols = false);

// Walks every block of the loaded table, calling the parser with `messageType`
// as the search value: kShowAll shows every message, other values print only
// what the handlers print in every mode. Keeps no entity table or
// statistics for a pass after it.
void SearchDemo(codec::DemoStream& in, parser::RunState& run, int messageType, std::ostream& out);

}  // namespace kel::switches
