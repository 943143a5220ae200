// The camera road end to end: -z, -u with a region file, -a, and -k.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "camera/camera.h"
#include "cli/long_commands.h"
#include "cli_support.h"

namespace kel::test {
namespace {

// The tracked entity 1 walks along x; entity 2 turns.
TinyDemo WalkDemo(int blocks) {
  TinyDemo demo;
  demo.AddBlock({0, 0, 0},
                {ServerInfo(15, 8, 1, "Arena", {"maps/arena.bsp", "progs/player.mdl"}, {"a.wav"}), SignonNum(1)});
  demo.AddBlock({0, 0, 0}, {SpawnBaseline(1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0), SignonNum(2)});
  demo.AddBlock({0, 0, 0}, {SetView(1), SignonNum(3)});
  for (int i = 3; i < blocks; ++i) {
    EntityFields one;
    one.x = float(100 * (i - 3));
    one.y = 100.0f;
    one.z = 0.0f;
    std::vector<Bytes> m = {Time(float(i)), EntityUpdate(1, one), Damage(1, 1, 0, 0, 0)};
    if (i == 4) m.push_back(SetView(1));
    demo.AddBlock({7, 8, 9}, m);
  }
  return demo;
}

struct Block {
  float angles[3];
  Bytes messages;
};

// Splits a demo file into its blocks (the header line ends at the first LF).
std::vector<Block> Blocks(const Bytes& file) {
  std::vector<Block> blocks;
  size_t at = static_cast<size_t>(std::find(file.begin(), file.end(), '\n') - file.begin()) + 1;
  while (at + 16 <= file.size()) {
    int32_t length;
    std::memcpy(&length, &file[at], 4);
    Block b;
    std::memcpy(b.angles, &file[at + 4], 12);
    b.messages.assign(file.begin() + static_cast<long>(at) + 16, file.begin() + static_cast<long>(at) + 16 + length);
    blocks.push_back(b);
    at += 16 + static_cast<size_t>(length);
  }
  return blocks;
}

Bytes CameraAt(float x, float y, float z) {
  Bytes b = {0xDF, 0x47, 0xB8, 0x01, 0x01, 0x01};
  PutCoord(b, x);
  b.push_back(0);
  PutCoord(b, y);
  b.push_back(0);
  PutCoord(b, z);
  b.push_back(0);
  return b;
}

Bytes Tail(const Bytes& b, size_t n) { return Bytes(b.end() - static_cast<long>(n), b.end()); }

TEST(AutoCamRecipeTest, PlacesTheCameraFromTheRegionFile) {
  ScratchDir dir;
  WalkDemo(10).Write(".", "in");
  ASSERT_EQ(RunKel({"-z", "in", "cam"}).code, 0);
  ASSERT_EQ(RunKel({"-t", "cam"}).code, 0);
  // tracked x runs 0, 100, ..., 600; the region holds x up to 300
  WriteFileBytes("arena.cam", Bytes{'h', 'a', 'l', 'l', '\r', '\n', '1', ' ', 'm', 'a', 'i', 'n', '\n', '3',
                                    '0', '0', ' ', '0', ' ',  '2',  '0', '0', ' ', '0', ' ', '5', '0',  ' ',
                                    '-', '5', '0', ' ', '-',  '8',  ' ', '9', ' ', '1', '0', '\n'});
  const Bytes before = ReadFileBytes("cam.dem");
  const RunResult r = RunKel({"-u", "cam", "1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nAutoCam...\n" + Closing());
  const Bytes after = ReadFileBytes("cam.dem");
  ASSERT_EQ(after.size(), before.size());
  const std::vector<Block> blocks = Blocks(after);
  // output block k + 1 holds input block k; camera updates from input block 5
  for (int k = 5; k < 10; ++k) {
    SCOPED_TRACE(k);
    const float x = float(100 * (k - 3));
    const Bytes expected = x <= 300 ? CameraAt(-8, 9, 10) : CameraAt(x, 100, 0);
    EXPECT_EQ(Tail(blocks[static_cast<size_t>(k) + 1].messages, 15), expected);
  }
  // only the last nine bytes of each camera update changed
  size_t differing = 0;
  for (size_t i = 0; i < after.size(); ++i) differing += after[i] != before[i];
  EXPECT_LE(differing, 5u * 9u);
}

TEST(AutoCamRecipeTest, MissingRegionFilePutsTheCameraOnTheTrackedEntity) {
  ScratchDir dir;
  WalkDemo(8).Write(".", "in");
  ASSERT_EQ(RunKel({"-z", "in", "cam"}).code, 0);
  ASSERT_EQ(RunKel({"-t", "cam"}).code, 0);
  const RunResult r = RunKel({"-u", "cam", "1"});
  EXPECT_EQ(r.out, "\nAutoCam...\nFile arena.cam not found.\n" + Closing());
  const std::vector<Block> blocks = Blocks(ReadFileBytes("cam.dem"));
  EXPECT_EQ(Tail(blocks[7].messages, 15), CameraAt(300, 100, 0));
}

// -u and -k go through every pass whatever the region file holds, and print
// what they always printed; the exit status says whether a region file was
// there to place the camera by.
TEST(AutoCamRecipeTest, ExitStatusSaysWhetherARegionFileWasUsed) {
  struct Case {
    const char* what;
    const char* regionFile;  // nullptr: none
    std::string printed;     // between "AutoCam...\n" and the closing lines
    int code;
  };
  const std::string region = "main 300 0 200 0 50 -50 -8 9 10\n";
  const Case cases[] = {
      {"whole file", "hall 1\n", "", 0},
      {"some regions read", "hall 2\n", "Region file arena.cam: only 1 of 2 regions read.\n", 0},
      {"no file", nullptr, "File arena.cam not found.\n", 1},
      {"no count", "hall\n", "Region file arena.cam has no region count.\n", 1},
      {"no whole region", "hall 1\nmain 300 0\n", "Region file arena.cam: only 0 of 1 regions read.\n", 1},
      {"a count of none", "hall 0\n", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WalkDemo(8).Write(".", "in");
    ASSERT_EQ(RunKel({"-z", "in", "cam"}).code, 0);
    ASSERT_EQ(RunKel({"-t", "cam"}).code, 0);
    if (c.regionFile != nullptr) {
      const std::string text = c.regionFile + (std::string(c.what) == "no whole region" ? "" : region);
      WriteFileBytes("arena.cam", Bytes(text.begin(), text.end()));
    }
    const RunResult u = RunKel({"-u", "cam", "1"});
    EXPECT_EQ(u.out, "\nAutoCam...\n" + c.printed + Closing());
    EXPECT_EQ(u.code, c.code);
    const RunResult k = RunKel({"-k", "in", "out", "1"});
    EXPECT_NE(k.out.find("AutoCam...\n" + c.printed + "Recalculando"), std::string::npos) << k.out;
    EXPECT_TRUE(k.out.ends_with("Listo!!\n" + Closing()));
    EXPECT_EQ(k.code, c.code);
  }
}

// A demo of two levels reads a region file for each; one that is missing
// leaves the camera of that level unplaced.
TEST(AutoCamRecipeTest, EveryLevelNeedsItsRegionFile) {
  ScratchDir dir;
  TinyDemo demo = WalkDemo(8);
  demo.AddBlock({0, 0, 0}, {ServerInfo(15, 8, 1, "Tower", {"maps/tower.bsp"}, {}), SignonNum(1)});
  demo.Write(".", "in");
  const std::string arena = "hall 1 main 300 0 200 0 50 -50 -8 9 10\n";
  WriteFileBytes("arena.cam", Bytes(arena.begin(), arena.end()));
  ASSERT_EQ(RunKel({"-z", "in", "cam"}).code, 0);
  ASSERT_EQ(RunKel({"-t", "cam"}).code, 0);
  RunResult r = RunKel({"-u", "cam", "1"});
  EXPECT_EQ(r.out, "\nAutoCam...\nFile tower.cam not found.\n" + Closing());
  EXPECT_EQ(r.code, 1);
  WriteFileBytes("tower.cam", Bytes(arena.begin(), arena.end()));
  r = RunKel({"-u", "cam", "1"});
  EXPECT_EQ(r.out, "\nAutoCam...\n" + Closing());
  EXPECT_EQ(r.code, 0);
}

TEST(AnglesRecipeTest, CameraAimsAtTheTrackedEntity) {
  ScratchDir dir;
  WalkDemo(9).Write(".", "in");
  ASSERT_EQ(RunKel({"-z", "in", "cam"}).code, 0);
  ASSERT_EQ(RunKel({"-t", "cam"}).code, 0);
  ASSERT_EQ(RunKel({"-u", "cam", "1"}).code, 1);  // no region file: camera on the entity
  const RunResult r = RunKel({"-a", "cam", "440", "1"});
  EXPECT_EQ(r.code, 0);
  // the pass also makes the view follow the camera: both set-view messages
  EXPECT_EQ(r.out, "\nChanging Camera Angles...\nCambiado a entidad 440\nCambiado a entidad 440\n" + Closing());
  for (const Block& b : Blocks(ReadFileBytes("cam.dem"))) {
    // camera and target coincide, or no camera update yet: (negative) zero
    EXPECT_EQ(b.angles[0], 0.0f);
    EXPECT_EQ(b.angles[1], 0.0f);
    EXPECT_EQ(b.angles[2], 0.0f);
  }
}

TEST(AnglesRecipeTest, AnotherEntitysAngles) {
  ScratchDir dir;
  TinyDemo demo;
  EntityFields f;
  f.a0 = 8;
  f.a1 = 64;
  f.a2 = 32;
  demo.AddBlock({1, 1, 1}, {Time(1)});
  demo.AddBlock({1, 1, 1}, {EntityUpdate(5, f), Time(2)});
  demo.AddBlock({1, 1, 1}, {Time(3)});
  demo.Write(".", "x");
  ASSERT_EQ(RunKel({"-a", "x", "5"}).code, 0);
  const std::vector<Block> blocks = Blocks(ReadFileBytes("x.dem"));
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].angles[1], 0.0f);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(blocks[i].angles[0], -33.75f);
    EXPECT_EQ(blocks[i].angles[1], 90.0f);
    EXPECT_EQ(blocks[i].angles[2], 15.0f);
  }
}

TEST(PipelineRecipeTest, CountsConsoleAndBlockfiles) {
  ScratchDir dir;
  const int k = 9;
  WalkDemo(k).Write(".", "in");
  const RunResult r = RunKel({"-kpf", "in", "out", "1"});
  EXPECT_EQ(r.code, 1);  // every pass ran, but there was no region file to place the camera by
  std::string blocksIn, blocksOut;
  for (int i = 1; i <= k + 1; ++i) blocksIn += "Block " + std::to_string(i) + "\r";
  for (int i = 1; i <= k + 3; ++i) blocksOut += "Block " + std::to_string(i) + "\r";
  std::string positions;  // the cleaning pass reports each damage message
  const Bytes original = WalkDemo(k).DemoBytes();
  for (size_t i = 0; i + 9 <= original.size(); ++i)
    if (Bytes(original.begin() + static_cast<long>(i), original.begin() + static_cast<long>(i) + 9) ==
        Damage(1, 1, 0, 0, 0))
      positions += "Posici\xA2n " + std::to_string(i + 1) + ".\n\r";
  EXPECT_EQ(r.out, "Creando blockfile...\n" + blocksIn + "\nPreparing blockfile...\nDone.\n" +
                       "Quitando Damage y Clientdata...\n" + positions +
                       "Agregando c\xA0mara...\n"
                       "Generando tabla del output file...\n" +
                       blocksOut + "\nPreparing blockfile...\nDone.\n" +
                       "Cambiando el Setview...\nCambiado a entidad 440\nCambiado a entidad 440\n"
                       "AutoCam...\nFile arena.cam not found.\n"
                       "Recalculando los \xA0ngulos de la c\xA0mara...\n"
                       "Cambiado a entidad 440\nCambiado a entidad 440\n"
                       "Listo!!\n" +
                       Closing());
  // input blockfile count K + 1, output K + 2 blocks with count K + 3
  EXPECT_EQ(RunKel({"-b", "in"}).out.substr(0, 12), "\n10 blocks.\n");
  EXPECT_EQ(RunKel({"-b", "out"}).out.substr(0, 12), "\n12 blocks.\n");
  const Bytes made = ReadFileBytes("out.blk");
  ASSERT_EQ(RunKel({"-t", "out"}).code, 0);
  EXPECT_EQ(ReadFileBytes("out.blk"), made);
  EXPECT_EQ(Blocks(ReadFileBytes("out.dem")).size(), static_cast<size_t>(k + 2));
  // the cleaned input has no damage left
  const Bytes in = ReadFileBytes("in.dem");
  for (size_t i = 0; i + 9 <= in.size(); ++i)
    EXPECT_NE(Bytes(in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i) + 9), Damage(1, 1, 0, 0, 0));
}

TEST(PipelineRecipeTest, VariantsAndShortDemo) {
  struct Case {
    std::string sw;
    std::string viewChange;  // what the view-change step prints
  };
  const std::string one = "Cambiado a entidad 440\n";
  for (const Case& c : {Case{"-k", ""}, Case{"-kxr", one}, Case{"-kpf", one + one}, Case{"-kpz", ""}}) {
    SCOPED_TRACE(c.sw);
    ScratchDir dir;
    WalkDemo(8).Write(".", "in");
    const RunResult r = RunKel({c.sw, "in", "out", "1"});
    ASSERT_EQ(r.code, 1);  // no region file
    EXPECT_NE(r.out.find("Cambiando el Setview...\n" + c.viewChange + "AutoCam...\n"), std::string::npos) << r.out;
    // the angle pass makes the view follow the camera in every variant
    const Bytes out = ReadFileBytes("out.dem");
    size_t found = 0;
    const Bytes sv = SetView(440);
    for (size_t i = 0; i + 3 <= out.size(); ++i)
      found += Bytes(out.begin() + static_cast<long>(i), out.begin() + static_cast<long>(i) + 3) == sv;
    EXPECT_EQ(found, 2u);
  }
  ScratchDir dir;
  WalkDemo(4).Write(".", "in");
  const RunResult r = RunKel({"-k", "in", "out", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Quitando Damage y Clientdata...\nin.dem has 4 blocks; this switch needs at least 5.\n"),
            std::string::npos);
  EXPECT_FALSE(Exists("out.dem"));
}

TEST(PipelineRecipeTest, RegionsDrawnFromThePathPlaceTheCameraInEveryBlock) {
  ScratchDir dir;
  const int k = 40;
  WalkDemo(k).Write(".", "in");
  std::ostringstream out, err;
  ASSERT_EQ(cli::RunLongCommand({"--regions", "in.dem", "1", "3"}, command::Console{out, err, false}), 0) << err.str();
  EXPECT_EQ(out.str(), "arena.cam: 3 regions for entity 1, 0:00.000 to 0:36.000, 37 positions\n");
  std::vector<camera::CameraRegion> region;
  std::ostringstream warnings;
  ASSERT_TRUE(camera::LoadRegions("arena", region, warnings).whole);
  EXPECT_EQ(warnings.str(), "");

  const RunResult r = RunKel({"-k", "in", "out", "1"});
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.out.find("arena.cam"), std::string::npos) << "read without a word: " << r.out;
  const std::vector<Block> blocks = Blocks(ReadFileBytes("out.dem"));
  // output block i + 1 holds input block i, whose camera update comes after
  // the tracked entity's
  for (int i = 5; i < k; ++i) {
    SCOPED_TRACE(i);
    const camera::Vec3 tracked{float(100 * (i - 3)), 100, 0};
    const auto holder = std::find_if(region.begin(), region.end(),
                                     [&](const camera::CameraRegion& g) { return camera::Holds(g, tracked); });
    ASSERT_NE(holder, region.end());
    EXPECT_EQ(Tail(blocks[static_cast<size_t>(i) + 1].messages, 15),
              CameraAt(float(holder->camx), float(holder->camy), float(holder->camz)));
  }
}

TEST(NewDemoOutputsTest, DecodeInStep) {
  ScratchDir dir;
  WalkDemo(12).Write(".", "in");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-1", "in", "a"}, {"-z", "in", "b"}, {"-m", "in", "c", "1"}, {"-k", "in", "d", "1"}}) {
    SCOPED_TRACE(args[0]);
    ASSERT_EQ(RunKel(args).code, args[0] == "-k" ? 1 : 0);  // -k: no region file
    ASSERT_EQ(RunKel({"-t", args[2]}).code, 0);
    const RunResult s = RunKel({"-s", args[2], "0"});
    EXPECT_EQ(s.out, "\nBusqueda.\n" + Closing());
  }
}

}  // namespace
}  // namespace kel::test
