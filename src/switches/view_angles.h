// The view angles a block gets from the entity searched: the angle pass
// writes them over each block's own.
#pragma once

#include <cstdint>

#include "parser/edits.h"

namespace kel::switches {

// After an update of the searched entity: run.changeangle from its angles,
// or, for the external camera, aimed at the tracked entity.
void DeriveViewAngles(parser::MessageSite& at, int entity, uint32_t mask);

// The edits of Operation::kRead: nothing is changed in the demo; an update
// of the searched entity sets the view angles.
const parser::MessageEdits& ReadingEdits();

}  // namespace kel::switches
