// The commands on demos of protocols 666 and 999 and on protocol-15 demos
// that carry the later kinds: each level read in its own protocol.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/long_commands.h"
#include "cli_support.h"
#include "encoded.h"
#include "message/message.h"

namespace kel::test {
namespace {

using Outcome = RunResult;

Bytes ServerInfoOf(int32_t version, uint32_t flags, const std::string& title, const std::string& map) {
  Bytes models;
  msg::AppendName(models, map);
  msg::AppendName(models, "progs/player.mdl");
  msg::AppendListEnd(models);
  msg::ServerInfo info;
  info.version = version;
  info.flags = flags;
  info.maxclients = 1;
  info.level = title;
  // The views point into models and empty, which are local to this function, so Encoded must run
  // before it returns.
  info.models.raw = std::string_view(reinterpret_cast<const char*>(models.data()), models.size());
  const Bytes empty{0};
  info.sounds.raw = std::string_view(reinterpret_cast<const char*>(empty.data()), empty.size());
  return Encoded(info, {});
}

// The player's origin in the level's encoding, with an angle.
Bytes PlayerAt(int32_t x, int32_t y, const msg::Protocol& protocol) {
  msg::EntityUpdate u;
  // The text form shows this header as mask=0x107: the more-bits byte 0x01 sits above the low bits
  // 0x07.
  u.typeByte = 0x80 | 0x01 | 0x02 | 0x04;
  u.moreBits = 0x01;  // angle 0
  u.entity = 1;
  u.origin = {x, y, 0};
  // A raw angle of 16 is shown as 0.087890625 degrees where angles are 16-bit (16 × 360 / 65536),
  // and as 2.2e-44 where the same bits are read as a float.
  u.angles = {16, 0, 0};
  return Encoded(u, protocol);
}

// One level in `protocol`: sign-on, three timed frames with the player at
// the given origins (raw values of the level's encoding), a cut scene and
// an extension update where the protocol has them.
void AddLevel(TinyDemo& demo, const msg::Protocol& protocol, const std::string& map, float start,
              const std::vector<std::pair<int32_t, int32_t>>& path) {
  // Three sign-on blocks and one block per path point, so a level with two points spans five
  // blocks; that is why levels 2 and 3 start at blocks 5 and 10.
  demo.AddBlock({0, 0, 0}, {ServerInfoOf(protocol.version, protocol.flags, "Far " + map, "maps/" + map + ".bsp"),
                            SetView(1), SignonNum(1)});
  demo.AddBlock({0, 0, 0}, {Encoded(msg::Fog{10, 20, 30, 40, 100}, protocol), SignonNum(2)});
  demo.AddBlock({0, 0, 0}, {UpdateName(0, "runner"), SignonNum(3)});
  float t = start;
  for (const auto& [x, y] : path) {
    std::vector<Bytes> frame = {Time(t), PlayerAt(x, y, protocol), Encoded(msg::CutScene{""}, protocol)};
    // The alpha update for entity 2 is added only in protocols that extend updates; protocol 15
    // cannot hold it.
    if (protocol.Extended()) {
      frame.push_back(AlphaUpdate(2, 128, protocol));
    }
    demo.AddBlock({0, 0, 0}, frame);
    // Frames are one second apart: the level starting at 20 with three points runs from 20.000 to
    // 22.000, 2.000 s.
    t += 1;
  }
}

constexpr msg::Protocol k999{msg::kProtocol999, 0x82};  // sixteenths in 32 bits

TEST(ProtocolCommandsTest, InfoTellsEachLevelsProtocolAndFacts) {
  ScratchDir dir;
  TinyDemo demo;
  AddLevel(demo, {msg::kProtocol15, 0}, "old", 1, {{8, 8}, {16, 16}});
  AddLevel(demo, {msg::kProtocol666, 0}, "mid", 10, {{8, 8}, {16, 16}});
  // In sixteenths, 16 is 1 unit, 160000 is 10000 and 320000 is 20000, all beyond protocol 15's
  // range.
  AddLevel(demo, k999, "big", 20, {{16, 16}, {160000, -160000}, {320000, 16}});
  demo.AddBlock({0, 0, 0}, {Disconnect()});
  WriteFileBytes("three.dem", demo.DemoBytes());
  const Outcome r = RunLong({"--info", "three.dem"});
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* line :
       {"  level 1       old \"Far old\" from block 0\n", "    server      protocol 15, max clients 1, game mode 0\n",
        "  level 2       mid \"Far mid\" from block 5\n", "    server      protocol 666, max clients 1, game mode 0\n",
        "  level 3       big \"Far big\" from block 10\n",
        "    server      protocol 999 (flags 0x82), max clients 1, game mode 0\n",
        "    time        20.000 to 22.000, 2.000 s\n", "  verdict       plays to the end\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  const Outcome json = RunLong({"--info", "three.dem", "--json"});
  // JSON gives the flags word in decimal: 0x82 is 130.
  EXPECT_NE(json.out.find("\"protocol\":999,\"flags\":130"), std::string::npos) << json.out;
}

TEST(ProtocolCommandsTest, TextAndBuildRoundTripEveryLevel) {
  ScratchDir dir;
  TinyDemo demo;
  AddLevel(demo, {msg::kProtocol666, 0}, "mid", 1, {{8, 8}});
  AddLevel(demo, {msg::kProtocol999, 0x14}, "float", 5, {{0x3fc00000, 0x7fc00000}});  // 1.5 and a NaN
  // In 1/256 steps, -2 × 256 + 128 = -384 reads as -1.5, and 30000 × 256 reads as 30000.
  AddLevel(demo, {msg::kProtocol999, 0x0A}, "medium", 9, {{-2 * 256 + 128, 30000 * 256}});
  demo.AddBlock({0, 0, 0}, {Disconnect()});
  const Bytes bytes = demo.DemoBytes();
  WriteFileBytes("p.dem", bytes);
  ASSERT_EQ(RunLong({"--text", "p.dem", "p.txt"}).code, 0);
  const Bytes text = ReadFileBytes("p.txt");
  const std::string t(text.begin(), text.end());
  for (const char* line : {"fog density=10 red=20 green=30 blue=40 time=100\n", "cut_scene text=\"\"\n",
                           "entity_update mask=0x18001 entity=2 alpha=128\n",
                           "entity_update mask=0x107 entity=1 x=1.5 angle0=2.2e-44 y=nan:0x7fc00000\n",
                           "entity_update mask=0x107 entity=1 x=-1.5 angle0=0.087890625 y=30000\n"})
    EXPECT_NE(t.find(line), std::string::npos) << line << t;
  ASSERT_EQ(RunLong({"--build", "p.txt", "back.dem"}).code, 0);
  // The NaN keeps its bits through the text (y=nan:0x7fc00000), which lets --build give back the
  // same bytes for all three protocols.
  EXPECT_EQ(ReadFileBytes("back.dem"), bytes);
}

TEST(ProtocolCommandsTest, PathDrawsCoordinatesFarBeyondTheOldRange) {
  ScratchDir dir;
  TinyDemo demo;
  AddLevel(demo, k999, "big", 1, {{16, 16}, {160000, -160000}, {320000, 16}});  // 1 to 20000 units
  demo.AddBlock({0, 0, 0}, {Disconnect()});
  WriteFileBytes("big.dem", demo.DemoBytes());
  const Outcome r = RunLong({"--path", "big.dem", "1", "big.svg"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The times 1 to 3 are told from the first position, 0:00.000 to 0:02.000.
  EXPECT_EQ(r.out, "big.svg: entity 1 on big, 0:00.000 to 0:02.000, 3 positions\n");
  const Bytes svg = ReadFileBytes("big.svg");
  const std::string s(svg.begin(), svg.end());
  // The extent is told in the picture's scale: 20,000 units across.
  EXPECT_NE(s.find("20000"), std::string::npos) << s;
  // The path's y values go down from 1 to -10000, so both 20000 and -10000 appear in the picture.
  EXPECT_NE(s.find("-10000"), std::string::npos) << s;
}

TEST(ProtocolCommandsTest, CutKeepsTheLastingStateOfTheLaterKinds) {
  ScratchDir dir;
  TinyDemo demo;
  AddLevel(demo, {msg::kProtocol666, 0}, "mid", 1, {{8, 8}, {16, 16}, {24, 24}});
  demo.AddBlock({0, 0, 0}, {Disconnect()});
  WriteFileBytes("m.dem", demo.DemoBytes());
  // The cut keeps only the frames from 1.5 on, yet the server info, the fog from the sign-on and
  // the alpha update must still appear in its text.
  const Outcome r = RunLong({"--cut", "m.dem", "cut.dem", "1.5", "3"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(RunLong({"--text", "cut.dem", "cut.txt"}).code, 0);
  const Bytes text = ReadFileBytes("cut.txt");
  const std::string t(text.begin(), text.end());
  EXPECT_NE(t.find("server_info version=666"), std::string::npos) << t;
  EXPECT_NE(t.find("fog density=10"), std::string::npos) << t;
  EXPECT_NE(t.find("entity_update mask=0x18001 entity=2 alpha=128\n"), std::string::npos) << t;
  const Outcome info = RunLong({"--info", "cut.dem"});
  EXPECT_NE(info.out.find("  verdict       plays to the end\n"), std::string::npos) << info.out;
}

TEST(ProtocolCommandsTest, DemosOfDifferentProtocolsJoinAndSplitBack) {
  ScratchDir dir;
  TinyDemo old, wide;
  AddLevel(old, {msg::kProtocol15, 0}, "old", 1, {{8, 8}, {16, 16}});
  old.AddBlock({0, 0, 0}, {Disconnect()});
  AddLevel(wide, k999, "big", 1, {{16, 16}, {160000, -160000}});
  wide.AddBlock({0, 0, 0}, {Disconnect()});
  WriteFileBytes("old.dem", old.DemoBytes());
  WriteFileBytes("wide.dem", wide.DemoBytes());
  const Outcome join = RunLong({"--join", "both.dem", "old.dem", "wide.dem"});
  ASSERT_EQ(join.code, 0) << join.err;
  const Outcome info = RunLong({"--info", "both.dem"});
  EXPECT_NE(info.out.find("    server      protocol 15, max clients 1, game mode 0\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("    server      protocol 999 (flags 0x82), max clients 1, game mode 0\n"),
            std::string::npos);
  EXPECT_NE(info.out.find("  verdict       plays to the end\n"), std::string::npos) << info.out;
  const Outcome split = RunLong({"--split", "both.dem"});
  ASSERT_EQ(split.code, 0) << split.err;
  // The split's second part must match the protocol-999 input byte for byte.
  EXPECT_EQ(ReadFileBytes("both-2.dem"), ReadFileBytes("wide.dem"));
}

TEST(ProtocolCommandsTest, AFlagsWordOfUnknownMeaningIsNotGuessed) {
  ScratchDir dir;
  TinyDemo demo;
  // A flags word of 0x41: the info reports its messages as not decoded, and --repair refuses it
  // and writes nothing.
  AddLevel(demo, {msg::kProtocol999, 0x41}, "odd", 1, {{8, 8}});
  demo.AddBlock({0, 0, 0}, {Disconnect()});
  WriteFileBytes("odd.dem", demo.DemoBytes());
  const Outcome info = RunLong({"--info", "odd.dem"});
  EXPECT_NE(info.out.find("  verdict       protocol 999 (flags 0x41): messages not decoded\n"), std::string::npos)
      << info.out;
  const Outcome repair = RunLong({"--repair", "odd.dem", "mended.dem"});
  EXPECT_EQ(repair.code, 1);
  EXPECT_FALSE(Exists("mended.dem"));
}

// Kind 34 as real protocol-15 recordings carry it: a message like the others.
TEST(ProtocolCommandsTest, ACutSceneIsAMessageLikeTheOthers) {
  ScratchDir dir;
  TinyDemo demo;
  AddLevel(demo, {msg::kProtocol15, 0}, "old", 1, {{8, 8}, {16, 16}});
  // The cut scene is encoded in protocol 15 (the empty protocol), after an intermission and before
  // a time message.
  demo.AddBlock({0, 0, 0}, {Intermission(), Encoded(msg::CutScene{""}, {}), Time(3)});
  demo.AddBlock({0, 0, 0}, {Disconnect()});
  demo.Write(".", "old");
  const Outcome info = RunLong({"--info", "old.dem"});
  EXPECT_NE(info.out.find("  verdict       plays to the end\n"), std::string::npos) << info.out;
  const RunResult search = RunKel({"-s", "old", "0"});
  EXPECT_EQ(search.code, 0);
  EXPECT_EQ(search.out.find("out of step"), std::string::npos) << search.out;
  const RunResult show = RunKel({"-s", "old", "21"});
  // Kind 34 is shown as 0x22, and the fog from block 1 is shown in full with the values AddLevel
  // gave it.
  EXPECT_NE(show.out.find("0x22 -> Escena de corte:\n\n"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("0x29 -> Niebla:\nDensidad 10, color 20 30 40, tiempo 100\n"), std::string::npos);
  EXPECT_EQ(show.out.find("out of step"), std::string::npos) << show.out;
}

TEST(ProtocolCommandsTest, SwitchesWorkOnALevelFarBeyondTheOldRange) {
  ScratchDir dir;
  TinyDemo demo;
  AddLevel(demo, k999, "big", 1, {{16, 16}, {160000, -160000}, {320000, 16}});
  demo.AddBlock({0, 0, 0}, {Disconnect()});
  demo.Write(".", "big");
  const Bytes before = ReadFileBytes("big.dem");
  const RunResult shown = RunKel({"-s", "big", "21"});
  EXPECT_EQ(shown.code, 0) << shown.err;
  // 160000 and 320000 sixteenths show as 10000 and 20000 units; the demo file stays unchanged by
  // -s.
  EXPECT_NE(shown.out.find("Origen 10000.000000 -10000.000000 0.000000\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Origen 20000.000000 1.000000 0.000000\n"), std::string::npos) << shown.out;
  EXPECT_EQ(ReadFileBytes("big.dem"), before);
  const RunResult camera = RunKel({"-z", "big", "small"});
  EXPECT_EQ(camera.code, 0) << camera.err;
  EXPECT_NE(RunLong({"--text", "small.dem", "-"}).out.find("spawn_baseline entity=440 model=10"), std::string::npos);
  // Copies of whole blocks work on any protocol.
  EXPECT_EQ(RunKel({"-c", "big", "part", "0-4"}).code, 0);
  EXPECT_TRUE(Exists("part.dem"));
}

}  // namespace
}  // namespace kel::test
