// Entry point: everything happens in cli::Run.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "cli/console.h"
#include "cli/run.h"
#include "command/output_file.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const bool errIsTerminal = isatty(STDERR_FILENO) != 0;
  // A pipe or a file takes pieces as large as a pipe holds; a terminal shows the text as it comes.
  const size_t outputBuffer = isatty(STDOUT_FILENO) != 0 ? BUFSIZ : size_t{1} << 16;
  // Standard output remembers a failed write, so a full disk or a closed
  // device is a failure of the run like any other.
  kel::command::FdBuf standardOutput(STDOUT_FILENO, outputBuffer);
  std::ostream out(&standardOutput);
  int status = 0;
  // Long commands write exact bytes; only the switches' texts are changed for a terminal: UTF-8
  // letters where its locale wants them, and a demo's control bytes shown, never obeyed.
  if (!kel::cli::IsLongCommand(argc, argv) && isatty(STDOUT_FILENO) != 0) {
    kel::cli::TerminalBuf buf(&standardOutput, {kel::cli::ConsoleWantsUtf8(), true});
    std::ostream console(&buf);
    status = kel::cli::Run(argc, argv, console, std::cerr, errIsTerminal);
    console.flush();
  } else {
    status = kel::cli::Run(argc, argv, out, std::cerr, errIsTerminal);
  }
  return kel::command::FinishStandardOutput(status, out, standardOutput, std::cerr);
}
