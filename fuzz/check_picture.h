// Properties of --path and --regions on any demo: the path is read without
// fault, the proposed regions hold every position and read back exactly,
// and the picture is drawn.
#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>

#include "camera/camera.h"
#include "check_support.h"
#include "message/demo_reader.h"
#include "picture/path_collect.h"
#include "picture/region_proposal.h"
#include "picture/svg_picture.h"

namespace kel::fuzz {

inline Verdict CheckPicture(const uint8_t* data, size_t size) {
  msg::DemoReader reader;
  reader.OpenMemory(msg::ByteSpan{data, size});
  if (!reader.IsDemo()) return {};
  // The last byte picks the entity, so every entity number gets its turn.
  const int32_t entity = size > 0 ? data[size - 1] : 1;
  const picture::EntityPath path = picture::CollectPath(reader, entity, {});
  if (path.points.empty()) return {};

  const int count = picture::DefaultStretchCount(path.points);
  if (count < 1 || count > 20) return "default stretch count out of range";
  const picture::ProposedRegions proposed = picture::ProposeRegions(path.points, count);
  if (proposed.region.empty() || proposed.region.size() > static_cast<size_t>(count)) return "wrong number of regions";
  // A region file holds 32-bit whole numbers: a float coordinate of protocol
  // 999 beyond them (with the margins) cannot be covered by any region.
  const auto describable = [](const camera::Vec3& o) {
    return std::all_of(o.begin(), o.end(), [](float v) { return std::fabs(v) < 2.0e9f; });
  };
  for (const picture::PathPoint& p : path.points)
    if (describable(p.origin) && !picture::Covered(p.origin, proposed.region))
      return "a position lies in no proposed region";

  std::vector<camera::CameraRegion> read;
  std::ostringstream warnings;
  if (!camera::ParseRegions(picture::RegionFileText(path.mapName, proposed), "x.cam", read, warnings) ||
      read != proposed.region)
    return "the region file does not read back: " + warnings.str();

  picture::PictureInput input;
  input.demoName = "fuzz.dem";
  input.entity = entity;
  input.path = &path;
  input.haveRegions = true;
  input.region = proposed.region;
  input.labels = proposed.labels;
  std::ostringstream svg;
  picture::DrawPathSvg(input, svg);
  if (svg.str().find("</svg>\n") == std::string::npos) return "picture not finished";
  return {};
}

}  // namespace kel::fuzz
