// Formatted console output to any std::ostream, checked like printf.
#pragma once

#include <ostream>

namespace kel {

void Print(std::ostream& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace kel
