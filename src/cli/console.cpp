// What a terminal gets changed of the switches' output.
#include "cli/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>

#include "command/code_page.h"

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
// The accented letters of the program's own texts: a, i and o acute, n tilde.
bool IsTextLetter(unsigned char c) { return c == 0xA0 || c == 0xA1 || c == 0xA2 || c == 0xA4; }
}  // namespace

bool IsTerminalControl(unsigned char c) { return (c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F; }

TerminalBuf::int_type TerminalBuf::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
}

std::streamsize TerminalBuf::xsputn(const char* s, std::streamsize n) {
  std::streamsize start = 0;
  // Bytes up to `i` go out as they are.
  const auto passOn = [&](std::streamsize i) { return target_->sputn(s + start, i - start) == i - start; };
  for (std::streamsize i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((shows_.utf8Letters && IsTextLetter(c)) || (shows_.escapedControls && IsTerminalControl(c))) {
      if (!passOn(i)) return start;
      // The one rule of --events: a byte shown as its code page 437 letter.
      std::string letter;
      command::AppendCp437Letter(letter, c);
      target_->sputn(letter.data(), static_cast<std::streamsize>(letter.size()));
      start = i + 1;
    }
  }
  if (!passOn(n)) return start;
  return n;
}

}  // namespace kel::cli
