// External camera: region files, camera placement and aiming arithmetic.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kel::camera {

// A position or angle triple, in the order the demo carries it.
using Vec3 = std::array<float, 3>;

// One camera region: an inclusive box and the point that films it.
struct CameraRegion {
  int32_t xmax = 0, xmin = 0, ymax = 0, ymin = 0, zmax = 0, zmin = 0;
  int32_t camx = 0, camy = 0, camz = 0;
  bool operator==(const CameraRegion&) const = default;
};

// What the region reader takes, said once: the page's region editor is handed
// these and checks what it saves against them.
// The bytes that end a word (a title, a label or a value).
inline constexpr std::string_view kRegionSpaces = " \t\n\v\f\r";
// A value is an optional sign and decimal digits within these bounds.
inline constexpr int64_t kRegionValueLeast = INT32_MIN;
inline constexpr int64_t kRegionValueMost = INT32_MAX;
// The nine values of a region, in file order.
inline constexpr std::array<std::string_view, 9> kRegionFields = {"xmax", "xmin", "ymax", "ymin", "zmax",
                                                                  "zmin", "camx", "camy", "camz"};
// -u and -k place nothing from a file with fewer whole regions.
inline constexpr int32_t kRegionLeastForFilming = 1;

// A map name from a demo may name no other file than one beside the demo:
// not empty, no '/', '\\' or control character, not starting with '.'.
bool IsPlainFileName(const std::string& name);

struct RegionRead {
  bool whole = false;  // the file was read and every region its count announces was
  int32_t loaded = 0;  // whole regions taken from the file: 0 places nothing
};
// Reads "<mapName>.cam" from the current directory into `region` (its size is
// the region count). On a missing file, an unsafe map name or a broken file
// it prints its message; a missing, unsafe or unreadable file leaves `region`
// as it was. `labels`, when given, receives each region's label word.
RegionRead LoadRegions(const std::string& mapName, std::vector<CameraRegion>& region, std::ostream& out,
                       std::vector<std::string>* labels = nullptr);

// Parses region-file text (title, count, then label and nine values per
// region). `name` is used in messages.
// `labels`, when given, receives each region's label word.
bool ParseRegions(const std::string& text, const std::string& name, std::vector<CameraRegion>& region,
                  std::ostream& out, std::vector<std::string>* labels = nullptr);

// True when the box of `r` holds `p`, bounds included.
bool Holds(const CameraRegion& r, const Vec3& p);

// The camera point for a tracked entity at `tracked`: the first region that
// holds it, or the tracked position itself.
Vec3 CameraPoint(const Vec3& tracked, const std::vector<CameraRegion>& region);

// View angles (pitch, yaw, roll) that look from `camera` at `target`.
Vec3 AimAt(const Vec3& camera, const Vec3& target);

// View angles that follow another entity's angles `ang`; `mask` is the
// update's field mask (bits 8 and 9 say whether angles 0 and 2 came with it).
// Components that the update does not set keep their value in `changeangle`.
void AnglesOfOther(const Vec3& ang, uint32_t mask, Vec3& changeangle);

}  // namespace kel::camera
