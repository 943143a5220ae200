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
  // Standard output remembers a failed write, so a full disk or a closed
  // device is a failure of the run like any other.
  kel::command::FdBuf standardOutput(STDOUT_FILENO, BUFSIZ);
  std::ostream out(&standardOutput);
  int status = 0;
  // Long commands write exact bytes; only the switches' texts are turned into UTF-8 for a terminal.
  if (!kel::cli::IsLongCommand(argc, argv) && kel::cli::ConsoleWantsUtf8()) {
    kel::cli::Utf8ConsoleBuf buf(&standardOutput);
    std::ostream console(&buf);
    status = kel::cli::Run(argc, argv, console, std::cerr, errIsTerminal);
    console.flush();
  } else {
    status = kel::cli::Run(argc, argv, out, std::cerr, errIsTerminal);
  }
  return kel::command::FinishStandardOutput(status, out, standardOutput, std::cerr);
}
