// UTF-8 console translation.
#include "cli/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

namespace kel::cli {

bool ConsoleWantsUtf8() {
  if (isatty(STDOUT_FILENO) == 0) return false;
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  std::setlocale(LC_CTYPE, "C");  // formatting stays in the C locale
  return utf8;
}

namespace {
const char* Utf8Of(unsigned char c) {
  switch (c) {
    case 0xA0:
      return "\xC3\xA1";  // a acute
    case 0xA1:
      return "\xC3\xAD";  // i acute
    case 0xA2:
      return "\xC3\xB3";  // o acute
    case 0xA4:
      return "\xC3\xB1";  // n tilde
    default:
      return nullptr;
  }
}
}  // namespace

Utf8ConsoleBuf::int_type Utf8ConsoleBuf::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
}

std::streamsize Utf8ConsoleBuf::xsputn(const char* s, std::streamsize n) {
  std::streamsize start = 0;
  for (std::streamsize i = 0; i < n; ++i) {
    const char* wide = Utf8Of(static_cast<unsigned char>(s[i]));
    if (wide == nullptr) continue;
    if (target_->sputn(s + start, i - start) != i - start) return start;
    target_->sputn(wide, 2);
    start = i + 1;
  }
  if (target_->sputn(s + start, n - start) != n - start) return start;
  return n;
}

}  // namespace kel::cli
