// printf-style output into a std::ostream. The conversions the program uses
// (%d, %i, %s, %f, %X with a width, %%) are formatted here without the C
// library's printf machinery, which dominates the cost of decoding a demo to
// text; anything else falls back to vsnprintf. The text of one call is
// gathered on the stack and handed to the stream's buffer in one piece.
#include "command/print.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "command/text_writer.h"

namespace kel::command {
namespace {

// What the formatted ostream functions do around their output, without a
// sentry per call: nothing on a failed stream, the tied stream flushed
// first, a short write marks the stream bad, unitbuf flushes.
void Emit(std::ostream& out, const char* s, size_t n) {
  if (!out.good()) {
    out.setstate(std::ios::failbit);
    return;
  }
  if (out.tie() != nullptr) out.tie()->flush();
  const auto size = static_cast<std::streamsize>(n);
  if (out.rdbuf()->sputn(s, size) != size) out.setstate(std::ios::badbit);
  if ((out.flags() & std::ios::unitbuf) != 0) out.flush();
}

// One call's text, gathered on the stack and emitted in pieces of its size.
class Sink {
 public:
  explicit Sink(std::ostream& out) : out_(out) {}
  ~Sink() { Flush(); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  void Put(const char* s, size_t n) {
    if (n > sizeof buf_ - used_) {
      Flush();
      if (n > sizeof buf_) {
        Emit(out_, s, n);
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
    if (used_ > 0) Emit(out_, buf_, used_);
    used_ = 0;
  }
  std::ostream& out_;
  char buf_[1024];
  size_t used_ = 0;
};

void PutPadded(Sink& sink, const char* digits, size_t n, size_t width, char pad) {
  if (n < width) {
    char* p = sink.Reserve(width);
    std::memset(p, pad, width - n);
    std::memcpy(p + width - n, digits, n);
    sink.Commit(p + width);
  } else {
    sink.Put(digits, n);
  }
}

// Formats with the C library; used for conversions this file does not know.
void PrintSlow(std::ostream& out, const char* fmt, va_list args) {
  char small[512];
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    Emit(out, small, static_cast<size_t>(n));
  } else if (n >= 0) {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, again);
    Emit(out, big.data(), static_cast<size_t>(n));
  }
  va_end(again);
}

// The width of a conversion, at most 4 digits.
const char* Width(const char* p, size_t* width) {
  *width = 0;
  for (int k = 0; k < 4 && *p >= '0' && *p <= '9'; ++k) *width = *width * 10 + static_cast<size_t>(*p++ - '0');
  return p;
}

// True when every conversion of fmt is one that PrintFast formats. Widths
// are padded only for hex, which is unsigned; a width on anything else (a
// sign before zeros, a padded string or float) goes to the C library.
bool FastFormat(const char* fmt) {
  for (const char* p = std::strchr(fmt, '%'); p != nullptr; p = std::strchr(p + 1, '%')) {
    ++p;
    size_t width = 0;
    const char* const flags = p;
    if (*p == '0') ++p;
    p = Width(p, &width);
    switch (*p) {
      case 'X':
        break;
      case 'd':
      case 'i':
      case 'f':
      case 's':
      case '%':
        if (p != flags) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

void PrintFast(std::ostream& out, const char* fmt, va_list args) {
  Sink sink(out);
  const char* literal = fmt;
  for (const char* p = std::strchr(fmt, '%'); p != nullptr; p = std::strchr(literal, '%')) {
    sink.Put(literal, static_cast<size_t>(p - literal));
    ++p;
    char pad = ' ';
    if (*p == '0') {
      pad = '0';
      ++p;
    }
    size_t width = 0;
    p = Width(p, &width);
    char digits[24];
    switch (*p) {
      case 'd':
      case 'i': {
        char* at = sink.Reserve(12);
        sink.Commit(std::to_chars(at, at + 12, va_arg(args, int)).ptr);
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
        char* at = sink.Reserve(command::kMaxFixedText);
        sink.Commit(command::AppendFixed6(at, va_arg(args, double)));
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

void PrintText::Flush() {
  if (used_ > 0) Emit(out_, buf_, used_);
  used_ = 0;
}

PrintText& PrintText::LongText(std::string_view text) {
  Flush();
  if (text.size() > sizeof buf_) {
    Emit(out_, text.data(), text.size());
    return *this;
  }
  return Text(text);
}

PrintText& PrintText::LongInt(int value) {
  char* p = Room(12);
  used_ = static_cast<size_t>(std::to_chars(p, p + 12, value).ptr - buf_);
  return *this;
}

PrintText& PrintText::Hex02(unsigned value) {
  char* p = Room(8);
  char* end = std::to_chars(p, p + 8, value, 16).ptr;
  if (end - p == 1) {
    p[1] = p[0];
    p[0] = '0';
    ++end;
  }
  for (char* c = p; c < end; ++c)
    if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
  used_ = static_cast<size_t>(end - buf_);
  return *this;
}

PrintText& PrintText::Fixed(double value) {
  char* p = Room(command::kMaxFixedText);
  used_ = static_cast<size_t>(command::AppendFixed6(p, value) - buf_);
  return *this;
}

void Print(std::ostream& out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  if (FastFormat(fmt))
    PrintFast(out, fmt, args);
  else
    PrintSlow(out, fmt, args);
  va_end(args);
}

}  // namespace kel::command
