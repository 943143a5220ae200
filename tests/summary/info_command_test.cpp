/*
 * Tests InfoMain, the --info command, run through RunCommand with its usage text. With many files,
 * the output must equal each file's single-file output in argument order, joined by one extra line
 * feed. A file that cannot be read adds one error line and makes the exit code 1 without
 * disturbing the others. --json writes one object per line for each readable file, and wrong
 * arguments give code 2 and the usage.
 */
#include "summary/info_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "command_support.h"
#include "summary_support.h"

namespace kel::summary {
namespace {

using test::RunCommand;
using test::TinyDemo;

constexpr char kUsage[] = "kel --info FILE.dem... [--json]";

TEST(InfoCommandTest, ManyFilesKeepTheirOrderAndOneBadFileFailsAlone) {
  test::Scratch dir;
  // Files of different sizes, so the workers finish them out of order.
  std::vector<std::string> paths;
  std::string expected;
  for (int k = 0; k < 24; ++k) {
    TinyDemo demo;
    // (k * 7) % 11 gives between 0 and 10 blocks, and even files get 60000-byte blocks while odd
    // ones get 3-byte blocks, so the files' sizes vary widely.
    for (int b = 0; b < (k * 7) % 11; ++b) demo.AddNoopBlock(k % 2 == 0 ? 60000 : 3);
    paths.push_back(dir.Write("d" + std::to_string(k) + ".dem", demo.DemoBytes()));
    const test::CommandResult one = RunCommand(&InfoMain, {paths.back()}, kUsage);
    ASSERT_EQ(one.code, 0);
    ASSERT_EQ(one.err, "");
    expected += (k == 0 ? "" : "\n") + one.out;
  }
  EXPECT_EQ(RunCommand(&InfoMain, paths, kUsage).out, expected);

  std::vector<std::string> withBad = paths;
  withBad.insert(withBad.begin() + 5, dir.File("missing.dem"));
  // The second insert lands at index 9 of the list that already holds the missing file at index 5.
  withBad.insert(withBad.begin() + 9, dir.Path());
  const test::CommandResult r = RunCommand(&InfoMain, withBad, kUsage);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, expected);
  // Errors come out in argument order, each as "kel: PATH: reason".
  EXPECT_EQ(r.err, "kel: " + dir.File("missing.dem") + ": No such file or directory\nkel: " + dir.Path() +
                       ": is a directory\n");
}

TEST(InfoCommandTest, JsonIsOneObjectPerFileInOrder) {
  test::Scratch dir;
  const std::string a = dir.Write("a.dem", TinyDemo().AddNoopBlock(3).DemoBytes());
  const std::string b = dir.Write("b.dem", TinyDemo().AddNoopBlock(3).AddNoopBlock(0).DemoBytes());
  const std::string notDemo = dir.Write("c.dem", test::Bytes(20, 'x'));
  // The file c.dem is 20 'x' bytes with no line feed, so it fails and gets no JSON object, while b
  // and a keep their argument order.
  const test::CommandResult r = RunCommand(&InfoMain, {b, notDemo, a, "--json"}, kUsage);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "kel: " + notDemo + ": not a demo: no line feed in its first 16 bytes\n");
  std::istringstream lines(r.out);
  std::string line;
  std::vector<nlohmann::json> objects;
  while (std::getline(lines, line)) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["file"], b);
  EXPECT_EQ(objects[0]["blocks"], 2);
  // The zero-length block in b is counted under zero_length.
  EXPECT_EQ(objects[0]["problem_counts"]["zero_length"], 1);
  EXPECT_EQ(objects[1]["file"], a);
  EXPECT_EQ(objects[1]["blocks"], 1);
}

TEST(InfoCommandTest, JsonOfADemoWithNoBlocks) {
  test::Scratch dir;
  // The header line holds a control byte and an escape byte. JSON shows them as the characters in
  // the expected string, with no CD track, so the cd_track value is null.
  const std::string path = dir.Write("h.dem", TinyDemo("\x01\x1B[31m\n").DemoBytes());
  const test::CommandResult r = RunCommand(&InfoMain, {path, "--json"}, kUsage);
  EXPECT_EQ(r.code, 0);
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["header"], "\u263a\u2190[31m");
  EXPECT_TRUE(j["cd_track"].is_null());
  EXPECT_EQ(j["blocks"], 0);
  // With no blocks there is no DISCONNECT, and the problem is tied to no block or offset, so both
  // are null.
  EXPECT_EQ(j["problems"][0]["kind"], "no_disconnect");
  EXPECT_TRUE(j["problems"][0]["block"].is_null());
  EXPECT_TRUE(j["problems"][0]["offset"].is_null());
}

TEST(InfoCommandTest, WrongArguments) {
  const test::CommandResult none = RunCommand(&InfoMain, {}, kUsage);
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "kel --info: FILE is required\nusage: kel --info FILE.dem... [--json]\n");
  // A misspelt flag also exits with code 2.
  EXPECT_EQ(RunCommand(&InfoMain, {"a.dem", "--jsn"}, kUsage).code, 2);
}

}  // namespace
}  // namespace kel::summary
