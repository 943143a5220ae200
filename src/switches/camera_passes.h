// The camera passes: placing the camera entity block by block, and writing
// view angles derived from an entity into every block.
#pragma once

#include <cstdint>
#include <ostream>

#include "codec/demo_stream.h"
#include "parser/run_state.h"

namespace kel::switches {

// Reads every message of blocks 0 to blockLimit - 2 in camera-position mode: the
// server information loads the map's region file, and every update of the
// camera entity is moved to the camera point for run.track. Of the entity
// table it keeps the tracked and camera entities.
void AutoCam(codec::DemoStream& in, parser::RunState& run, int32_t blockLimit, std::ostream& out);

// For each of blocks 0 to blockLimit - 2, reads messages until the parser acts on
// one (an update of `entity` sets run.changeangle), then writes
// run.changeangle over the block's three view angles. `messageType` is the
// search value handed to the parser. Of the entity table it keeps the
// tracked entity and `entity`.
void FollowEntityAngles(codec::DemoStream& in, parser::RunState& run, int messageType, int entity, int32_t blockLimit,
                        std::ostream& out);

}  // namespace kel::switches
