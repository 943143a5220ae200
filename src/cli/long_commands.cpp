/*
 * Holds the table of long commands (name, parameter text, one-line summary, entry function) and
 * the three things built on it. `FindLongCommand` looks up an exact name, `UsageLine` forms "kel
 * NAME PARAMS", and `RunLongCommand` dispatches. The help reads the same table through
 * `LongCommands`, so adding a row adds its dispatch, its help line and its usage text together.
 */
#include "cli/long_commands.h"

#include "cli/help.h"
#include "convert/protocol_command.h"
#include "edit/edit_commands.h"
#include "events/events_command.h"
#include "picture/path_command.h"
#include "summary/info_command.h"
#include "textform/text_command.h"
#include "verdict/repair_command.h"

namespace kel::cli {

namespace {

// One row per command, in the order kel --help lists them.
constexpr LongCommand kLongCommands[] = {
    {"--text", "DEMO.dem [OUT.txt] [--force]", "write a demo as exact, editable text", &textform::TextMain},
    {"--build", "TEXT [OUT.dem] [--fit-blocks] [--keep-damage] [--force]",
     "build a demo from its text form; a block of length 0 or over 64,000 bytes is refused, --fit-blocks leaves it "
     "out or splits it, --keep-damage writes it",
     &textform::BuildMain},
    {"--info", "FILE.dem... [--json]", "summarise demos: levels, players, times, whether they play",
     &summary::InfoMain},
    {"--repair", "IN.dem OUT.dem [--force]", "write a mended copy of a damaged demo that plays to its end",
     &verdict::RepairMain},
    {"--cut", "IN.dem OUT.dem FROM TO [--keep-damage] [--force]",
     "the part of a demo between two playing times, playable alone (blocks that would stop a player are mended; "
     "--keep-damage copies them as they are)",
     &edit::CutMain},
    {"--split", "IN.dem [DIR] [--keep-damage] [--force]",
     "one demo per level (NAME-1.dem, NAME-2.dem, ...), mended as --cut mends", &edit::SplitMain},
    {"--join", "OUT.dem IN1.dem IN2.dem... [--keep-damage] [--force]",
     "demos played in turn as one demo, mended as --cut mends", &edit::JoinMain},
    {"--path", "DEMO.dem ENTITY [OUT.svg] [--from TIME] [--to TIME] [--force]",
     "draw an entity's path and the map's camera regions as an SVG picture", &picture::PathMain},
    {"--regions", "DEMO.dem ENTITY [COUNT] [--from TIME] [--to TIME] [--force]",
     "write a first region file (MAP.cam) whose boxes cover the entity's path", &picture::RegionsMain},
    {"--events", "DEMO.dem [--json]",
     "what happened when: levels, prints, kills, secrets, frags, deaths, damage, problems", &events::EventsMain},
    {"--report", "DEMO.dem [OUT.html] [--regions FILE.cam] [--force]",
     "one HTML page of a demo: its facts, a timeline of its events, the player's path and a camera region editor",
     &events::ReportMain},
    {"--protocol", "N IN.dem OUT.dem [--flags HEX] [--lossy] [--force]",
     "re-encode a demo into protocol 15, 666 or 999 (--flags: 999's flags word, default the input's)",
     &convert::ProtocolMain},
    {"--help", "", "print this help", &HelpMain},
    {"--version", "", "print the version", &VersionMain},
};

}  // namespace

std::span<const LongCommand> LongCommands() { return kLongCommands; }

// A linear search with exact comparison, so "--Text" or "-t" are not found. The first matching row
// wins.
const LongCommand* FindLongCommand(std::string_view name) {
  for (const LongCommand& c : kLongCommands)
    if (c.name == name) return &c;
  return nullptr;
}

std::string UsageLine(const LongCommand& command) {
  std::string line = "kel ";
  line += command.name;
  // A command without parameters, such as "--help", gets "kel --help" with no trailing space.
  if (!command.params.empty()) {
    line += ' ';
    line += command.params;
  }
  return line;
}

int RunLongCommand(const std::vector<std::string>& args, const command::Console& console) {
  // An empty argument list counts as an unknown command, and the message then names an empty word.
  const LongCommand* found = args.empty() ? nullptr : FindLongCommand(args[0]);
  if (found == nullptr) {
    console.err << "kel: unknown command " << (args.empty() ? std::string() : args[0]) << " (kel --help lists them)\n";
    console.err.flush();
    return command::kWrongArguments;
  }
  // The command gets the arguments after its own word: ["--info", "a.dem", "--json"] gives
  // {"a.dem", "--json"}. It also gets its usage line, "kel --info FILE.dem... [--json]".
  const command::Invocation call{{args.begin() + 1, args.end()}, UsageLine(*found), console};
  const int status = found->main(call);
  // Both streams are flushed before the status goes back, whatever the command returned.
  console.out.flush();
  console.err.flush();
  return status;
}

}  // namespace kel::cli
