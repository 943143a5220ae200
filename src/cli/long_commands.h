// The long commands (kel --text, --info, ...): one table that dispatch, the
// help and the usage lines all read.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command/console.h"

namespace kel::cli {

struct LongCommand {
  std::string_view name;     // "--text"
  std::string_view params;   // "DEMO.dem [OUT.txt] [--force]"
  std::string_view summary;  // one line for kel --help
  int (*main)(const command::Invocation& call);
};

std::span<const LongCommand> LongCommands();
const LongCommand* FindLongCommand(std::string_view name);
// "kel --text DEMO.dem [OUT.txt] [--force]"
std::string UsageLine(const LongCommand& command);

// Runs `args` (args[0] is the command word, "--text") and returns the exit status.
int RunLongCommand(const std::vector<std::string>& args, const command::Console& console);

}  // namespace kel::cli
