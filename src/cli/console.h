// Console output for a person: the program's texts carry code page 437
// letters; a UTF-8 terminal gets those four letters in UTF-8 instead.
#pragma once

#include <ostream>
#include <streambuf>

namespace kel::cli {

// True when standard output is a terminal whose locale uses UTF-8.
bool ConsoleWantsUtf8();

// Passes bytes through to `target`, turning the accented letters of the
// program's texts (code page 437 A0, A1, A2, A4) into UTF-8.
class Utf8ConsoleBuf : public std::streambuf {
 public:
  explicit Utf8ConsoleBuf(std::streambuf* target) : target_(target) {}

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override { return target_->pubsync(); }

 private:
  std::streambuf* target_;
};

}  // namespace kel::cli
