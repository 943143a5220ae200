// Decimal conversion of command-line numbers and range-list entries.
#pragma once

#include <cstdint>
#include <string_view>

namespace kel::command {

// Like atoi: leading white space, an optional sign, then digits up to the
// first other character; no digits gives 0. Saturates instead of overflowing.
int32_t Atoi(std::string_view text);

}  // namespace kel::command
