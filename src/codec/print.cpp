// printf-style output into a std::ostream, without an allocation for short lines.
#include "codec/print.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kel {

void Print(std::ostream& out, const char* fmt, ...) {
  char small[512];
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    out.write(small, n);
  } else {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, again);
    out.write(big.data(), n);
  }
  va_end(again);
}

}  // namespace kel
