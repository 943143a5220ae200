// printf-style output into a std::ostream. The conversions the program uses
// (%d, %i, %s, %f, %X with a width, %%) are formatted here without the C
// library's printf machinery, which dominates the cost of decoding a demo to
// text; anything else falls back to vsnprintf.
#include "command/print.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kel {
namespace {

// Output gathered in a fixed buffer and written to the stream in pieces.
class Sink {
 public:
  explicit Sink(std::ostream& out) : out_(out) {}
  ~Sink() { Flush(); }
  void Put(const char* s, size_t n) {
    if (n > sizeof buf_ - used_) {
      Flush();
      if (n > sizeof buf_) {
        out_.write(s, static_cast<std::streamsize>(n));
        return;
      }
    }
    std::memcpy(buf_ + used_, s, n);
    used_ += n;
  }
  // Room for one formatted number.
  char* Reserve(size_t n) {
    if (n > sizeof buf_ - used_) Flush();
    return buf_ + used_;
  }
  void Commit(char* end) { used_ = static_cast<size_t>(end - buf_); }

 private:
  void Flush() {
    if (used_ > 0) out_.write(buf_, static_cast<std::streamsize>(used_));
    used_ = 0;
  }
  std::ostream& out_;
  char buf_[1024];
  size_t used_ = 0;
};

void PutPadded(Sink& sink, const char* digits, size_t n, size_t width, char pad) {
  for (size_t k = n; k < width; ++k) sink.Put(&pad, 1);
  sink.Put(digits, n);
}

// Formats with the C library; used for conversions this file does not know.
void PrintSlow(std::ostream& out, const char* fmt, va_list args) {
  char small[512];
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    out.write(small, n);
  } else if (n >= 0) {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, again);
    out.write(big.data(), n);
  }
  va_end(again);
}

// True when every conversion of fmt is one that PrintFast formats. Widths
// are padded only for hex, which is unsigned; a width on anything else (a
// sign before zeros, a padded string or float) goes to the C library.
bool FastFormat(const char* fmt) {
  for (const char* p = fmt; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    const char* const flags = p;
    if (*p == '0') ++p;
    while (*p >= '1' && *p <= '9') ++p;
    if (std::strchr("difsX%", *p) == nullptr || *p == '\0') return false;
    if (p != flags && *p != 'X') return false;
  }
  return true;
}

void PrintFast(std::ostream& out, const char* fmt, va_list args) {
  Sink sink(out);
  const char* literal = fmt;
  for (const char* p = fmt; *p != '\0'; ++p) {
    if (*p != '%') continue;
    sink.Put(literal, static_cast<size_t>(p - literal));
    ++p;
    char pad = ' ';
    if (*p == '0') {
      pad = '0';
      ++p;
    }
    size_t width = 0;
    while (*p >= '1' && *p <= '9') width = width * 10 + static_cast<size_t>(*p++ - '0');
    char digits[64];
    switch (*p) {
      case 'd':
      case 'i': {
        const auto r = std::to_chars(digits, digits + sizeof digits, va_arg(args, int));
        PutPadded(sink, digits, static_cast<size_t>(r.ptr - digits), width, pad);
        break;
      }
      case 'X': {
        const auto r = std::to_chars(digits, digits + sizeof digits, va_arg(args, unsigned), 16);
        for (char* c = digits; c < r.ptr; ++c)
          if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
        PutPadded(sink, digits, static_cast<size_t>(r.ptr - digits), width, pad);
        break;
      }
      case 'f': {
        const double v = va_arg(args, double);
        char* at = sink.Reserve(400);  // the longest double in fixed notation
        const auto r = std::to_chars(at, at + 400, v, std::chars_format::fixed, 6);
        sink.Commit(r.ptr);
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        sink.Put(s, std::strlen(s));
        break;
      }
      default:  // "%%"
        sink.Put("%", 1);
        break;
    }
    literal = p + 1;
  }
  sink.Put(literal, std::strlen(literal));
}

}  // namespace

void Print(std::ostream& out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  if (FastFormat(fmt))
    PrintFast(out, fmt, args);
  else
    PrintSlow(out, fmt, args);
  va_end(args);
}

}  // namespace kel
