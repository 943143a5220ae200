// Camera placement and aiming (to be written).
#include "camera/camera.h"

namespace kel {

vec3 CameraPoint(const vec3& tracked, const std::vector<t_region>&) { return tracked; }
vec3 AimAt(const vec3&, const vec3&) { return {}; }
void AnglesOfOther(const vec3&, uint32_t, vec3&) {}

}  // namespace kel
