// The front end around the switches: help, unknown letters, names given
// with their extension, and the notice about a new demo after old bytes.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/args.h"
#include "cli/long_commands.h"
#include "cli/switches.h"
#include "cli_support.h"

namespace kel::test {
namespace {

TinyDemo SixBlocks() {
  TinyDemo demo;
  for (int i = 0; i < 6; ++i) demo.AddBlock({0, 0, 0}, {Time(float(i)), Nop()});
  return demo;
}

std::string LongHelp() {
  std::ostringstream out, err;
  EXPECT_EQ(cli::RunLongCommand({"--help"}, command::Console{out, err, false}), 0);
  EXPECT_EQ(err.str(), "");
  return out.str();
}

TEST(HelpTest, DashHPrintsTheWholeHelp) {
  const std::string help = LongHelp();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"}, {"-h", "x"}, {"-help"}}) {
    SCOPED_TRACE(args.size());
    const RunResult r = RunKel(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, help);
    EXPECT_EQ(r.err, "");
  }
}

TEST(HelpTest, ListsEverySwitchAndLongCommand) {
  const std::string help = LongHelp();
  // every letter the switch table knows, with its parameters
  for (int letter = 1; letter < 256; ++letter) {
    const char c = static_cast<char>(letter);
    if (cli::FindSwitch(c) == nullptr) continue;
    SCOPED_TRACE(c);
    EXPECT_NE(help.find(std::string("\n  kel -") + c), std::string::npos);
  }
  for (const char* use : {"kel -s DEMO VALUE", "kel -2 DEMO", "kel -n IN OUT", "kel -k[p|l][r|f] IN OUT TRACK",
                          "kel -a DEMO ENTITY [TRACK]", "kel -c IN OUT RANGES", "kel -lp DEMO", "kel -vq DEMO ENTITY",
                          "kel -vf DEMO ENTITY", "kel -h"})
    EXPECT_NE(help.find(std::string("\n  ") + use + "  "), std::string::npos) << use;
  // a long command's use, then its summary on the same line or the next
  for (const cli::LongCommand& c : cli::LongCommands()) {
    const std::string use = "\n  " + cli::UsageLine(c);
    EXPECT_TRUE(help.find(use + "  ") != std::string::npos || help.find(use + "\n      ") != std::string::npos)
        << c.name;
    EXPECT_NE(help.find(std::string(c.summary) + "\n"), std::string::npos) << c.name;
  }
  EXPECT_NE(help.find("man kel"), std::string::npos);
}

TEST(UnknownSwitchTest, KeepsStandardOutputAndExitsTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  ScratchDir dir;
  SixBlocks().Write(".", "x");
  std::ostringstream usage;
  cli::PrintUsage(usage);
  const Case cases[] = {
      {{"-q", "x"}, Closing(), "kel: unknown switch -q (kel --help lists them)\n"},
      {{"-X", "x", "1", "2"}, Closing(), "kel: unknown switch -X (kel --help lists them)\n"},
      {{"-q", "missing"}, "File missing.dem not found.\n", "kel: unknown switch -q (kel --help lists them)\n"},
      {{"-q"}, usage.str() + "\n\nDemo not specified.\n", "kel: unknown switch -q (kel --help lists them)\n"},
      {{"-\x01", "x"}, Closing(), "kel: unknown switch -? (kel --help lists them)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const RunResult r = RunKel(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, 2);
  }
  // known letters say nothing on the notice stream
  const RunResult b = RunKel({"-b", "x"});
  EXPECT_EQ(b.code, 0);
  EXPECT_EQ(b.err, "");
}

TEST(UsageTest, TheOldListPointsToTheHelpOnStandardError) {
  // The list keeps its bytes on standard output; it lacks the newer
  // switches, so one line beside it names where they all are.
  std::ostringstream usage;
  cli::PrintUsage(usage);
  struct Case {
    std::vector<std::string> args;
    std::string missing;
  };
  const Case cases[] = {
      {{}, "Switch not specified.\n"},
      {{"-c"}, "Input demo not specified.\n"},
      {{"-s", "a"}, "Search value not specified.\n"},
      {{"-vx", "d", "1"}, "Did not choose between Quick-change or Full-change.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    const RunResult r = RunKel(c.args);
    EXPECT_EQ(r.out, usage.str() + "\n\n" + c.missing);
    EXPECT_EQ(r.err, "kel: kel --help lists every switch and command\n");
    EXPECT_EQ(r.code, 2);
  }
}

TEST(DemoNameTest, ExtensionIsOptional) {
  ScratchDir dir;
  SixBlocks().Write(".", "run");
  std::filesystem::remove("run.blk");
  EXPECT_EQ(RunKel({"-t", "run.dem"}).code, 0);
  EXPECT_TRUE(Exists("run.blk"));
  EXPECT_EQ(RunKel({"-b", "run.dem"}).out, "\n7 blocks.\n" + Closing());
  EXPECT_EQ(RunKel({"-c", "run.dem", "cut.dem", "0-2"}).code, 0);
  EXPECT_TRUE(Exists("cut.dem"));
  EXPECT_FALSE(Exists("cut.dem.dem"));
  EXPECT_EQ(RunKel({"-t", "cut.dem"}).code, 0);
  EXPECT_EQ(RunKel({"-b", "cut"}).out, "\n5 blocks.\n" + Closing());
  // the output is still compared with the input under both spellings
  EXPECT_EQ(RunKel({"-c", "run.dem", "run", "0"}).out, "Output demo must differ from the input demo.\n");
  // a missing file is named as the program looks for it
  EXPECT_EQ(RunKel({"-b", "gone.dem"}).out, "File gone.dem not found.\n");
}

TEST(DemoNameTest, ADoubleExtensionFileWins) {
  ScratchDir dir;
  SixBlocks().Write(".", "odd.dem");  // odd.dem.dem and odd.dem.blk
  TinyDemo two;
  two.AddNoopBlock(3).AddNoopBlock(4);
  two.Write(".", "odd");
  EXPECT_EQ(RunKel({"-b", "odd.dem"}).out, "\n7 blocks.\n" + Closing());
  EXPECT_EQ(RunKel({"-b", "odd"}).out, "\n3 blocks.\n" + Closing());
}

TEST(NewDemoNoticeTest, SaysWhenTheDemoFollowsOldBytes) {
  struct Case {
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {{"-c", "in", "out", "0-2"}}, {{"-1", "in", "out"}},      {{"-z", "in", "out"}},
      {{"-m", "in", "out", "1"}},   {{"-k", "in", "out", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ScratchDir dir;
    SixBlocks().Write(".", "in");
    const RunResult first = RunKel(c.args);
    EXPECT_EQ(first.err, "");
    const uintmax_t held = std::filesystem::file_size("out.dem");
    SixBlocks().Write(".", "in");  // -k cleaned and re-indexed it
    const RunResult second = RunKel(c.args);
    EXPECT_EQ(second.err, "kel: out.dem already holds " + std::to_string(held) + " bytes; the new demo follows them\n");
    EXPECT_EQ(second.code, first.code);
    // -k indexes the whole output file, so its block counts differ
    if (c.args[0] != "-k") {
      EXPECT_EQ(second.out, first.out);
    }
  }
}

TEST(NewDemoNoticeTest, ARefusedRunSaysNothing) {
  ScratchDir dir;
  SixBlocks().Write(".", "in");
  WriteFileBytes("out.dem", Bytes{'o', 'l', 'd'});
  const RunResult r = RunKel({"-c", "in", "out", "0-99"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace kel::test
