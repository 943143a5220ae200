// The argument check and the usage text.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kel::cli {

// The message of the first rule that the arguments (the switch, then the
// parameters) break, or nullptr when they pass.
const char* CheckSwitchArguments(const std::vector<std::string>& args);

void PrintUsage(std::ostream& out);

}  // namespace kel::cli
