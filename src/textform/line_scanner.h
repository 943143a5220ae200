// Reading one line of the text form: words, name=value pairs, quoted strings,
// and the place of whatever is wrong, as LINE:COLUMN.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "textform/value_text.h"

namespace kel::textform {

// A fault in the text, at a line and a column (both from 1).
struct TextError {
  int64_t line = 0;
  int64_t column = 0;
  std::string what;
};

// Thrown by the scanner and caught where a whole text is read.
class TextFault : public std::runtime_error {
 public:
  explicit TextFault(TextError e) : std::runtime_error(e.what), error(std::move(e)) {}
  TextError error;
};

// The letters of a word: letters, digits and _ . : + -
inline constexpr auto kWordChars = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[static_cast<size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                    c == '_' || c == '.' || c == ':' || c == '+' || c == '-';
  return table;
}();

class LineScanner {
 public:
  LineScanner(std::string_view line, int64_t number) : line_(line), number_(number) {}

  bool AtEnd() {
    SkipSpaces();
    return pos_ == line_.size();
  }
  void ExpectEnd() {
    if (!AtEnd()) FailAt(pos_, "unexpected text at the end of the line");
  }
  // Letters, digits and any of _ . : + - up to a space, '=' or the end.
  std::string_view Word();
  // A word that must be there; `what` names it in the complaint.
  std::string_view Expect(std::string_view what);
  // "name=" of a field; the value follows.
  std::string_view FieldName();
  // True, standing after "name=", when the next field is `name` (which is
  // made of word letters); where the scanner stands is unspecified otherwise.
  bool NextFieldIs(std::string_view name) {
    SkipSpaces();
    tokenStart_ = pos_;
    const size_t n = name.size();
    if (line_.size() - pos_ <= n || line_[pos_ + n] != '=') return false;
    // Names are a few letters: a loop beats a call to memcmp.
    for (size_t k = 0; k < n; ++k)
      if (line_[pos_ + k] != name[k]) return false;
    pos_ += n + 1;
    return true;
  }
  // A value that is a word, right where the scanner stands and followed by
  // a space or the line's end, as Value reads it; false, without moving,
  // for anything else (a quote, a list, a fault).
  bool WordValue(std::string_view* word) {
    size_t end = pos_;
    while (end < line_.size() && kWordChars[static_cast<uint8_t>(line_[end])]) ++end;
    if (end == pos_ || (end < line_.size() && line_[end] != ' ' && line_[end] != '\t')) return false;
    tokenStart_ = pos_;
    *word = line_.substr(pos_, end - pos_);
    pos_ = end;
    return true;
  }
  // A field's value: a quoted string (unescaped into `scratch`, which the
  // result then points into) or a word.
  std::string_view Value(std::string* scratch, bool allowZero = false);
  bool AtQuote() {
    SkipSpaces();
    return pos_ < line_.size() && line_[pos_] == '"';
  }
  size_t Position() const { return pos_; }
  char PeekChar() const { return pos_ < line_.size() ? line_[pos_] : '\0'; }
  void Skip(size_t n) { pos_ += n; }
  // A quoted string at the current position, unescaped onto `out`.
  void Quoted(std::string* out, bool allowZero = false);
  // A value ends at a space or at the end of the line.
  void ExpectSeparator() {
    if (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != '\t')
      FailAt(pos_, "unexpected '" + std::string(1, line_[pos_]) + "'");
  }
  // Where the last token began, for complaints about its value.
  size_t TokenStart() const { return tokenStart_; }
  [[noreturn]] void FailAt(size_t pos, std::string what) const {
    throw TextFault({number_, static_cast<int64_t>(pos) + 1, std::move(what)});
  }
  [[noreturn]] void FailToken(std::string what) const { FailAt(tokenStart_, std::move(what)); }
  // Throws the complaint for a value that did not read (kind: "float", ...).
  void Check(ValueStatus status, std::string_view kind) const;
  int64_t Number() const { return number_; }

 private:
  void SkipSpaces() {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
  }
  std::string_view line_;
  int64_t number_;
  size_t pos_ = 0;
  size_t tokenStart_ = 0;
};

}  // namespace kel::textform
