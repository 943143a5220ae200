// --info on demos whose messages tell about levels, players and damage.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command_support.h"
#include "summary/info_command.h"
#include "summary/info_format.h"
#include "summary/summary.h"
#include "summary_support.h"

namespace kel::summary {
namespace {

using test::Bytes;
using test::TinyDemo;

// Two levels: the first with three players, frags, kills, a secret and an
// intermission; the second ends with a finale, then the DISCONNECT.
Bytes TwoLevels() {
  // The arguments are protocol 15, max clients 8, game mode 1, the title, the model list and the
  // sound list. Stats 12 and 11 set the totals of 5 monsters and 2 secrets, and colours 0x4D split
  // into shirt 4 and pants 13.
  return TinyDemo()
      .AddBlock({0, 0, 0}, {test::ServerInfo(15, 8, 1, "First \x82tage", {"maps/alpha.bsp", "progs/player.mdl"},
                                             {"misc/null.wav"}),
                            test::UpdateStat(12, 5), test::UpdateStat(11, 2), test::UpdateName(0, "Ann"),
                            test::UpdateName(1, "Bob"), test::UpdateName(2, "C\x01y"), test::UpdateColors(1, 0x4D)})
      .AddBlock({0, 0, 0}, {test::Time(1.0f), test::KilledMonster(), test::UpdateFrags(0, 3), test::UpdateFrags(1, 12),
                            test::UpdateFrags(2, -2)})
      .AddBlock({0, 0, 0}, {test::Time(20.5f), test::FoundSecret(), test::UpdateStat(14, 4), test::Intermission()})
      .AddBlock({0, 0, 0}, {test::Time(22.0f)})
      .AddBlock({0, 0, 0}, {test::ServerInfo(15, 8, 1, "Second", {"maps/beta.bsp"}, {}), test::UpdateName(0, "Ann")})
      .AddBlock({0, 0, 0}, {test::Time(3.0f), test::UpdateFrags(0, 1)})
      .AddBlock({0, 0, 0}, {test::Time(13.25f), test::Finale("The end")})
      .AddBlock({0, 0, 0}, {test::Disconnect()})
      .DemoBytes();
}

// A TIME in a level's sign-on (before its SIGNONNUM 3) may lie long before
// the frames that follow, as in a cut that keeps the level's sign-on: a
// level is measured from its first frame after the sign-on.
TEST(InfoLevelsTest, ALevelIsMeasuredFromItsFirstFrame) {
  // A level's sign-on fits in one block: its server info, a TIME and SIGNONNUM 3.
  const auto signon = [](const char* map, float time) {
    return std::vector<Bytes>{test::ServerInfo(15, 8, 1, map, {std::string("maps/") + map + ".bsp"}, {}),
                              test::Time(time), test::SignonNum(3)};
  };
  struct Case {
    const char* name;
    Bytes demo;
    std::vector<std::pair<float, float>> levels;  // first and last TIME
    double playing;
  };
  // A sign-on TIME is skipped once frames follow it (31 to 41 gives 10 s). Playing time adds the
  // levels: 10 + 3 = 13. With no later frame, the level stays at its sign-on time and lasts 0 s.
  // With no server info, the first TIME counts even before SIGNONNUM 3.
  const Case cases[] = {
      {"a cut's sign-on",
       TinyDemo()
           .AddBlock({0, 0, 0}, signon("a", 1.0f))
           .AddBlock({0, 0, 0}, {test::Time(31.0f)})
           .AddBlock({0, 0, 0}, {test::Time(41.0f), test::Disconnect()})
           .DemoBytes(),
       {{31.0f, 41.0f}},
       10.0},
      {"two levels",
       TinyDemo()
           .AddBlock({0, 0, 0}, signon("a", 1.0f))
           .AddBlock({0, 0, 0}, {test::Time(31.0f)})
           .AddBlock({0, 0, 0}, {test::Time(41.0f)})
           .AddBlock({0, 0, 0}, signon("b", 0.5f))
           .AddBlock({0, 0, 0}, {test::Time(5.0f)})
           .AddBlock({0, 0, 0}, {test::Time(8.0f), test::Disconnect()})
           .DemoBytes(),
       {{31.0f, 41.0f}, {5.0f, 8.0f}},
       13.0},
      {"no frame after the sign-on",
       TinyDemo().AddBlock({0, 0, 0}, signon("a", 1.0f)).AddBlock({0, 0, 0}, {test::Disconnect()}).DemoBytes(),
       {{1.0f, 1.0f}},
       0.0},
      {"no sign-on: a demo that starts mid-level",
       TinyDemo()
           .AddBlock({0, 0, 0}, {test::Time(5.0f), test::SignonNum(3)})
           .AddBlock({0, 0, 0}, {test::Time(8.0f), test::Disconnect()})
           .DemoBytes(),
       {{5.0f, 8.0f}},
       3.0},
  };
  test::Scratch dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    verdict::DemoSummary s;
    std::string error;
    ASSERT_TRUE(SummariseFile(dir.Write("l.dem", c.demo), &s, &error)) << error;
    ASSERT_EQ(s.levels.size(), c.levels.size());
    for (size_t k = 0; k < c.levels.size(); ++k) {
      EXPECT_EQ(s.levels[k].firstTime, c.levels[k].first);
      EXPECT_EQ(s.levels[k].lastTime, c.levels[k].second);
    }
    // Playing time is the sum of each level's last TIME minus its first.
    EXPECT_DOUBLE_EQ(s.playingTime, c.playing);
  }
}

TEST(InfoLevelsTest, TwoLevelsInText) {
  test::Scratch dir;
  const std::string path = dir.Write("two.dem", TwoLevels());
  const test::CommandResult r = test::RunCommand(&InfoMain, {path});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  // Players are listed by frags, most first, and a count of one is written "1 frag". Playing time
  // 0:31.250 is 21.000 for level 1 plus 10.250 for level 2, and the title's 0x82 byte comes out as
  // é in UTF-8.
  EXPECT_EQ(r.out, path +
                       "\n"
                       "  bytes         327\n"
                       "  header line   -1 (CD track -1)\n"
                       "  blocks        8, the file ends after the last one\n"
                       "  level 1       alpha \"First \xC3\xA9tage\" from block 0\n"
                       "    server      protocol 15, max clients 8, game mode 1\n"
                       "    time        1.000 to 22.000, 21.000 s\n"
                       "    finished    20.500 (intermission)\n"
                       "    monsters    4 of 5\n"
                       "    secrets     1 of 2\n"
                       "    player      \"Bob\" 12 frags, colours 4 13, slot 1\n"
                       "    player      \"Ann\" 3 frags, colours 0 0, slot 0\n"
                       "    player      \"C\xE2\x98\xBAy\" -2 frags, colours 0 0, slot 2\n"
                       "  level 2       beta \"Second\" from block 4\n"
                       "    server      protocol 15, max clients 8, game mode 1\n"
                       "    time        3.000 to 13.250, 10.250 s\n"
                       "    finished    13.250 (finale)\n"
                       "    monsters    0 of 0\n"
                       "    secrets     0 of 0\n"
                       "    player      \"Ann\" 1 frag, colours 0 0, slot 0\n"
                       "  playing time  0:31.250\n"
                       "  verdict       plays to the end\n"
                       "  problems      none\n");
}

TEST(InfoLevelsTest, TwoLevelsInJson) {
  test::Scratch dir;
  const std::string path = dir.Write("two.dem", TwoLevels());
  const test::CommandResult r = test::RunCommand(&InfoMain, {"--json", path});
  ASSERT_EQ(r.code, 0);
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["plays"], true);
  EXPECT_EQ(j["verdict"], "plays to the end");
  EXPECT_EQ(j["playing_time"], 31.25);
  EXPECT_EQ(j["blocks"], 8);
  ASSERT_EQ(j["levels"].size(), 2u);
  // nlohmann::json compares objects by key and value, so the order of keys here does not matter,
  // but the order of players does.
  EXPECT_EQ(j["levels"][0], nlohmann::json::parse(R"({
      "block": 0, "protocol": 15, "max_clients": 8, "game_mode": 1, "title": "First \u00e9tage", "map": "alpha",
      "first_time": 1.0, "last_time": 22.0, "playing_time": 21.0, "finish_time": 20.5,
      "finished_by": "intermission", "monsters_killed": 4, "monsters_total": 5, "secrets_found": 1,
      "secrets_total": 2, "players": [
        {"slot": 1, "name": "Bob", "shirt": 4, "pants": 13, "frags": 12},
        {"slot": 0, "name": "Ann", "shirt": 0, "pants": 0, "frags": 3},
        {"slot": 2, "name": "C\u263ay", "shirt": 0, "pants": 0, "frags": -2}]})"));
  EXPECT_EQ(j["levels"][1]["map"], "beta");
  EXPECT_EQ(j["levels"][1]["finished_by"], "finale");
  EXPECT_EQ(j["levels"][1]["finish_time"], 13.25);
  EXPECT_EQ(j["levels"][1]["players"].size(), 1u);
  EXPECT_TRUE(j["problems"].empty());
}

struct DamageCase {
  const char* name;
  Bytes demo;
  const char* verdict;
  verdict::ProblemKind kind;
  const char* what;
};

// Each message-level damage that stops playback, with the whole messages
// before it still counted.
TEST(InfoLevelsTest, UndecodableMessagesStopPlayback) {
  // The damaged message starts at file offset 50: a 3-byte header, a 16-byte block head, 26 bytes
  // of server info and a 5-byte TIME.
  const Bytes info = test::ServerInfo(15, 1, 0, "Cut", {"maps/cut.bsp"}, {});  // 26 bytes
  // The damage is an unknown type byte 0x40, a print message whose string has no end, and a time
  // message with two of its four bytes.
  const DamageCase cases[] = {
      {"unknown type", TinyDemo().AddBlock({0, 0, 0}, {info, test::Time(4.0f), Bytes{0x40, 0x01}}).DemoBytes(),
       "stops at block 0: unknown message type 0x40 at offset 50", verdict::ProblemKind::kUndecodable,
       "unknown message type 0x40 at offset 50"},
      {"cut string", TinyDemo().AddBlock({0, 0, 0}, {info, test::Time(4.0f), Bytes{0x08, 'n', 'o'}}).DemoBytes(),
       "stops at block 0: print message (0x08) at offset 50 cut by the block's end", verdict::ProblemKind::kUndecodable,
       "print message (0x08) at offset 50 cut by the block's end"},
      {"cut time", TinyDemo().AddBlock({0, 0, 0}, {info, test::Time(4.0f), Bytes{0x07, 0, 0}}).DemoBytes(),
       "stops at block 0: time message (0x07) at offset 50 cut by the block's end", verdict::ProblemKind::kUndecodable,
       "time message (0x07) at offset 50 cut by the block's end"},
  };
  test::Scratch dir;
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    verdict::DemoSummary s;
    std::string error;
    ASSERT_TRUE(SummariseFile(dir.Write("d.dem", c.demo), &s, &error)) << error;
    EXPECT_EQ(s.verdict, c.verdict);
    EXPECT_FALSE(s.plays);
    ASSERT_FALSE(s.problems.empty());
    EXPECT_EQ(s.problems[0].kind, c.kind);
    EXPECT_EQ(s.problems[0].block, 0);
    EXPECT_EQ(s.problems[0].what, c.what);
    ASSERT_EQ(s.levels.size(), 1u);
    EXPECT_EQ(s.levels[0].map, "cut");
    // The TIME read before the damage still sets the level's last time.
    EXPECT_EQ(*s.levels[0].lastTime, 4.0f);
  }
}

// With a protocol other than 15, nothing after the server info is decoded or counted as
// undecodable, yet the level's server fields and map name are still read.
TEST(InfoLevelsTest, AnotherProtocolIsSummarisedUpToItsServerInfo) {
  test::Scratch dir;
  const Bytes demo = TinyDemo()
                         .AddBlock({0, 0, 0}, {test::ServerInfo(42, 16, 3, "Elsewhere", {"maps/far.bsp"}, {}),
                                               Bytes{0x50, 0x51, 0x52}})
                         .AddBlock({0, 0, 0}, {Bytes{0x99, 0x07, 0x00}})
                         .DemoBytes();
  verdict::DemoSummary s;
  std::string error;
  ASSERT_TRUE(SummariseFile(dir.Write("p.dem", demo), &s, &error)) << error;
  EXPECT_EQ(s.verdict, "protocol 42: messages not decoded");
  EXPECT_EQ(s.problemCounts[static_cast<size_t>(verdict::ProblemKind::kUndecodable)], 0);
  ASSERT_EQ(s.levels.size(), 1u);
  EXPECT_EQ(s.levels[0].protocol, 42);
  EXPECT_EQ(s.levels[0].maxClients, 16);
  EXPECT_EQ(s.levels[0].gameMode, 3);
  EXPECT_EQ(s.levels[0].title, "Elsewhere");
  EXPECT_EQ(s.levels[0].map, "far");
}

TEST(InfoLevelsTest, TimesThatAreNotNumbersPrintAsZero) {
  test::Scratch dir;
  // A time message whose value is not a number.
  Bytes nan{0x07, 0x00, 0x00, 0xC0, 0x7F};
  const Bytes demo = TinyDemo().AddBlock({0, 0, 0}, {nan}).DemoBytes();
  verdict::DemoSummary s;
  std::string error;
  ASSERT_TRUE(SummariseFile(dir.Write("n.dem", demo), &s, &error)) << error;
  const std::string text = FormatText("n.dem", s);
  // Both the text and JSON outputs show such a time as zero rather than as NaN.
  EXPECT_NE(text.find("    time        0.000 to 0.000, 0.000 s\n"), std::string::npos) << text;
  const nlohmann::json j = nlohmann::json::parse(FormatJson("n.dem", s));
  EXPECT_EQ(j["levels"][0]["first_time"], 0.0);
}

}  // namespace
}  // namespace kel::summary
