// The command-line front end: one operation per run.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kel::cli {

// Wall clock in whole seconds; tests pass their own.
using Clock = std::function<int64_t()>;

// Runs the command line (argv[0] is the program) and returns the exit status.
// Long commands (a second character '-') report problems on `err`.
int Run(int argc, char** argv, std::ostream& out, std::ostream& err, bool errIsTerminal);
// True when the arguments name a long command rather than a switch.
bool IsLongCommand(int argc, char** argv);
// The same with the arguments after the program name and a given clock;
// notices beside the program's texts go to `err`.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Clock& clock);
// The same with the notices dropped.
int Run(const std::vector<std::string>& args, std::ostream& out, const Clock& clock);

}  // namespace kel::cli
