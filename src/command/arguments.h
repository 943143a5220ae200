// Reading a long command's arguments with CLI11: positional names, --force
// and the like, with one shape of complaint and the usage line on error.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "command/console.h"

namespace kel::command {

// A CLI11 parser set up for one long command. Add options to App(), then call
// Parse: false means the complaint and the usage line have been written and
// the command should return kWrongArguments.
class Arguments {
 public:
  explicit Arguments(const Invocation& call);
  CLI::App& App() { return app_; }
  bool Parse();

 private:
  const Invocation& call_;
  CLI::App app_;
};

}  // namespace kel::command
