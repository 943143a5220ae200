/*
 * Reads one line of the text form through a position that only moves forward. It records where
 * each token begins, so a bad value is reported at its first column. Each complaint is thrown as a
 * TextFault carrying the line number and a column counted from 1. Expect, FieldName and Value
 * build on Word, and Value hands quoted text to ParseQuoted.
 */
#include "textform/line_scanner.h"

namespace kel::textform {
namespace {

bool IsWordChar(char c) { return kWordChars[static_cast<uint8_t>(c)]; }

}  // namespace

std::string_view LineScanner::Word() {
  SkipSpaces();
  tokenStart_ = pos_;
  while (pos_ < line_.size() && IsWordChar(line_[pos_])) ++pos_;
  return line_.substr(tokenStart_, pos_ - tokenStart_);
}

std::string_view LineScanner::Expect(std::string_view what) {
  const std::string_view word = Word();
  // An empty word at the line's end is reported as missing; anywhere else, the complaint names the
  // character that stopped it.
  if (!word.empty()) return word;
  if (pos_ == line_.size()) FailAt(pos_, std::string(what) + " missing");
  FailAt(pos_, "unexpected '" + std::string(1, line_[pos_]) + "' where " + std::string(what) + " should be");
}

std::string_view LineScanner::FieldName() {
  const std::string_view name = Expect("a field (name=value)");
  // tokenStart_ is put back on the name after the '=' is passed, so complaints raised through
  // FailToken point at the name.
  const size_t start = tokenStart_;
  if (pos_ >= line_.size() || line_[pos_] != '=') FailAt(pos_, "'=' expected after field name");
  ++pos_;
  tokenStart_ = start;
  return name;
}

void LineScanner::Quoted(std::string* out, bool allowZero) {
  tokenStart_ = pos_;
  const char* stop = nullptr;
  const char* begin = line_.data();
  const std::string problem = ParseQuoted(begin + pos_, begin + line_.size(), out, &stop, allowZero);
  // ParseQuoted reports where it stopped, and the complaint's column is taken from that point.
  if (!problem.empty()) FailAt(static_cast<size_t>(stop - begin), problem);
  pos_ = static_cast<size_t>(stop - begin);
}

std::string_view LineScanner::Value(std::string* scratch, bool allowZero) {
  // A quote is recognised only right at pos_, while a word value may follow spaces, because Word
  // skips them.
  if (pos_ < line_.size() && line_[pos_] == '"') {
    Quoted(scratch, allowZero);
    ExpectSeparator();
    return *scratch;
  }
  const std::string_view word = Word();
  if (word.empty()) FailAt(pos_, pos_ == line_.size() ? "value missing" : "value expected");
  ExpectSeparator();
  return word;
}

void LineScanner::Check(ValueStatus status, std::string_view kind) const {
  // Only kSyntax and kRange throw, both at the token's start; for example, kRange with kind
  // "float" gives "float out of range". Any other status returns.
  if (status == ValueStatus::kSyntax) FailToken("not a valid " + std::string(kind));
  if (status == ValueStatus::kRange) FailToken(std::string(kind) + " out of range");
}

}  // namespace kel::textform
