#include "picture/region_proposal.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "demo/times.h"

namespace kel::picture {
namespace {

constexpr double kSideMargin = 64;   // room around the stretch, game units
constexpr double kBelowMargin = 32;  // an entity's origin is above its feet
constexpr double kAboveMargin = 80;
constexpr double kCameraHeight = 48;  // above the highest point of the stretch
constexpr double kSecondsPerStretch = 15;
constexpr int kMostStretches = 20;

int32_t Floor(double v) { return static_cast<int32_t>(std::clamp(std::floor(v), -2147483648.0, 2147483647.0)); }
int32_t Ceil(double v) { return static_cast<int32_t>(std::clamp(std::ceil(v), -2147483648.0, 2147483647.0)); }
int32_t Round(double v) { return static_cast<int32_t>(std::clamp(std::round(v), -2147483648.0, 2147483647.0)); }

std::string Clock(double seconds) { return demo::FormatTime(seconds, demo::ClockStyle::kSeconds); }

struct Box {
  camera::Vec3 lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::max()};
  camera::Vec3 hi{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                  -std::numeric_limits<float>::max()};
  void Add(const camera::Vec3& p) {
    for (size_t k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
};

// The stretch's box with its margins, and a camera above one of the corners
// of the stretch's own bounding box: the corner farthest from where the
// stretch mostly is, so the camera looks across all of it. Staying within
// the stretch's own box keeps the camera where the entity could go, not
// inside a wall beside the path.
camera::CameraRegion RegionFor(const std::vector<PathPoint>& points, size_t first, size_t last) {
  Box box;
  double sx = 0, sy = 0;
  for (size_t i = first; i <= last; ++i) {
    box.Add(points[i].origin);
    sx += points[i].origin[0];
    sy += points[i].origin[1];
  }
  const double n = static_cast<double>(last - first + 1);
  const double cx = sx / n, cy = sy / n;
  const double camx = std::fabs(box.hi[0] - cx) >= std::fabs(cx - box.lo[0]) ? box.hi[0] : box.lo[0];
  const double camy = std::fabs(box.hi[1] - cy) >= std::fabs(cy - box.lo[1]) ? box.hi[1] : box.lo[1];
  camera::CameraRegion r;
  r.xmax = Ceil(box.hi[0] + kSideMargin);
  r.xmin = Floor(box.lo[0] - kSideMargin);
  r.ymax = Ceil(box.hi[1] + kSideMargin);
  r.ymin = Floor(box.lo[1] - kSideMargin);
  r.zmax = Ceil(box.hi[2] + kAboveMargin);
  r.zmin = Floor(box.lo[2] - kBelowMargin);
  r.camx = Round(camx);
  r.camy = Round(camy);
  r.camz = Round(box.hi[2] + kCameraHeight);
  return r;
}

// A title or label must stay one word for the reader.
std::string Word(const std::string& text, const std::string& fallback) {
  if (text.empty()) return fallback;
  std::string w = text;
  for (char& c : w)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '_';
  return w;
}

}  // namespace

int DefaultStretchCount(const std::vector<PathPoint>& points) {
  if (points.empty()) return 1;
  const double span = points.back().time - points.front().time;
  const double count = std::ceil(span / kSecondsPerStretch);
  return static_cast<int>(std::clamp(count, 1.0, double{kMostStretches}));
}

ProposedRegions ProposeRegions(const std::vector<PathPoint>& points, int count) {
  ProposedRegions result;
  if (points.empty() || count < 1) return result;
  const double start = points.front().time;
  const double span = points.back().time - start;
  const size_t n = points.size();
  // Which stretch point i falls in. A clock that runs backwards (a damaged
  // demo) never reopens a stretch already left.
  int reached = 0;
  auto stretchOf = [&](size_t i) {
    double f = span > 0 ? (points[i].time - start) / span : static_cast<double>(i) / static_cast<double>(n);
    f = std::clamp(f, 0.0, 1.0);
    reached = std::max(reached, std::min(count - 1, static_cast<int>(f * count)));
    return reached;
  };
  size_t first = 0;
  int current = stretchOf(0);
  for (size_t i = 1; i <= n; ++i) {
    const int next = i < n ? stretchOf(i) : -1;
    if (next == current) continue;
    result.region.push_back(RegionFor(points, first, i - 1));
    result.labels.push_back(std::to_string(result.region.size()) + "_" + Clock(points[first].time) + "-" +
                            Clock(points[i - 1].time));
    first = i;
    current = next;
  }
  return result;
}

std::string RegionFileText(const std::string& mapName, const ProposedRegions& proposed) {
  std::string text = Word(mapName, "regions") + ' ' + std::to_string(proposed.region.size()) + '\n';
  for (size_t i = 0; i < proposed.region.size(); ++i) {
    const camera::CameraRegion& r = proposed.region[i];
    text += Word(i < proposed.labels.size() ? proposed.labels[i] : "", "region" + std::to_string(i + 1));
    for (const int32_t v : {r.xmax, r.xmin, r.ymax, r.ymin, r.zmax, r.zmin, r.camx, r.camy, r.camz}) {
      text += ' ';
      text += std::to_string(v);
    }
    text += '\n';
  }
  return text;
}

}  // namespace kel::picture
