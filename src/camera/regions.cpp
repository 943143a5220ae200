// Region files (to be written).
#include "camera/camera.h"

namespace kel {

bool LeerRegiones(const std::string&, std::vector<t_region>&, std::ostream&) { return false; }
bool ParseRegions(const std::string&, const std::string&, std::vector<t_region>&, std::ostream&) { return false; }

}  // namespace kel
