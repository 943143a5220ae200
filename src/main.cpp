// Entry point: everything happens in cli::Run.
#include <iostream>

#include "cli/console.h"
#include "cli/run.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (kel::cli::ConsoleWantsUtf8()) {
    kel::cli::Utf8ConsoleBuf buf(std::cout.rdbuf());
    std::ostream console(&buf);
    return kel::cli::Run(argc, argv, console);
  }
  return kel::cli::Run(argc, argv, std::cout);
}
