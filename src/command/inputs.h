// Inputs named on the command line: "-" for standard input, and the check
// that a file meant to be a demo is one.
#pragma once

#include <string>

#include "command/console.h"
#include "command/interrupt.h"

namespace kel::command {

// An input as given on the command line. "-" is standard input: its bytes
// are copied first to a file with no name in the temporary folder (held
// open, and opened again as /proc/self/fd/N; a named temporary file removed
// when done where there is no /proc), so a command reads it as it reads any
// file, twice if it must, with memory that does not grow with its size, and
// nothing is left behind even by a SIGKILL.
class InputName {
 public:
  InputName() = default;
  InputName(const InputName&) = delete;
  InputName& operator=(const InputName&) = delete;
  ~InputName();

  // False after the error line.
  bool Take(const Console& console, const std::string& given);
  // The file to open.
  const std::string& Path() const { return path_; }
  // The name for messages: as given, or "standard input".
  const std::string& Name() const { return name_; }

 private:
  std::string path_, name_, spool_;  // spool_: a named copy, removed when done
  int fd_ = -1;                      // the unnamed copy, closed when done
  UndoOnInterrupt undo_;
};

// The name messages give standard input.
inline constexpr char kStandardInput[] = "standard input";

// Why `path` cannot be read as a demo, or an empty string: InputProblem's
// reasons, then "not a demo: the file is empty", "this is kel's text form;
// kel --build makes a demo of it", "not a demo: no line feed in its first 16
// bytes".
std::string DemoInputProblem(const std::string& path);

}  // namespace kel::command
