/*
 * Runs the --path and --regions commands through RunCommand on demos that TinyDemo writes into a
 * scratch directory. Each test then compares the printed output, the error text and the exit code,
 * and reads back the SVG or .cam file that was written. Walk builds the shared demo: a sign-on
 * block, then one timed block per half second. Reported times count from the first TIME message,
 * so the first movement at 2.5 s prints as 0:00.500. Refusals must leave the directory exactly as
 * it was.
 */
#include "picture/path_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "camera/camera.h"
#include "command_support.h"
#include "scratch_dir.h"
#include "svg_reader.h"
#include "tiny_demo.h"

namespace kel::picture {
namespace {

using test::Bytes;
using test::RunCommand;
using test::ScratchDir;
using test::TinyDemo;

// The usage strings are handed to RunCommand, and argument errors expect "usage: " plus the same
// text on a line after the message.
constexpr char kPathUsage[] = "kel --path DEMO.dem ENTITY [OUT.svg] [--from TIME] [--to TIME] [--force]";
constexpr char kRegionsUsage[] = "kel --regions DEMO.dem ENTITY [COUNT] [--from TIME] [--to TIME] [--force]";

// The model list begins with "maps/<map>.bsp", and the commands name the level by that file's base
// name.
Bytes Level(const std::string& map) {
  return test::ServerInfo(15, 1, 0, "The Level", {"maps/" + map + ".bsp", "progs/player.mdl"}, {"misc/null.wav"});
}

// Only the origin fields are set, so the update carries a position and nothing else.
Bytes Moves(int entity, float x, float y, float z) {
  test::EntityFields f;
  f.x = x;
  f.y = y;
  f.z = z;
  return test::EntityUpdate(entity, f);
}

// A level on e1m3 with a sign-on block, then entity 1 walking along x one
// block per 0.5 s from server time 2 on; entity 2 stands still. Block 1 has
// no update of entity 1; block 5 moves only its y.
TinyDemo Walk(int blocks = 40) {
  // Block i (from 2) is at time 2 + 0.5·(i−1), so with 40 blocks block 2 is at 2.5 and block 39 is
  // at 21.0. That gives 38 positions from 0:00.500 to 0:19.000. Block 2's x is 16·2 = 32.
  TinyDemo demo("-1\n");
  demo.AddBlock({0, 0, 0}, {Level("e1m3"), test::SignonNum(1)});
  demo.AddBlock({0, 0, 0}, {test::Time(2.0f), Moves(2, 5, 5, 5)});
  for (int i = 2; i < blocks; ++i) {
    const float t = 2.0f + 0.5f * static_cast<float>(i - 1);
    if (i == 5) {
      test::EntityFields f;
      f.y = 64;
      demo.AddBlock({0, 0, 0}, {test::Time(t), test::EntityUpdate(1, f)});
      continue;
    }
    demo.AddBlock({0, 0, 0}, {test::Time(t), Moves(1, 16.0f * static_cast<float>(i), 0, 24.125f)});
  }
  demo.AddBlock({0, 0, 0}, {test::Disconnect()});
  return demo;
}

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(PathCommandTest, DrawsThePathBesideTheDemoAndSaysWhatItDrew) {
  ScratchDir dir;
  std::filesystem::create_directory("runs");
  // The demo sits in runs/, and with no OUT.svg the picture is named after the demo and entity and
  // placed beside it.
  Walk().Write("runs", "walk", false);
  const test::CommandResult r = RunCommand(&PathMain, {"runs/walk.dem", "1"}, kPathUsage);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "runs/walk-1.svg: entity 1 on e1m3, 0:00.500 to 0:19.000, 38 positions\n");
  EXPECT_EQ(r.code, 0);
  const test::Svg svg(Read("runs/walk-1.svg"));
  ASSERT_TRUE(svg.WellFormed());
  const test::Pairs top = test::DrawnPath(svg, "top-view");
  ASSERT_EQ(top.size(), 38u);
  EXPECT_EQ(top[0], std::make_pair(32.0, 0.0));   // block 2
  EXPECT_EQ(top[2], std::make_pair(64.0, 0.0));   // block 4
  // Block 5 sets only y, so x keeps block 4's value of 64.
  EXPECT_EQ(top[3], std::make_pair(64.0, 64.0));  // block 5 moved only y
  EXPECT_EQ(top[4], std::make_pair(96.0, 0.0));
}

// --from accepts minutes:seconds and --to accepts plain seconds. The range 5 to 7.5 s after the
// first TIME covers blocks 11 to 16, which is six positions.
TEST(PathCommandTest, TheRangeLimitsThePicture) {
  ScratchDir dir;
  Walk().Write(".", "walk", false);
  const test::CommandResult r =
      RunCommand(&PathMain, {"walk.dem", "1", "pic.svg", "--from", "0:05", "--to", "7.5"}, kPathUsage);
  EXPECT_EQ(r.out, "pic.svg: entity 1 on e1m3, 0:05.000 to 0:07.500, 6 positions\n");
  EXPECT_EQ(r.code, 0);
}

TEST(PathCommandTest, RegionsAreDrawnAndTheirWarningsPassedOn) {
  ScratchDir dir;
  Walk().Write(".", "walk", false);
  // The header promises 3 regions but only 2 lines follow. The load still succeeds, and its
  // warning goes to stderr.
  std::ofstream("e1m3.cam") << "e1m3 3\nfirst 300 0 100 -100 100 0 150 -90 90\nsecond 700 400 100 -100 100 0 1 2 3\n";
  const test::CommandResult r = RunCommand(&PathMain, {"walk.dem", "1", "pic.svg"}, kPathUsage);
  EXPECT_EQ(r.err, "Region file e1m3.cam: only 2 of 3 regions read.\n");
  EXPECT_EQ(r.out,
            "pic.svg: entity 1 on e1m3, 0:00.500 to 0:19.000, 38 positions; 2 regions of e1m3.cam, "
            "6 positions in none\n");
  const test::Svg svg(Read("pic.svg"));
  EXPECT_EQ(svg.Attributes("//s:g[@class='top-view']//s:rect[@class='region']", "data-region").size(), 2u);
}

struct Refusal {
  std::vector<std::string> args;
  std::string err;
  int code;
};

// Argument errors exit 2 with the usage line, and file or data errors exit 1. Each case gets a
// fresh directory holding exactly walk.dem, notdemo.dem and taken.svg, so a count of 3 and an
// unchanged taken.svg prove nothing was written. The last case shows that --force does not allow
// the output to overwrite the input demo.
TEST(PathCommandTest, RefusesWhatItCannotDraw) {
  const std::string usage = std::string("usage: ") + kPathUsage + "\n";
  const Refusal cases[] = {
      {{"walk.dem", "449"}, "kel --path: Entity 449 out of range (0 to 448).\n" + usage, 2},
      {{"walk.dem", "-1"}, "kel --path: Entity -1 out of range (0 to 448).\n" + usage, 2},
      {{"walk.dem", "1", "--from", "9", "--to", "8"}, "kel --path: --from 9 is after --to 8\n" + usage, 2},
      {{"walk.dem", "1", "--from", "soon"},
       "kel --path: --from soon is not a time (seconds, or minutes:seconds)\n" + usage,
       2},
      {{"walk.dem"}, "kel --path: ENTITY is required\n" + usage, 2},
      {{"walk.dem", "7"}, "kel: walk.dem: entity 7 has no updates in the demo\n", 1},
      {{"walk.dem", "1", "--from", "1:00"}, "kel: walk.dem: entity 1 has no updates in 1:00.000 to the end\n", 1},
      {{"gone.dem", "1"}, "kel: gone.dem: No such file or directory\n", 1},
      {{"notdemo.dem", "1"}, "kel: notdemo.dem: not a demo: no line feed in its first 16 bytes\n", 1},
      {{"walk.dem", "1", "taken.svg"}, "kel: taken.svg: already exists (--force replaces it)\n", 1},
      {{"walk.dem", "1", "walk.dem", "--force"}, "kel: walk.dem: is also an input; give another output name\n", 1},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    ScratchDir dir;
    Walk().Write(".", "walk", false);
    std::ofstream("notdemo.dem") << "no line feed in sixteen bytes here";
    std::ofstream("taken.svg") << "mine";
    const test::CommandResult r = RunCommand(&PathMain, c.args, kPathUsage);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(Read("taken.svg"), "mine");
    EXPECT_FALSE(std::filesystem::exists("walk-1.svg"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 3)
        << "no file left behind";
  }
}

// Walk(200) ends at block 199, time 101 − 2 = 99 s, which is 1:39. With no COUNT, seven regions
// are written. The region file is then loaded whole, and --path finds no position outside it.
TEST(RegionsCommandTest, WritesARegionFileThatCoversThePath) {
  ScratchDir dir;
  Walk(200).Write(".", "walk", false);
  const test::CommandResult r = RunCommand(&RegionsMain, {"walk.dem", "1"}, kRegionsUsage);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "e1m3.cam: 7 regions for entity 1, 0:00.500 to 1:39.000, 198 positions\n");
  EXPECT_EQ(r.code, 0);
  std::vector<camera::CameraRegion> region;
  std::ostringstream warnings;
  EXPECT_TRUE(camera::LoadRegions("e1m3", region, warnings).whole);
  EXPECT_EQ(warnings.str(), "");
  EXPECT_EQ(region.size(), 7u);

  // Every drawn position lies in a region: the picture has no uncovered piece.
  const test::CommandResult picture = RunCommand(&PathMain, {"walk.dem", "1", "p.svg"}, kPathUsage);
  EXPECT_NE(picture.out.find("7 regions of e1m3.cam, 0 positions in none"), std::string::npos) << picture.out;
}

// An existing .cam file makes the command exit 1 and keeps the file; with --force the file is
// replaced and starts with "<map> <count>".
TEST(RegionsCommandTest, KeepsAnExistingFileUnlessForced) {
  ScratchDir dir;
  Walk().Write(".", "walk", false);
  std::ofstream("e1m3.cam") << "mine 0\n";
  test::CommandResult r = RunCommand(&RegionsMain, {"walk.dem", "1", "2"}, kRegionsUsage);
  EXPECT_EQ(r.err, "kel: e1m3.cam: already exists (--force replaces it)\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Read("e1m3.cam"), "mine 0\n");
  r = RunCommand(&RegionsMain, {"walk.dem", "1", "2", "--force"}, kRegionsUsage);
  EXPECT_EQ(r.out, "e1m3.cam: 2 regions for entity 1, 0:00.500 to 0:19.000, 38 positions\n");
  EXPECT_EQ(Read("e1m3.cam").substr(0, 7), "e1m3 2\n");
}

// The map name is the model's base name: "maps/sub/x.bsp" is on map x.
TEST(RegionsCommandTest, TheMapNameIsTheModelsBaseName) {
  ScratchDir dir;
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {Level("sub/x")});
  demo.AddBlock({0, 0, 0}, {test::Time(1), Moves(1, 1, 2, 3)});
  demo.Write(".", "nested", false);
  const test::CommandResult r = RunCommand(&RegionsMain, {"nested.dem", "1"}, kRegionsUsage);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Read("x.cam").substr(0, 4), "x 1\n");
}

// The C++ "\\" puts one backslash in the map name. The command refuses such a name with exit 1
// rather than writing a region file under it.
TEST(RegionsCommandTest, AMapNameThatIsNoPlainFileNameWritesNothing) {
  ScratchDir dir;
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {Level("sub\\x")});
  demo.AddBlock({0, 0, 0}, {test::Time(1), Moves(1, 1, 2, 3)});
  demo.Write(".", "evil", false);
  const test::CommandResult r = RunCommand(&RegionsMain, {"evil.dem", "1"}, kRegionsUsage);
  EXPECT_EQ(r.err, "kel: evil.dem: the map name is not a plain file name; no region file written\n");
  EXPECT_EQ(r.code, 1);
}

// COUNT outside 1 to 1000 is an argument error with exit 2 and no file. The accepted values need
// --force because the first accepted run creates e1m3.cam.
TEST(RegionsCommandTest, CountIsFromOneToAThousand) {
  ScratchDir dir;
  Walk().Write(".", "walk", false);
  for (const char* count : {"0", "-1", "1001"}) {
    SCOPED_TRACE(count);
    const test::CommandResult r = RunCommand(&RegionsMain, {"walk.dem", "1", count}, kRegionsUsage);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err,
              std::string("kel --regions: COUNT ") + count + " is not from 1 to 1000\nusage: " + kRegionsUsage + "\n");
    EXPECT_FALSE(std::filesystem::exists("e1m3.cam"));
  }
  for (const char* count : {"1", "1000"}) {
    SCOPED_TRACE(count);
    const test::CommandResult r = RunCommand(&RegionsMain, {"walk.dem", "1", count, "--force"}, kRegionsUsage);
    EXPECT_EQ(r.code, 0) << r.err;
  }
}

}  // namespace
}  // namespace kel::picture

namespace kel::picture {
namespace {

// An entity that moves in two levels: the first is drawn, and the warning
// says which --from picks the next.
TEST(PathCommandTest, ALaterLevelIsNamedWithItsFrom) {
  // Walk(10) ends at block 9, time 6 − 2 = 4 s. The warning names that time, so --from 4.001 just
  // past it selects the e1m4 positions.
  ScratchDir dir;
  TinyDemo demo = Walk(10);  // e1m3: positions to 0:04.000
  demo.AddBlock({0, 0, 0}, {Level("e1m4"), test::SignonNum(3)});
  demo.AddBlock({0, 0, 0}, {test::Time(1.0f), Moves(1, 8, 8, 8)});
  demo.AddBlock({0, 0, 0}, {test::Time(1.5f), Moves(1, 16, 8, 8)});
  demo.Write(".", "two", false);
  const test::CommandResult r = RunCommand(&PathMain, {"two.dem", "1", "a.svg"}, kPathUsage);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err,
            "kel: two.dem: entity 1 moves in 2 levels; only the first, e1m3, is used (--from a time after 0:04.000 "
            "picks a later one)\n");
  const test::CommandResult later = RunCommand(&PathMain, {"two.dem", "1", "b.svg", "--from", "4.001"}, kPathUsage);
  EXPECT_EQ(later.err, "");
  EXPECT_EQ(later.out, "b.svg: entity 1 on e1m4, 0:04.500 to 0:04.500, 1 positions\n");
}

// Float coordinates (protocol 999, flags 0x10) 6e38 apart, with points that
// are no numbers: --path and --regions finish, every number they write finite.
TEST(PathCommandTest, FarFloatCoordinatesStayFinite) {
  ScratchDir dir;
  Bytes info = test::ServerInfo(999, 1, 0, "Wide", {"maps/wide.bsp"}, {});
  Bytes flags;
  test::PutLong(flags, 0x10);
  // The flags long is inserted 5 bytes in, after the type byte and the protocol number, so the
  // coordinates below are read as floats.
  info.insert(info.begin() + 5, flags.begin(), flags.end());
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {info, test::SignonNum(3)});
  // 4200 blocks at 1/20 s each. Single blocks carry x = 3e38, −3e38, infinity and NaN among
  // ordinary values from 0 to 96.
  for (int k = 0; k < 4200; ++k) {
    float x = static_cast<float>(k % 97);
    if (k == 100) x = 3e38f;
    if (k == 200) x = -3e38f;
    if (k == 300) x = std::numeric_limits<float>::infinity();
    if (k == 400) x = std::numeric_limits<float>::quiet_NaN();
    Bytes update{0x8E, 0x01};
    for (const float v : {x, 0.0f, 1.0f}) test::PutFloat(update, v);
    demo.AddBlock({0, 0, 0}, {test::Time(static_cast<float>(k) / 20), update});
  }
  demo.Write(".", "wide", false);
  ASSERT_EQ(RunCommand(&PathMain, {"wide.dem", "1"}, kPathUsage).code, 0);
  ASSERT_EQ(RunCommand(&RegionsMain, {"wide.dem", "1"}, kRegionsUsage).code, 0);
  for (const char* file : {"wide-1.svg", "wide.cam"}) {
    const std::string text = Read(file);
    SCOPED_TRACE(file);
    EXPECT_FALSE(text.empty());
    // Neither output file may contain the text "nan" or "inf" anywhere.
    for (const char* word : {"nan", "inf"}) EXPECT_EQ(text.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace kel::picture
