/*
 * Prints the help and version texts for the long commands `--help` and `--version`. The help lists
 * two groups: the fixed switch table below, and the long commands, whose lines are read from the
 * shared long-command table so that they stay in step with dispatch. Both groups share one summary
 * column, so the width is worked out over every line before anything is printed.
 */
#include "cli/help.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/long_commands.h"

#ifndef KEL_VERSION
// Used when the build defines no version of its own; `VersionMain` prints it after "kel ".
#define KEL_VERSION "0.0.0"
#endif

namespace kel::cli {
namespace {

// One help line before layout: the usage text and its summary. Both are views, so what they point
// at must outlive the line.
struct HelpLine {
  std::string_view use;  // "kel -t DEMO"
  std::string_view summary;
};

// One line per switch, in the order a first session uses them.
constexpr HelpLine kSwitchLines[] = {
    {"kel -t DEMO", "make the blockfile DEMO.blk (every other switch needs it)"},
    {"kel -b DEMO", "print the blockfile's count (blocks + 1)"},
    {"kel -p DEMO BLOCK COUNT", "decode the first COUNT messages of block BLOCK (from 0)"},
    {"kel -s DEMO VALUE", "walk the demo: 21 prints every message, others only warnings"},
    {"kel -c IN OUT RANGES", "write OUT.dem from the blocks listed, as in 0-9/40-20/55"},
    {"kel -1 IN OUT", "write OUT.dem with each block from 4 on numbered on screen"},
    {"kel -m IN OUT ENTITY", "write OUT.dem with only the blocks about ENTITY"},
    {"kel -d DEMO", "blank the damage messages, in place"},
    {"kel -2 DEMO", "neutralise the recording player's client data, in place"},
    {"kel -l DEMO", "-d and -2 in place, then append a disconnect block"},
    {"kel -lp DEMO", "the same, keeping items and ammunition"},
    {"kel -vq DEMO ENTITY", "make the first set-view message name ENTITY, in place"},
    {"kel -vf DEMO ENTITY", "make every set-view message name ENTITY, in place"},
    {"kel -z IN OUT", "write OUT.dem with an external camera, entity 440"},
    {"kel -u DEMO TRACK", "place the camera by the region file MAP.cam, following TRACK"},
    {"kel -a DEMO ENTITY [TRACK]", "view angles from ENTITY (440 TRACK: aim the camera at TRACK)"},
    {"kel -k[p|l][r|f] IN OUT TRACK", "clean IN, then write OUT filming TRACK with the camera (man kel)"},
    {"kel -n IN OUT", "load both blockfiles and print a notice (changes nothing)"},
    {"kel -h", "print this help"},
};

// Summaries start in one column; a use too long for it gets its summary on
// the next line, in that column.
constexpr size_t kSummaryColumn = 32;

// Every summary starts at column width + 2. For example, with width 32, "kel -t DEMO" (11 letters)
// is followed by 21 spaces. A use too long for the column gets a line of its own, and its summary
// comes after width + 2 spaces on the next line.
void PrintLine(std::ostream& out, std::string_view use, std::string_view summary, size_t width) {
  // The + 2 keeps at least two spaces between a use and its summary.
  if (use.size() + 2 <= width) {
    out << "  " << use << std::string(width - use.size(), ' ') << summary << '\n';
    return;
  }
  out << "  " << use << '\n' << std::string(width + 2, ' ') << summary << '\n';
}

}  // namespace

// Refuses any argument. Otherwise it prints the usage, both lists and the closing notes, and
// returns `kDone`.
int HelpMain(const command::Invocation& call) {
  if (!call.args.empty()) return command::WrongArguments(call, "takes no arguments");
  // `commands` is filled only after this loop has stopped growing `uses`, because a reallocation
  // can move a short string's letters and leave earlier views dangling.
  std::vector<std::string> uses;  // owns the long commands' usage lines
  for (const LongCommand& c : LongCommands()) uses.push_back(UsageLine(c));
  std::vector<HelpLine> commands;
  // Index k pairs usage line k with command k, since both come from the same table in the same
  // order.
  for (size_t k = 0; k < uses.size(); ++k) commands.push_back({uses[k], LongCommands()[k].summary});
  size_t width = 0;
  // The column is the widest use plus two, over both lists.
  for (const HelpLine& l : kSwitchLines) width = std::max(width, l.use.size() + 2);
  for (const HelpLine& l : commands) width = std::max(width, l.use.size() + 2);
  // It is capped at 32, so one long usage line wraps alone rather than pushing every summary to
  // the right.
  width = std::min(width, kSummaryColumn);

  std::ostream& out = call.console.out;
  out << "usage: kel -SWITCH parms   (a single-letter switch)\n"
         "       kel --COMMAND ARGS  (a long command)\n"
         "\n"
         "A switch takes demo names with or without \".dem\" and finds the blockfile\n"
         "NAME.blk beside NAME.dem; run -t once on every new demo. New demos (-c, -1,\n"
         "-m, -z, -k) are written after anything the output file already holds.\n"
         "\nSwitches:\n";
  for (const HelpLine& l : kSwitchLines) PrintLine(out, l.use, l.summary, width);
  out << "\nLong commands:\n";
  for (const HelpLine& l : commands) PrintLine(out, l.use, l.summary, width);
  out << "\nIn long commands - is standard input or output; --force replaces an existing file.\n"
         "Ctrl-C stops a run, removes its temporary files and takes back a new demo (exit 130);\n"
         "a failed write (a full disk) takes back a new demo or blockfile the same way.\n"
         "Exit status: 0 done, 1 failed, 2 wrong arguments. See man kel for the whole story.\n";
  return command::kDone;
}

int VersionMain(const command::Invocation& call) {
  if (!call.args.empty()) return command::WrongArguments(call, "takes no arguments");
  call.console.out << "kel " << KEL_VERSION << '\n';
  return command::kDone;
}

}  // namespace kel::cli
