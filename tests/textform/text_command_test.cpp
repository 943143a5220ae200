/*
 * Tests the command-line entry points TextMain and BuildMain by running them through RunCommand
 * inside a ScratchDir and checking the exit code, standard output, standard error and the files
 * left in the current directory. Exit code 0 means success, 1 means a refused or failed run, and 2
 * means wrong arguments, which also print a usage line. The Files listing after each scenario
 * shows that a refused or failing run creates nothing and overwrites nothing. The
 * demo-to-text-to-demo round trip must give back the exact input bytes, both for a hand-made demo
 * and for the sample demo.
 */
#include "textform/text_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../cli/cli_support.h"
#include "command_support.h"

namespace kel::textform {
namespace {

using test::Bytes;
using test::ReadFileBytes;
using test::RunCommand;
using test::ScratchDir;
using test::TinyDemo;

// The usage strings handed to RunCommand; each exit-code-2 case expects the matching one after
// "usage: ".
constexpr char kTextUse[] = "kel --text DEMO.dem [OUT.txt] [--force]";
constexpr char kBuildUse[] = "kel --build TEXT [OUT.dem] [--force]";

// The argument vectors hold only what follows the mode. That is why Text({}) reports "DEMO.dem is
// required" rather than treating some program name as the demo.
test::CommandResult Text(const std::vector<std::string>& args) { return RunCommand(&TextMain, args, kTextUse); }
test::CommandResult Build(const std::vector<std::string>& args) { return RunCommand(&BuildMain, args, kBuildUse); }

// Binary mode keeps every byte as written, so carriage returns survive. A file that cannot be
// opened yields an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before any command reads it.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Files in the current directory: a failed or refused run leaves nothing behind.
std::vector<std::string> Files() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
  // Sorting makes the comparison against expected name lists independent of the order the
  // directory iterator returns.
  std::sort(names.begin(), names.end());
  return names;
}

// One demo goes out as text, comes back as a demo, and both directions are compared byte for byte.
TEST(TextCommandTest, TextToStandardOutputOrAFileAndBack) {
  ScratchDir dir;
  TinyDemo demo("2\n");
  demo.AddBlock({0, 90, 0}, {test::Time(1.5f), test::UpdateName(0, "Ann")});
  test::WriteFileBytes("a.dem", demo.DemoBytes());
  // AddBlock({0, 90, 0}) becomes "block 0 0 90 0": the block's number 0 followed by its three view
  // angles. The header's line feed is written as the escape \n inside quotes.
  const std::string expected =
      "header \"2\\n\"\n"
      "block 0 0 90 0\n"
      "time seconds=1.5\n"
      "update_name client=0 name=\"Ann\"\n";
  const test::CommandResult toOut = Text({"a.dem"});
  EXPECT_EQ(toOut.code, 0);
  EXPECT_EQ(toOut.out, expected);
  EXPECT_EQ(toOut.err, "");

  // With OUT given, the same text goes to the file and standard output stays empty.
  const test::CommandResult toFile = Text({"a.dem", "a.txt"});
  EXPECT_EQ(toFile.code, 0);
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(ReadText("a.txt"), expected);

  const test::CommandResult built = Build({"a.txt"});  // a.dem exists: refused
  EXPECT_EQ(built.code, 1);
  EXPECT_EQ(built.err, "kel: a.dem: already exists (--force replaces it)\n");
  EXPECT_EQ(Build({"a.txt", "b.dem"}).code, 0);
  EXPECT_EQ(ReadFileBytes("b.dem"), demo.DemoBytes());
  std::filesystem::remove("a.dem");
  EXPECT_EQ(Build({"a.txt"}).code, 0);  // OUT defaults to the text's name with .dem
  EXPECT_EQ(ReadFileBytes("a.dem"), demo.DemoBytes());
  // Only the three intended files exist, so no temporary or partial output was left by the refused
  // build.
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.dem", "a.txt", "b.dem"}));
}

TEST(TextCommandTest, DefaultDemoNames) {
  ScratchDir dir;
  // The dot in the directory name d.x checks that only the file name's own extension is replaced.
  std::filesystem::create_directory("d.x");
  // A smallest buildable text: a header and one block holding one nop, so the empty-block refusal
  // does not apply.
  const std::string text = "header \"-1\\n\"\nblock 0 0 0 0\nnop\n";
  // How the default OUT is derived: a final ".txt" becomes ".dem" ("t.txt" to "t.dem", "v.dem.txt"
  // to "v.dem.dem"), and otherwise ".dem" is appended. That includes a leading-dot name such as
  // ".hidden" and a dot that sits only in the directory, as in "d.x/u".
  for (const auto& [textName, demoName] :
       std::vector<std::pair<std::string, std::string>>{{"plain", "plain.dem"},
                                                        {"t.txt", "t.dem"},
                                                        {"d.x/u", "d.x/u.dem"},
                                                        {".hidden", ".hidden.dem"},
                                                        {"v.dem.txt", "v.dem.dem"}}) {
    SCOPED_TRACE(textName);
    WriteText(textName, text);
    EXPECT_EQ(Build({textName}).code, 0);
    EXPECT_TRUE(std::filesystem::exists(demoName));
  }
}

TEST(TextCommandTest, RefusalsAndWrongArguments) {
  ScratchDir dir;
  test::WriteFileBytes("a.dem", TinyDemo().AddNoopBlock(2).DemoBytes());
  // Sixteen bytes with no line feed among them, which --text rejects as not a demo.
  test::WriteFileBytes("x.dem", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'd', 'e', 'm', 'o', ' ', 'f', 'i', 'l', 'e', '!'});
  WriteText("t.txt", "header \"-1\\n\"\n");
  WriteText("old.txt", "keep");
  struct Case {
    bool text;
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // Equal spellings are not required for an input clash: "./a.dem" is caught as the same file as
  // "a.dem", and --force does not lift that refusal. --build given a demo points to the --text
  // command, quoting the path exactly as it was given.
  const Case cases[] = {
      {true, {}, 2, "kel --text: DEMO.dem is required\nusage: kel --text DEMO.dem [OUT.txt] [--force]\n"},
      {true, {"a.dem", "b.txt", "c"}, 2, ""},
      {false, {}, 2, "kel --build: TEXT is required\nusage: kel --build TEXT [OUT.dem] [--force]\n"},
      {true, {"none.dem"}, 1, "kel: none.dem: No such file or directory\n"},
      {true, {"."}, 1, "kel: .: is a directory\n"},
      {true, {"x.dem", "x.txt"}, 1, "kel: x.dem: not a demo: no line feed in its first 16 bytes\n"},
      {true, {"a.dem", "a.dem"}, 1, "kel: a.dem: is also an input; give another output name\n"},
      {true, {"a.dem", "./a.dem", "--force"}, 1, "kel: ./a.dem: is also an input; give another output name\n"},
      {true, {"a.dem", "old.txt"}, 1, "kel: old.txt: already exists (--force replaces it)\n"},
      {false, {"none.txt"}, 1, "kel: none.txt: No such file or directory\n"},
      {false, {"t.txt", "t.txt", "--force"}, 1, "kel: t.txt: is also an input; give another output name\n"},
      {false, {"t.txt", "a.dem"}, 1, "kel: a.dem: already exists (--force replaces it)\n"},
      {false, {"t.txt", "nodir/t.dem"}, 1, "kel: nodir/t.dem: No such file or directory\n"},
      {false, {"a.dem"}, 1, "kel: a.dem: is a demo, not its text (kel --text a.dem makes the text)\n"},
      {false, {"./a.dem", "b.dem"}, 1, "kel: ./a.dem: is a demo, not its text (kel --text ./a.dem makes the text)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const test::CommandResult r = c.text ? Text(c.args) : Build(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
    // An empty expected message skips the exact comparison; for exit code 2 the usage line is
    // still required below.
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    if (c.code == 2) {
      EXPECT_NE(r.err.find("usage: "), std::string::npos);
    }
  }
  // After every refusal the directory holds only the four files made at the start, and old.txt
  // keeps its content.
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.dem", "old.txt", "t.txt", "x.dem"}));
  EXPECT_EQ(ReadText("old.txt"), "keep");
  // --force replaces an existing output that is not also an input.
  EXPECT_EQ(Text({"a.dem", "old.txt", "--force"}).code, 0);
  EXPECT_EQ(ReadText("old.txt").substr(0, 6), "header");
}

TEST(TextCommandTest, AFaultInTheTextNamesItsPlaceAndWritesNothing) {
  ScratchDir dir;
  // The fault's place is 5:24. The blank fourth line still counts, and column 24 is the first
  // character of the value after "channel=", counted from 1.
  WriteText("t.txt", "header \"-1\\n\"\nblock 0 0 0 0\nnop\n\nsound mask=0x0 channel=9 entity=1 sound=1 x=0 y=0 z=0\n");
  const test::CommandResult r = Build({"t.txt"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kel: t.txt:5:24: channel: out of range (0 to 7)\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"t.txt"});

  // An existing output survives a failed --force run untouched.
  test::WriteFileBytes("t.dem", Bytes{1, 2, 3});
  // The text is checked before the output is replaced, so the old t.dem keeps its three bytes.
  EXPECT_EQ(Build({"t.txt", "--force"}).code, 1);
  EXPECT_EQ(ReadFileBytes("t.dem"), (Bytes{1, 2, 3}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"t.dem", "t.txt"}));
}

// Deleting a block's lines leaves an empty block: refused with its place,
// left out with --fit-blocks, written as it is with --keep-damage.
TEST(TextCommandTest, AnEmptyBlockIsRefusedFittedOrKept) {
  ScratchDir dir;
  // Block 0 has no lines at all and block 1 holds one nop. The refusal names the line of block 0's
  // header, 2:1.
  WriteText("t.txt", "header \"-1\\n\"\nblock 0 0 0 0\nblock 1 0 0 0\nnop\n");
  const test::CommandResult refused = Build({"t.txt"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(
      refused.err,
      "kel: t.txt:2:1: block 0 holds no message; a player stops at an empty block (--fit-blocks leaves it out)\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"t.txt"});

  // With --fit-blocks, the note goes to standard error and the exit code is 0. The written demo
  // holds only the nop block.
  const test::CommandResult fitted = Build({"t.txt", "--fit-blocks"});
  EXPECT_EQ(fitted.code, 0);
  EXPECT_EQ(fitted.err, "kel: t.txt:2:1: block 0 holds no message; left out\n");
  EXPECT_EQ(ReadFileBytes("t.dem"), TinyDemo().AddNoopBlock(1).DemoBytes());

  // With --keep-damage, the empty block is written as it stands, ahead of the nop block, and
  // nothing is reported.
  const test::CommandResult kept = Build({"t.txt", "k.dem", "--keep-damage"});
  EXPECT_EQ(kept.code, 0);
  EXPECT_EQ(kept.err, "");
  EXPECT_EQ(ReadFileBytes("k.dem"), TinyDemo().AddNoopBlock(0).AddNoopBlock(1).DemoBytes());

  // The two block options exclude each other, and giving both is an argument error with exit code
  // 2.
  const test::CommandResult both = Build({"t.txt", "b.dem", "--keep-damage", "--fit-blocks"});
  EXPECT_EQ(both.code, 2);
  EXPECT_EQ(both.err,
            "kel --build: give --fit-blocks or --keep-damage, not both\nusage: " + std::string(kBuildUse) + "\n");
}

TEST(TextCommandTest, TheSampleDemoRoundTrips) {
  ScratchDir dir;
  // KEL_SAMPLE_DEM is a path supplied to the test at build time. ASSERT stops the test here if the
  // text cannot be made.
  ASSERT_EQ(Text({KEL_SAMPLE_DEM, "s.txt"}).code, 0);
  const std::string text = ReadText("s.txt");
  EXPECT_EQ(text.find("\nraw "), std::string::npos);  // every message of the sample decodes
  ASSERT_EQ(Build({"s.txt"}).code, 0);
  // The rebuilt demo matches the sample byte for byte.
  EXPECT_EQ(ReadFileBytes("s.dem"), ReadFileBytes(KEL_SAMPLE_DEM));
}

}  // namespace
}  // namespace kel::textform
