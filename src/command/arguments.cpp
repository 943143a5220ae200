#include "command/arguments.h"

#include <algorithm>
#include <vector>

namespace kel::command {

Arguments::Arguments(const Invocation& call) : call_(call), app_(call.usage) {
  app_.set_help_flag();  // kel --help is the front end's; a command's own help is its usage line
  app_.allow_extras(false);
  app_.positionals_at_end(false);
}

bool Arguments::Parse() {
  // CLI11 takes the arguments in reverse order.
  std::vector<std::string> args(call_.args.rbegin(), call_.args.rend());
  try {
    app_.parse(args);
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    if (what.empty()) what = "wrong arguments";
    WrongArguments(call_, what);
    return false;
  }
  return true;
}

}  // namespace kel::command
