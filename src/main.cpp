// Entry point: everything happens in cli::Run.
#include <unistd.h>

#include <iostream>

#include "cli/console.h"
#include "cli/run.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const bool errIsTerminal = isatty(STDERR_FILENO) != 0;
  // Long commands write exact bytes; only the switches' texts are turned into UTF-8 for a terminal.
  if (!kel::cli::IsLongCommand(argc, argv) && kel::cli::ConsoleWantsUtf8()) {
    kel::cli::Utf8ConsoleBuf buf(std::cout.rdbuf());
    std::ostream console(&buf);
    return kel::cli::Run(argc, argv, console, std::cerr, errIsTerminal);
  }
  return kel::cli::Run(argc, argv, std::cout, std::cerr, errIsTerminal);
}
