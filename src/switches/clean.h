// Demo cleaning: blanks damage messages and neutralises the recording
// player's per-frame data, in place, block by block.
#pragma once

#include <cstdint>
#include <ostream>

#include "codec/demo_stream.h"
#include "parser/edits.h"
#include "parser/parser.h"
#include "parser/run_state.h"

namespace kel::switches {

// Runs every message of blocks 0 to blockLimit - 2 (offsets in run.blockOffsets) through
// the parser in the removal mode `cleantype` (kModeBlankDamage, kModeCleanClientData,
// kModeCleanAll or kModeAnglesOnly). Stops at the end of the file. `keeps` says
// what of the demo state the passes after it read.
void CleanDemo(codec::DemoStream& in, parser::RunState& run, int32_t blockLimit, int cleantype, std::ostream& out,
               parser::Keeps keeps = parser::Keeps::kAll);

// The edits of the four cleaning operations (kBlankDamage, kCleanClientData,
// kCleanAll, kAnglesOnly): damage blanked (ops/blank_damage.h) and client
// data neutralised (ops/clean_client_data.h), as each operation says.
const parser::MessageEdits& CleaningEdits(parser::Operation op);

}  // namespace kel::switches
