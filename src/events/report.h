// The report page of one demo: its --info facts per level, a timeline of its
// events, the recording player's path per level and the players, as one HTML
// file that needs nothing else (no network, no other file, no script).
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "events/event_walk.h"

namespace kel::events {

// A map's region file as read for its path picture.
struct MapRegions {
  std::string file;  // as the picture's legend names it
  std::vector<t_region> region;
  std::vector<std::string> labels;
};

struct ReportInput {
  std::string demoName;  // the file name shown
  const DemoEvents* demo = nullptr;
  std::map<std::string, MapRegions> regions;  // by map name: the maps that have a region file
};

void WriteReport(const ReportInput& input, std::ostream& out);

// The points of a path that a picture of `width` pixels can tell apart: a
// point closer than two pixels to the last one kept is dropped, except the
// first at or after each ten seconds of the clock (where the picture puts
// its time marks) and the last; the spacing grows until at most `most`
// points are left (or only those are).
std::vector<picture::PathPoint> ThinPath(const std::vector<picture::PathPoint>& points, double width = 1080,
                                         size_t most = 4000);

}  // namespace kel::events
