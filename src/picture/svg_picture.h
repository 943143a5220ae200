// Draws an entity's path, and the camera regions of its map, as an SVG
// picture: a top view, a side view below it and a legend.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "picture/path.h"

namespace kel::picture {

struct PictureInput {
  std::string demoName;  // as the user gave it
  int32_t entity = 0;
  const EntityPath* path = nullptr;  // at least one point
  // The map's regions, when its region file was read (even in part).
  bool haveRegions = false;
  std::string regionFile;
  std::vector<camera::CameraRegion> region;
  std::vector<std::string> labels;                     // one per region (may be shorter)
  std::string regionFolder = "the current directory";  // where a missing region file was looked for
  // The legend's letters, in pixels of the picture: the report, which shows
  // the picture narrower than its width, asks for larger ones.
  double legendSize = 12;
};

// Writes the whole picture. Geometry is in game units inside groups that
// scale and flip it (one unit the same length on both axes), so the path's
// polylines carry the entity's positions exactly.
void DrawPathSvg(const PictureInput& input, std::ostream& out);

// Seconds between the picture's time marks: ten, or more on a clock so long
// (or so damaged) that ten would bury the path; at most kMostTimeMarks are drawn.
inline constexpr size_t kMostTimeMarks = 500;
double MarkInterval(const std::vector<PathPoint>& points);

// True when some region holds the point (bounds inclusive, as the camera
// placement tests them).
bool Covered(const camera::Vec3& point, const std::vector<camera::CameraRegion>& region);

}  // namespace kel::picture
