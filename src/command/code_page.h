// Game text: the code page 437 bytes a demo's strings are made of, as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kel::command {

// Game text (code page 437 bytes, control bytes included) as UTF-8, so that
// any bytes become valid UTF-8 and no control byte reaches a terminal: each
// byte becomes its code page 437 letter, and 0 becomes U+2400.
std::string Cp437ToUtf8(std::string_view bytes);
// Appends the UTF-8 form of one byte's letter.
void AppendCp437Letter(std::string& out, unsigned char c);

}  // namespace kel::command
