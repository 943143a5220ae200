// View entity change: rewrites the entity that set-view messages name, in
// place, so that the demo is watched from another entity.
#pragma once

#include <cstdint>
#include <ostream>

#include "codec/demo_stream.h"
#include "parser/edits.h"
#include "parser/run_state.h"

namespace kel::switches {

// Walks blocks 0 to blockLimit - 2 with the parser naming `entity`. The first
// message the parser acts on (a rewritten set-view message, or an update of
// `entity`) ends its block; with kQuickChange it ends the whole pass, with
// kFullChange the walk goes on at the next block.
void SetViewTo(codec::DemoStream& in, parser::RunState& run, int entity, int32_t blockLimit, int changeflag,
               std::ostream& out);

// After a set-view message's entity short: makes it name the mode's entity
// (when that is a view entity, up to 448; negative numbers are written as
// they are), in place when the short lies in the block, and says so.
bool NameViewEntity(parser::MessageSite& at);

// The edits of Operation::kSetView.
const parser::MessageEdits& ViewEntityEdits();

}  // namespace kel::switches
