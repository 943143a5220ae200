/*
 * Tests SplitMain, which writes one demo per level as IN-N.dem, beside the input or in a given
 * folder, and prints each part's map and length. A first level missing its end gets a closing
 * block, blocks before the first level go into part 1, and the header line is copied. Refusals
 * come before any part is written, --force replaces an existing part, and a part that fails to
 * write removes those already written.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "command_support.h"
#include "edit/edit_commands.h"
#include "edit_support.h"

namespace kel::test {
namespace {

constexpr char kUsage[] = "kel --split IN.dem [DIR] [--force]";

TEST(SplitCommandTest, OneDemoPerLevel) {
  const Specs one = Level("e1m1");
  const Specs two = Level("e1m2", 50.0f);
  struct Case {
    const char* name;
    Specs input;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, Specs>> parts;
    const char* out;
  };
  // The first level here lacks block 10, so its part is expected to end with a closing block made
  // from one[10]. Each part must equal the demo built from its listed blocks.
  const Case cases[] = {
      {"two levels, the first without its DISCONNECT",
       Join({Range(one, 0, 10), two}),
       {"in.dem"},
       {{"in-1.dem", Join({Range(one, 0, 10), {Closing(one[10])}})}, {"in-2.dem", two}},
       "in-1.dem: e1m1, 0:03.000\nin-2.dem: e1m2, 0:03.000\n"},
      {"one level is one part", one, {"in.dem"}, {{"in-1.dem", one}}, "in-1.dem: e1m1, 0:03.000\n"},
      {"into a folder",
       Join({one, two}),
       {"in.dem", "parts"},
       {{"parts/in-1.dem", one}, {"parts/in-2.dem", two}},
       "parts/in-1.dem: e1m1, 0:03.000\nparts/in-2.dem: e1m2, 0:03.000\n"},
      {"blocks before the first level go with it",
       Join({{{{1, 1, 1}, {Nop()}}}, one}),
       {"in.dem"},
       {{"in-1.dem", Join({{{{1, 1, 1}, {Nop()}}}, one})}},
       "in-1.dem: e1m1, 0:03.000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::filesystem::create_directory("parts");
    WriteFileBytes("in.dem", MakeDemo(c.input));
    const CommandResult r = RunCommand(&edit::SplitMain, c.args, kUsage);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
    for (const auto& [path, blocks] : c.parts) {
      EXPECT_EQ(ReadFileBytes(path), MakeDemo(blocks)) << path;
      ExpectPlayable(path);
    }
    // No part beyond the expected count may exist: with two parts, in-3.dem must be absent.
    EXPECT_FALSE(Exists("in-" + std::to_string(c.parts.size() + 1) + ".dem"));
  }
}

TEST(SplitCommandTest, KeepsTheHeaderLineAndTheInputsFolder) {
  ScratchDir dir;
  std::filesystem::create_directory("sub");
  // The header line "12\r\n" must reach the part unchanged, and the part must land in sub, beside
  // its input.
  WriteFileBytes("sub/run.dem", MakeDemo(Level("start"), "12\r\n"));
  const CommandResult r = RunCommand(&edit::SplitMain, {"sub/run.dem"}, kUsage);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "sub/run-1.dem: start, 0:03.000\n");
  EXPECT_EQ(ReadFileBytes("sub/run-1.dem"), MakeDemo(Level("start"), "12\r\n"));
}

TEST(SplitCommandTest, RefusesBeforeWritingAnyPart) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* err;
  };
  // Every case must leave in-2.dem holding the single byte 7 and write no in-1.dem, which shows
  // each check ran before any write. Too many arguments exit with 2, and the error text is not
  // compared.
  const Case cases[] = {
      {"second part exists", {"in.dem"}, 1, "kel: in-2.dem: already exists (--force replaces it)\n"},
      {"no such folder", {"in.dem", "nowhere"}, 1, "kel: nowhere: No such file or directory\n"},
      {"folder is a file", {"in.dem", "in.dem"}, 1, "kel: in.dem: not a folder\n"},
      {"not a demo", {"text.dem"}, 1, "kel: text.dem: not a demo: no line feed in its first 16 bytes\n"},
      {"too many arguments", {"in.dem", "a", "b"}, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes("in.dem", MakeDemo(Join({Level("e1m1"), Level("e1m2")})));
    WriteFileBytes("in-2.dem", {7});
    WriteFileBytes("text.dem", Bytes(20, 'x'));
    const CommandResult r = RunCommand(&edit::SplitMain, c.args, kUsage);
    EXPECT_EQ(r.code, c.code);
    if (c.err != nullptr) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists("in-1.dem"));
    EXPECT_EQ(ReadFileBytes("in-2.dem"), Bytes{7});
  }
  ScratchDir dir;
  WriteFileBytes("in.dem", MakeDemo(Join({Level("e1m1"), Level("e1m2")})));
  WriteFileBytes("in-2.dem", {7});
  // With --force, the in-2.dem that was refused above is replaced by the second level.
  const CommandResult forced = RunCommand(&edit::SplitMain, {"in.dem", "--force"}, kUsage);
  EXPECT_EQ(forced.code, 0) << forced.err;
  EXPECT_EQ(ReadFileBytes("in-2.dem"), MakeDemo(Level("e1m2")));
}

// A part that cannot be written takes the parts before it away: all or none.
TEST(SplitCommandTest, AFailedPartLeavesNoPart) {
  ScratchDir dir;
  Specs two = Level("e1m2", 50.0f);
  // 6000 Nop messages before the closing block make part 2 much larger than part 1. The 4000-byte
  // file limit then stops only part 2.
  two.insert(two.end() - 1, BlockSpec{{0, 0, 0}, std::vector<Bytes>(6000, Nop())});  // part 2 is the larger
  WriteFileBytes("in.dem", MakeDemo(Join({Level("e1m1"), two})));
  // The child gets an absolute path. Without a folder, its parts and its error message therefore
  // name the scratch folder in full.
  const std::string input = std::filesystem::absolute("in.dem");
  for (const bool intoFolder : {false, true}) {
    SCOPED_TRACE(intoFolder);
    std::vector<std::string> args{"--split", input};
    if (intoFolder) {
      std::filesystem::create_directory("parts");
      args.push_back("parts");
    }
    // Files are limited to 4000 bytes: part 1 fits, part 2 does not.
    const Outcome o = RunChild(KEL_BINARY, args, [] {
      // With SIGXFSZ ignored, a write past the limit fails with "File too large" instead of ending
      // the process, so kel can report it and remove part 1.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4000, 4000};
      // Standard error is sent to standard output so that o.out holds kel's message. The setup
      // fails if either call fails.
      return setrlimit(RLIMIT_FSIZE, &limit) == 0 && dup2(STDOUT_FILENO, STDERR_FILENO) >= 0;
    });
    EXPECT_EQ(o.status, 1);
    const std::string part2 = std::string(intoFolder ? "parts/" : dir.Path() + "/") + "in-2.dem";
    EXPECT_EQ(o.out, "kel: " + part2 + ": write error: File too large\n");
    EXPECT_FALSE(Exists(intoFolder ? "parts/in-1.dem" : "in-1.dem"));
    // Only in.dem may remain, plus the parts folder in the folder case.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), intoFolder ? 2 : 1);
    if (intoFolder) {
      EXPECT_TRUE(std::filesystem::is_empty("parts"));
    }
  }
}

}  // namespace
}  // namespace kel::test
