// A first region file drawn from an entity's path: the path cut into
// stretches of playing time, a box around each and a camera above it.
#pragma once

#include <string>
#include <vector>

#include "camera/camera.h"
#include "picture/path.h"

namespace kel::picture {

struct ProposedRegions {
  std::vector<camera::CameraRegion> region;
  std::vector<std::string> labels;  // single words, one per region
};

// The number of stretches when the user names none: one per 15 seconds of
// playing time, at least 1 and at most 20.
int DefaultStretchCount(const std::vector<PathPoint>& points);

// Cuts `points` (at least one) into at most `count` stretches of equal
// playing time (of equal numbers of points when the clock never moves) and
// gives each a box that holds every point of its stretch with a margin.
ProposedRegions ProposeRegions(const std::vector<PathPoint>& points, int count);

// The region file: a title word, the count, then a label and nine values
// per region, as the camera pass reads it.
std::string RegionFileText(const std::string& mapName, const ProposedRegions& proposed);

}  // namespace kel::picture
