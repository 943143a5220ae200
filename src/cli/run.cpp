// One run: argument check, file names, existence checks, the recipe, and
// the closing lines.
#include "cli/run.h"

#include <ctime>

#include "cli/args.h"
#include "cli/files.h"
#include "cli/help.h"
#include "cli/long_commands.h"
#include "cli/switches.h"
#include "command/interrupt.h"
#include "command/number.h"
#include "command/print.h"

namespace kel::cli {

// args[0] is the switch, so the names come from the first two parameters. For "-c a b", inputDemo
// is BaseName("a") + ".dem" and outputBlockfile is BaseName("b") + ".blk". A missing parameter
// leaves a bare ".dem" or ".blk".
Context::Context(const std::vector<std::string>& arguments, std::ostream& console, std::ostream& errors)
    : args(arguments), out(console), err(errors) {
  const std::string first = args.size() > 1 ? BaseName(args[1]) : std::string();
  const std::string second = args.size() > 2 ? BaseName(args[2]) : std::string();
  inputDemo = first + ".dem";
  inputBlockfile = first + ".blk";
  outputDemo = second + ".dem";
  outputBlockfile = second + ".blk";
}

// Absent parameters read as 0. Optional entity parameters therefore default to entity 0.
int32_t Context::Number(size_t k) const { return Has(k) ? command::Atoi(args[k]) : 0; }

namespace {

// kNotDone shares exit code 1 with kFail, even though RunSwitch still prints the closing lines for
// it.
int ExitCode(Status s) {
  switch (s) {
    case Status::kOk:
      return 0;
    case Status::kUsage:
      return 2;
    case Status::kFail:
    case Status::kNotDone:
      break;
  }
  return 1;
}

// Entity numbers on the command line must name a table entry.
bool EntitiesInRange(Context& c, const SwitchEntry& entry) {
  // A slot with param 0 is unused, and an absent optional parameter is skipped. With e.max equal
  // to kLastEntity, a value of -1 or kLastEntity + 1 prints the range message and stops the run.
  for (const EntityParam& e : entry.entities) {
    if (e.param == 0 || !c.Has(e.param)) continue;
    const int32_t n = c.Number(e.param);
    if (n < 0 || n > e.max) {
      command::Print(c.out, "Entity %d out of range (0 to %d).\n", n, e.max);
      return false;
    }
  }
  return true;
}

Status Dispatch(Context& c) {
  // The demo must exist for every switch. The blockfile must too, except for -t, which creates it.
  // These checks run before FindSwitch, so an unknown letter with a missing demo fails here.
  if (!CheckExistence(c.inputDemo, c.out)) return Status::kFail;
  if (c.SwitchChar(1) != 't' && !CheckExistence(c.inputBlockfile, c.out)) return Status::kFail;
  const SwitchEntry* entry = FindSwitch(c.SwitchChar(1));
  if (entry == nullptr) return Status::kOk;  // runs nothing; Run reports the letter
  // The same-file check applies only to switches whose second parameter is an output demo, per the
  // table's namesOutput flag.
  if (entry->namesOutput && SameFile(c.inputDemo, c.outputDemo)) {
    command::Print(c.out, "Output demo must differ from the input demo.\n");
    return Status::kFail;
  }
  if (!EntitiesInRange(c, *entry)) return Status::kFail;
  return entry->recipe(c);
}

// "-h" (and anything after the 'h') asks for the help.
bool AsksForHelp(const std::vector<std::string>& args) {
  // Only the first two characters matter, so -h, -help and -hx all show the help.
  return !args.empty() && args[0].size() >= 2 && args[0][0] == '-' && args[0][1] == 'h';
}

// The switch's letter when it names no operation, or 0.
char UnknownLetter(const std::vector<std::string>& args) {
  // Anything that is not a dash followed by at least one character yields 0, as does any letter
  // the table knows.
  if (args.empty() || args[0].size() < 2 || args[0][0] != '-') return '\0';
  const char letter = args[0][1];
  return FindSwitch(letter) == nullptr ? letter : '\0';
}

void ReportUnknownLetter(char letter, std::ostream& err) {
  const unsigned char byte = static_cast<unsigned char>(letter);
  // Control bytes and bytes outside printable ASCII are shown as '?', so the error line stays
  // plain text.
  const char shown = byte < 0x20 || byte >= 0x7F ? '?' : letter;
  err << "kel: unknown switch -" << shown << " (kel --help lists them)\n";
  err.flush();
}

int RunSwitch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Clock& clock) {
  // The clock is read before the arguments are checked. The time shown therefore covers the
  // checks, the existence tests and the recipe.
  const int64_t t0 = clock();
  // A non-null message means the command line is unusable. The usage text and that message go to
  // `out`, and the exit code is 2.
  if (const char* message = CheckSwitchArguments(args)) {
    PrintUsage(out);
    command::Print(out, "\n\n%s", message);
    out.flush();
    // The old list names only the switches of its day; an unknown letter's
    // own line already points to the help.
    if (UnknownLetter(args) == '\0') {
      err << "kel: kel --help lists every switch and command\n";
      err.flush();
    }
    return ExitCode(Status::kUsage);
  }
  Context c(args, out, err);
  const Status status = Dispatch(c);
  // Only kOk and kNotDone get the closing lines. Failures end with just the flush.
  if (status == Status::kOk || status == Status::kNotDone) {
    const int64_t t1 = clock();
    command::Print(out, "Time spent: %d seconds\n", static_cast<int>(t1 - t0));
    command::Print(out, "\nKelvane Version 0.4 (ALMOST BETA)\n");
    command::Print(out, "22/11/98\n");
  }
  out.flush();
  return ExitCode(status);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Clock& clock) {
  if (AsksForHelp(args)) {
    // Help runs with an empty argument list and bypasses RunSwitch, so no timing lines are
    // printed.
    const int status = HelpMain(command::Invocation{{}, "kel --help", command::Console{out, err, false}});
    out.flush();
    return status;
  }
  const int status = RunSwitch(args, out, err, clock);
  // The unknown letter is reported after RunSwitch so that its output comes first. The result is
  // exit code 2 whatever status the run returned.
  if (const char letter = UnknownLetter(args)) {
    ReportUnknownLetter(letter, err);
    return ExitCode(Status::kUsage);
  }
  return status;
}

int Run(const std::vector<std::string>& args, std::ostream& out, const Clock& clock) {
  // A stream built with a null buffer has badbit set, so every write to it is dropped.
  std::ostream discarded(nullptr);
  return Run(args, out, discarded, clock);
}

// argv[1][1] is read only when argv[1][0] is '-'. An argument of just "-" therefore stops at its
// terminator.
bool IsLongCommand(int argc, char** argv) { return argc > 1 && argv[1][0] == '-' && argv[1][1] == '-'; }

int Run(int argc, char** argv, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  // Interruptions are caught before either the long-command path or the switch path runs.
  command::CatchInterruptions();
  std::vector<std::string> args;
  // argv[0] is dropped, so args[0] is the switch or long command.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const int status = IsLongCommand(argc, argv)
                         ? RunLongCommand(args, command::Console{out, err, errIsTerminal})
                         : Run(args, out, err, [] { return static_cast<int64_t>(std::time(nullptr)); });
  // Work is marked done only when the status equals command::kDone.
  if (status == command::kDone) command::SetWorkDone();
  return status;
}

}  // namespace kel::cli
