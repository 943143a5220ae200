#include "cli/help.h"

#include "cli/long_commands.h"

#ifndef KEL_VERSION
#define KEL_VERSION "0.0.0"
#endif

namespace kel::cli {

int HelpMain(const command::Invocation& call) {
  if (!call.args.empty()) return command::WrongArguments(call, "takes no arguments");
  std::ostream& out = call.console.out;
  out << "usage: kel -SWITCH parms   (a single-letter switch)\n"
         "       kel --COMMAND ARGS  (a long command)\n\nLong commands:\n";
  for (const LongCommand& c : LongCommands()) out << "  " << UsageLine(c) << "\n      " << c.summary << '\n';
  out << "\nSee man kel for the whole story.\n";
  return command::kDone;
}

int VersionMain(const command::Invocation& call) {
  if (!call.args.empty()) return command::WrongArguments(call, "takes no arguments");
  call.console.out << "kel " << KEL_VERSION << '\n';
  return command::kDone;
}

}  // namespace kel::cli
