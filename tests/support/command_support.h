// Runs a long command's entry point in memory and keeps what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "command/console.h"

namespace kel::test {

struct CommandResult {
  std::string out, err;
  int code = 0;
};

inline CommandResult RunCommand(int (*main)(const command::Invocation&), const std::vector<std::string>& args,
                                const std::string& usage = "kel --command ARGS") {
  std::ostringstream out, err;
  const command::Console console{out, err, false};
  const command::Invocation call{args, usage, console};
  CommandResult r;
  r.code = main(call);
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace kel::test
