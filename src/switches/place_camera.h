// Placing the external camera (-u and -k): at each level the map's region
// file is loaded; each update of the camera entity gets the camera point of
// the region that holds the tracked entity.
#pragma once

#include <cstdint>

#include "parser/edits.h"

namespace kel::switches {

// Loads the region table of the map just named (at.run.mapName) into
// at.run.region, counting a map whose file gave no whole region.
void LoadMapRegions(parser::MessageSite& at);

// After an update of `entity` read with `mask`: an update of the camera
// entity that carries all six placement fields gets the camera point of the
// tracked entity's region, with zero angles, over them (when they lie in the
// block). Takes every update of the camera entity.
parser::Taken PlaceCamera(parser::MessageSite& at, int entity, uint32_t mask);

// The edits of Operation::kPlaceCamera: both of the above.
const parser::MessageEdits& CameraEdits();

}  // namespace kel::switches
