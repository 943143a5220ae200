// Camera placement and aiming. Every intermediate is held as a float, as the
// angles written into the demo are, while each step computes in double.
#include <cmath>

#include "camera/camera.h"
#include "message/message_codes.h"

namespace kel::camera {
namespace {

constexpr double kTwoPi = 6.283185307179586;

float Degrees(float radians) { return static_cast<float>(double{radians} * 360 / kTwoPi); }

}  // namespace

bool Holds(const CameraRegion& r, const Vec3& p) {
  const double x = p[0], y = p[1], z = p[2];  // exact: the bounds are compared as they are
  return x <= r.xmax && x >= r.xmin && y <= r.ymax && y >= r.ymin && z <= r.zmax && z >= r.zmin;
}

Vec3 CameraPoint(const Vec3& tracked, const std::vector<CameraRegion>& region) {
  for (const CameraRegion& r : region)
    if (Holds(r, tracked)) return {static_cast<float>(r.camx), static_cast<float>(r.camy), static_cast<float>(r.camz)};
  return tracked;
}

Vec3 AimAt(const Vec3& camera, const Vec3& target) {
  const float x1 = camera[0], x2 = camera[1], x3 = camera[2];
  const float y1 = target[0], y2 = target[1], y3 = target[2];
  const double dx = double{y1} - x1, dy = double{y2} - x2, dz = double{y3} - x3;
  const float a1 = (y2 == x2 && y1 == x1) ? 0.0f : static_cast<float>(std::atan2(dy, dx));
  const float hip = static_cast<float>(std::hypot(dy, dx));
  const float a2 = (y3 == x3 && hip == 0) ? 0.0f : static_cast<float>(std::atan2(dz, double{hip}));
  const float r1 = Degrees(a1);
  const float r2 = Degrees(a2);
  return {-r2, r1, 0.0f};
}

void AnglesOfOther(const Vec3& ang, uint32_t mask, Vec3& changeangle) {
  if (mask & msg::kUpdateAngle0) {  // came with this update
    const double a = ang[0];
    changeangle[0] = static_cast<float>(a < 180 ? a * -3 : (360 - a) * 3);
  }
  changeangle[1] = ang[1];
  if (mask & msg::kUpdateAngle2) {
    float c = ang[2];
    if (c < 350) {
      changeangle[2] = static_cast<float>(double{c} / 3);
    } else {
      c = static_cast<float>(360 - double{c});
      c = static_cast<float>(double{c} / 3);
      changeangle[2] = static_cast<float>(360 - double{c});
    }
  }
}

}  // namespace kel::camera
