/*
 * Tests the command-line plumbing. Fail and FailPlain write "kel: " error lines to the console's
 * error stream and return kFailed. InputProblem says why a path cannot be read, Arguments parses a
 * sample command and reports misuse with its usage line, and Progress draws nothing when the
 * console is off a terminal.
 */
#include "command/console.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "command/arguments.h"
#include "command/progress.h"
#include "command_support.h"

namespace kel::command {
namespace {

TEST(ConsoleTest, ErrorLinesNameThePath) {
  std::ostringstream out, err;
  const Console console{out, err, false};
  EXPECT_EQ(Fail(console, "a b.dem", "not a demo"), kFailed);
  EXPECT_EQ(FailPlain(console, "nothing to do"), kFailed);
  EXPECT_EQ(err.str(), "kel: a b.dem: not a demo\nkel: nothing to do\n");
  EXPECT_EQ(out.str(), "");
}

TEST(ConsoleTest, InputProblems) {
  // A missing file gets the system's error text, a directory and a device get short fixed phrases,
  // and a readable regular file gets "".
  EXPECT_EQ(InputProblem("/nonexistent/x.dem"), "No such file or directory");
  EXPECT_EQ(InputProblem("/tmp"), "is a directory");
  EXPECT_EQ(InputProblem("/dev/null"), "not a regular file");
  const std::string file = "/tmp/kel-console-test-input";
  std::ofstream(file) << "x";
  EXPECT_EQ(InputProblem(file), "");
  std::remove(file.c_str());
}

// A command with one required and one optional positional and a flag.
int Sample(const Invocation& call) {
  Arguments args(call);
  std::string in, out;
  bool force = false;
  args.App().add_option("IN", in)->required();
  args.App().add_option("OUT", out);
  args.App().add_flag("--force", force);
  // A failed parse ends the command before anything reaches out, which the wrong-arguments test
  // relies on.
  if (!args.Parse()) return kWrongArguments;
  call.console.out << in << '|' << out << '|' << force << '\n';
  return kDone;
}

TEST(ArgumentsTest, PositionalsAndFlagsInAnyOrder) {
  const test::CommandResult r = test::RunCommand(&Sample, {"--force", "a.dem", "b.txt"}, "kel --sample IN [OUT]");
  EXPECT_EQ(r.code, kDone);
  EXPECT_EQ(r.out, "a.dem|b.txt|1\n");
  // The flag may come after the positionals, and a missing OUT stays empty.
  EXPECT_EQ(test::RunCommand(&Sample, {"a.dem", "--force"}).out, "a.dem||1\n");
}

TEST(ArgumentsTest, WrongArgumentsShowTheUsageLine) {
  // No arguments misses the required IN, three arguments are one positional too many, and --nope
  // is unknown.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"a", "b", "c"}, {"a", "--nope"}}) {
    const test::CommandResult r = test::RunCommand(&Sample, args, "kel --sample IN [OUT]");
    EXPECT_EQ(r.code, kWrongArguments);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("kel --sample: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nusage: kel --sample IN [OUT]\n"), std::string::npos) << r.err;
  }
}

TEST(ProgressTest, NothingIsDrawnOffATerminal) {
  std::ostringstream out, err;
  const Console console{out, err, false};
  {
    Progress bar(console, "Writing", 100);
    for (int i = 0; i <= 100; ++i) bar.Update(i);
  }
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace kel::command
