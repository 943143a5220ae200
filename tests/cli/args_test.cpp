// The argument rules: each refusal prints the usage text and its message
// and ends with status 2, before any file is looked at.
#include "cli/args.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli_support.h"

namespace kel::test {
namespace {

// Captures what cli::PrintUsage writes into a string, so the refusal test can build the exact
// output expected before each message.
std::string Usage() {
  std::ostringstream out;
  cli::PrintUsage(out);
  return out.str();
}

TEST(UsageTest, TextIsExact) {
  // The text is compared byte for byte, including the trailing space on the lp/l line, so any
  // change to the usage text must be made here too.
  EXPECT_EQ(Usage(),
            "Usage:\n\nkel -SWITCH parms\n\n"
            "Switch may take the following values:\n"
            "1      Add a CENTERPRINT on each block. (input -> output)\n"
            "a      Change Camera Angles. (input + entity) [TRACK]\n"
            "b      Number of blocks. (input)\n"
            "c      Copy blocks. (input -> output) RANGE\n"
            "d      Remove DAMAGE messages. (input)\n"
            "lp/l   Clean demo, preserving or not items. (input) \n"
            "m      Compress demo. (input -> output) ENTITY\n"
            "p      Parse a message. (input + block + message)\n"
            "t      Generate blockfile. (input)\n"
            "u      Auto-position external camera. (input + TRACK)\n"
            "vq/vf  SETVIEW to entity, quick or full.(input + entity)\n"
            "z      Add external camera as entity 440. (input -> out)\n");
}

// One argument list, with the switch first and no program name, paired with the message for the
// first rule it breaks.
struct ArgCase {
  std::vector<std::string> args;
  const char* message;  // nullptr: the arguments pass
};

// The cases show which message wins: "-" alone or followed by an argument reports a missing
// switch, while a first argument without a dash is an invalid switch. "-1 a" has its input but no
// output. "-2" is an unlisted letter yet still asks for a demo. "-tx d" passes, while "-vx" is
// refused because the letter after v must be q or f.
const ArgCase kArgCases[] = {
    {{}, "Switch not specified.\n"},
    {{"t", "x"}, "Invalid switch. Must start with a '-'.\n"},
    {{"-"}, "Switch not specified.\n"},
    {{"-", "x"}, "Switch not specified.\n"},
    {{"-1"}, "Input demo not specified.\n"},
    {{"-1", "a"}, "Output demo not specified.\n"},
    {{"-1", "a", "b"}, nullptr},
    {{"-2"}, "Demo not specified.\n"},
    {{"-a"}, "Demo not specified.\n"},
    {{"-a", "d"}, "Entity not specified.\n"},
    {{"-a", "d", "3"}, nullptr},
    {{"-b"}, "Demo not specified.\n"},
    {{"-c", "a", "b"}, "Range not specified.\n"},
    {{"-c"}, "Input demo not specified.\n"},
    {{"-d"}, "Demo not specified.\n"},
    {{"-l"}, "Demo not specified.\n"},
    {{"-lp"}, "Demo not specified.\n"},
    {{"-m", "a", "b"}, "Entity of reference not specified.\n"},
    {{"-m", "a"}, "Output demo not specified.\n"},
    {{"-p", "d"}, "Block number not specified.\n"},
    {{"-p", "d", "1"}, "Message number not specified.\n"},
    {{"-t"}, "Demo not specified.\n"},
    {{"-u", "d"}, "Tracked entity not specified.\n"},
    {{"-v"}, "Did not choose between Quick-change or Full-change.\n"},
    {{"-vx", "d", "1"}, "Did not choose between Quick-change or Full-change.\n"},
    {{"-vq"}, "Demo not specified.\n"},
    {{"-vq", "d"}, "Entity not specified.\n"},
    {{"-vf", "d", "440"}, nullptr},
    {{"-z", "a"}, "Output demo not specified.\n"},
    {{"-k", "a", "b"}, "Tracked entity not specified.\n"},
    {{"-kpf"}, "Input demo not specified.\n"},
    {{"-n", "a"}, "Output demo not specified.\n"},
    {{"-s", "a"}, "Search value not specified.\n"},
    {{"-s"}, "Demo not specified.\n"},
    {{"-q"}, "Demo not specified.\n"},
    {{"-q", "d"}, nullptr},
    {{"-tx", "d"}, nullptr},
};

TEST(PrcsArgumentosTest, FirstBrokenRule) {
  for (const ArgCase& c : kArgCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const char* got = cli::CheckSwitchArguments(c.args);
    if (c.message == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      // ASSERT stops this case before EXPECT_STREQ could read a null pointer.
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.message);
    }
  }
}

// Cases that pass are skipped, because they would go on to open their demos. The scratch directory
// keeps any file access inside an empty folder.
TEST(PrcsArgumentosTest, RefusalPrintsUsageAndExitsTwo) {
  ScratchDir dir;
  for (const ArgCase& c : kArgCases) {
    if (c.message == nullptr) continue;
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunResult r = RunKel(c.args);
    EXPECT_EQ(r.code, 2);
    // The usage text comes first, then two newlines, then the message, with nothing written after
    // it.
    EXPECT_EQ(r.out, Usage() + "\n\n" + c.message);
  }
}

}  // namespace
}  // namespace kel::test
