// The habits every long command shares: where results and complaints go, the
// exit statuses, and the one shape of an error line.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kel::command {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kWrongArguments = 2;

// Results go to `out`, problems and progress to `err`. A progress bar is
// drawn only when `errIsTerminal`.
struct Console {
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;
};

// The console of a command whose output goes to standard output: its
// reports then go to standard error, beside the complaints.
inline Console ReportsBeside(const Console& console, bool outputIsStandardOutput) {
  return outputIsStandardOutput ? Console{console.err, console.err, console.errIsTerminal} : console;
}

// Writes "kel: PATH: what\n" ("kel: what\n" for "-", standard output) and
// returns kFailed.
int Fail(const Console& console, std::string_view path, std::string_view what);
// Writes "kel: what\n" (a problem that belongs to no file) and returns kFailed.
int FailPlain(const Console& console, std::string_view what);

// What the front end hands to a long command: its arguments (after the command
// word) and the line that shows its use ("kel --text DEMO.dem [OUT.txt]").
struct Invocation {
  std::vector<std::string> args;
  std::string usage;
  const Console& console;
};

// Writes "kel --cmd: what\nusage: <usage>\n" and returns kWrongArguments.
int WrongArguments(const Invocation& call, std::string_view what);

// Why a path cannot be read as an input file ("no such file", "is a directory"),
// or an empty string when it is a readable regular file.
std::string InputProblem(const std::string& path);

// The text of errno for messages ("No such file or directory").
std::string ErrnoText(int error);

}  // namespace kel::command
