// Follows one entity through a demo: where its updates leave it after each
// block, on the demo's playing clock.
#pragma once

#include <cstdint>
#include <limits>

#include "message/demo_reader.h"
#include "picture/path.h"

namespace kel::picture {

struct PathRange {
  double from = 0;
  double to = std::numeric_limits<double>::infinity();
};

// Moves `origin` as an update of `entity` moves it, in the level's
// coordinates: each coordinate the update carries, except one that is not a
// number (a float coordinate), which keeps the point where it was. True when
// the update is `entity`'s.
bool FollowUpdate(const msg::EntityUpdate& u, int32_t entity, msg::CoordEncoding coords, camera::Vec3& origin);

// Walks every block of `reader` (opened on a demo) and keeps, for each block
// that updates `entity`, the origin the entity then holds: each field keeps
// the last value an update carried, as the camera passes see it. Only the
// first level with positions in `range` is kept (a new level's entity
// numbers name other things); `levels` counts the levels that had some.
EntityPath CollectPath(msg::DemoReader& reader, int32_t entity, const PathRange& range);

}  // namespace kel::picture
