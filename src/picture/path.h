// An entity's path through a demo: where it stood after each block that
// updated it, on the demo's playing clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera/camera.h"

namespace kel::picture {

struct PathPoint {
  double time = 0;        // playing clock, seconds
  int32_t block = 0;      // the block after which the entity stood here
  camera::Vec3 origin{};  // game units
};

struct EntityPath {
  std::string mapName;  // the level's map name, "" when the demo names none
  std::vector<PathPoint> points;
  int levels = 0;  // levels of the demo that hold updates of the entity in the range
};

}  // namespace kel::picture
