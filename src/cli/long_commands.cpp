#include "cli/long_commands.h"

#include "cli/help.h"
#include "textform/text_command.h"

namespace kel::cli {

namespace {

// One row per command, in the order kel --help lists them.
constexpr LongCommand kLongCommands[] = {
    {"--help", "", "print this help", &HelpMain},
    {"--version", "", "print the version", &VersionMain},
    {"--text", "DEMO.dem [OUT.txt] [--force]", "write a demo as exact, editable text", &textform::TextMain},
    {"--build", "TEXT [OUT.dem] [--force]", "build a demo from its text form", &textform::BuildMain},
};

}  // namespace

std::span<const LongCommand> LongCommands() { return kLongCommands; }

const LongCommand* FindLongCommand(std::string_view name) {
  for (const LongCommand& c : kLongCommands)
    if (c.name == name) return &c;
  return nullptr;
}

std::string UsageLine(const LongCommand& command) {
  std::string line = "kel ";
  line += command.name;
  if (!command.params.empty()) {
    line += ' ';
    line += command.params;
  }
  return line;
}

int RunLongCommand(const std::vector<std::string>& args, const command::Console& console) {
  const LongCommand* found = args.empty() ? nullptr : FindLongCommand(args[0]);
  if (found == nullptr) {
    console.err << "kel: unknown command " << (args.empty() ? std::string() : args[0]) << " (kel --help lists them)\n";
    console.err.flush();
    return command::kWrongArguments;
  }
  const command::Invocation call{{args.begin() + 1, args.end()}, UsageLine(*found), console};
  const int status = found->main(call);
  console.out.flush();
  console.err.flush();
  return status;
}

}  // namespace kel::cli
