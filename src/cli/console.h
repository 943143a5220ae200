// Console output for a person on a terminal: the program's texts carry code
// page 437 letters, which a UTF-8 terminal gets in UTF-8 instead; and a
// demo's own strings, printed among them, may hold control characters that a
// terminal would obey (clear the screen, set its title, write the clipboard),
// which it gets shown as letters instead. Pipes and files get the exact bytes.
#pragma once

#include <ostream>
#include <streambuf>

namespace kel::cli {

// True when standard output is a terminal whose locale uses UTF-8.
bool ConsoleWantsUtf8();

// What a terminal gets changed.
struct TerminalShows {
  bool utf8Letters = false;      // the four accented letters (CP437 A0, A1, A2, A4) in UTF-8
  bool escapedControls = false;  // control bytes as --events shows them: their CP437 letter
};

// True for a byte a terminal would take as a command: the control bytes
// other than the line feed, carriage return and tab of the program's own
// texts, and DEL.
bool IsTerminalControl(unsigned char c);

// Passes bytes through to `target`, changed as `shows` says.
class TerminalBuf : public std::streambuf {
 public:
  TerminalBuf(std::streambuf* target, TerminalShows shows) : target_(target), shows_(shows) {}

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override { return target_->pubsync(); }

 private:
  std::streambuf* target_;
  TerminalShows shows_;
};

}  // namespace kel::cli
