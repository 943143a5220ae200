// The single-letter switches on levels of protocols 15, 666 and 999: each
// level read in its own protocol, values shown from their true values.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_support.h"
#include "encoded.h"
#include "message/message.h"

namespace kel::test {
namespace {

Bytes ServerInfoOf(const msg::Protocol& protocol, const std::string& map) {
  const std::string title = "Far " + map;
  Bytes models;
  msg::AppendName(models, "maps/" + map + ".bsp");
  msg::AppendName(models, "progs/player.mdl");
  for (int k = 0; k < 10; ++k)
    msg::AppendName(models, "progs/thing" + std::to_string(k) + ".mdl");  // the camera's is 10
  msg::AppendListEnd(models);
  const Bytes sounds{0};
  msg::ServerInfo info;
  info.version = protocol.version;
  info.flags = protocol.flags;
  info.maxclients = 1;
  info.level = title;
  info.models.raw = std::string_view(reinterpret_cast<const char*>(models.data()), models.size());
  info.sounds.raw = std::string_view(reinterpret_cast<const char*>(sounds.data()), sounds.size());
  return Encoded(info, {});
}

// A coordinate's stored integer for `units` in the protocol's encoding.
int32_t RawCoord(double units, const msg::Protocol& p) {
  if (p.Coords() == msg::CoordEncoding::kFloat) return std::bit_cast<int32_t>(static_cast<float>(units));
  return static_cast<int32_t>(units * msg::CoordStepsPerUnit(p.Coords()));
}
uint32_t RawAngle(double degrees, const msg::Protocol& p) {
  if (p.Angles() == msg::AngleEncoding::kFloat) return std::bit_cast<uint32_t>(static_cast<float>(degrees));
  return static_cast<uint32_t>(degrees * msg::AngleStepsPerTurn(p.Angles()) / 360.0);
}

struct Case {
  const char* name;
  msg::Protocol protocol;
};
const Case kCases[] = {
    {"15", {msg::kProtocol15, 0}},
    {"666", {msg::kProtocol666, 0}},
    {"999 0x82", {msg::kProtocol999, 0x82}},  // 32-bit coordinates, 16-bit angles
    {"999 0x34", {msg::kProtocol999, 0x34}},  // float coordinates and angles, scale announced
};

// One level: sign-on, then frames in which the player (entity 1) stands at
// (x, -y, 0) looking 90 degrees up, is hurt from (x, 0, 0), and, where the
// protocol extends updates, entity 2 gets an alpha.
// Without `extensions` the level holds only what protocol 15 can hold.
void AddLevel(TinyDemo& demo, const msg::Protocol& p, const std::string& map, double x, double y,
              bool extensions = true) {
  demo.AddBlock({0, 0, 0}, {ServerInfoOf(p, map), SetView(1), SignonNum(1)});
  msg::SpawnBaseline baseline;
  baseline.entity = 1;
  baseline.model = 2;
  baseline.origin = {RawCoord(x, p), 0, 0};
  demo.AddBlock({0, 0, 0}, {Encoded(baseline, p), SignonNum(2)});
  demo.AddBlock({0, 0, 0}, {UpdateName(0, "runner"), SignonNum(3)});
  for (int k = 0; k < 3; ++k) {
    msg::EntityUpdate u;
    u.typeByte = 0x80 | 0x01 | 0x02 | 0x04;  // more bits, origin x, origin y
    u.moreBits = 0x01;                       // angle 0
    u.entity = 1;
    u.origin = {RawCoord(x, p), RawCoord(-y, p), 0};
    u.angles = {RawAngle(90, p), 0, 0};
    msg::Damage d;
    d.armor = 3;
    d.health = 7;
    d.origin = {RawCoord(x, p), 0, 0};
    msg::ClientData cd;
    cd.mask = msg::kClientViewHeight | msg::kClientAngle0 | msg::kClientVelocity0 | msg::kClientArmor;
    if (p.Extended() && extensions) cd.mask |= msg::kClientExtend1 | msg::kClientArmorHigh;
    cd.viewHeight = 30;
    cd.angles = {40, 0, 0};
    cd.velocity = {50, 0, 0};
    cd.armor = 200;
    cd.armorHigh = 1;  // 456 armour where it is stored
    cd.health = 90;
    cd.shells = 20;
    cd.weapon = 4;
    std::vector<Bytes> frame = {Time(1.0f + static_cast<float>(k)), Encoded(cd, p), Encoded(u, p), Encoded(d, p)};
    if (p.Extended() && extensions) {
      frame.push_back(AlphaUpdate(2, 128, p));
    }
    demo.AddBlock({0, 0, 0}, frame);
  }
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// -s 21 shows every message of every level as protocol 15 shows its own:
// the same texts for the same values, whatever the width they are stored
// at; a level beyond protocol 15's range shows its true coordinates.
TEST(SwitchProtocolsTest, ShowingEveryMessageReadsEachLevelInItsProtocol) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    TinyDemo demo;
    AddLevel(demo, c.protocol, "near", 1234.5, 512.25);
    const bool wide = c.protocol.Coords() != msg::CoordEncoding::k16;
    if (wide) AddLevel(demo, c.protocol, "far", 20000.5, 60000);
    demo.AddBlock({0, 0, 0}, {Disconnect()});
    demo.Write(".", "d");
    const Bytes before = ReadFileBytes("d.dem");
    const RunResult r = RunKel({"-s", "d", "21"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(Contains(r.out, "MALO")) << r.out;
    EXPECT_FALSE(Contains(r.out, "out of step")) << r.out;
    EXPECT_TRUE(Contains(r.out,
                         "Entidad 1, mdlindex 0, frame 0,\ncolormap 0, skin 0, effects 0\n"
                         "Angulos 90.000000 0.000000 0.000000\nOrigen 1234.500000 -512.250000 0.000000\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "Origen: 1234.500000\n0.000000\n0.000000\n")) << r.out;  // the damage's source
    EXPECT_TRUE(Contains(r.out, "Origen: 1234.500000 0.000000 0.000000\n")) << r.out;    // the baseline's
    EXPECT_EQ(Contains(r.out, "Alfa 128\n"), c.protocol.Extended()) << r.out;
    if (wide) {
      EXPECT_TRUE(Contains(r.out, "Origen 20000.500000 -60000.000000 0.000000\n")) << r.out;
    }
    EXPECT_EQ(ReadFileBytes("d.dem"), before);

    // -p shows a block of the second level in that level's protocol.
    const RunResult p = RunKel({"-p", "d", wide ? "9" : "3", "9"});
    EXPECT_EQ(p.code, 0) << p.err;
    EXPECT_TRUE(Contains(p.out, wide ? "Origen 20000.500000" : "Origen 1234.500000")) << p.out;
  }
}

// Each editing switch on a demo of each protocol: the demo written still
// plays to its end, and its text form shows the edit at the level's widths.
TEST(SwitchProtocolsTest, EditingSwitchesEditAtEachLevelsWidths) {
  struct Edit {
    std::vector<std::string> args;
    bool damageGone;
    bool clientCleaned;
    const char* output;  // the demo written, when not the input
    bool addsDisconnect = false;
  };
  const Edit edits[] = {
      {{"-d", "e"}, true, false, nullptr},         {{"-2", "e"}, false, true, nullptr},
      {{"-l", "e"}, true, true, nullptr, true},    {{"-lp", "e"}, true, false, nullptr, true},
      {{"-vq", "e", "2"}, false, false, nullptr},  {{"-vf", "e", "2"}, false, false, nullptr},
      {{"-m", "e", "o", "1"}, false, false, "o"},  {{"-c", "e", "o", "0-5"}, false, false, "o", true},
      {{"-1", "e", "o"}, false, false, "o", true},
  };
  for (const Case& c : kCases) {
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::string(c.name) + " " + e.args[0]);
      ScratchDir dir;
      TinyDemo demo;
      AddLevel(demo, c.protocol, "near", 1234.5, 512.25);
      if (!e.addsDisconnect) demo.AddBlock({0, 0, 0}, {Disconnect()});
      demo.Write(".", "e");
      const RunResult r = RunKel(e.args);
      EXPECT_EQ(r.code, 0) << r.out << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_FALSE(Contains(r.out, "out of step")) << r.out;
      const std::string written = std::string(e.output != nullptr ? e.output : "e") + ".dem";
      const RunResult info = RunLong({"--info", written});
      EXPECT_TRUE(Contains(info.out, "  verdict       plays to the end\n")) << info.out;
      const RunResult text = RunLong({"--text", written, "-"});
      ASSERT_EQ(text.code, 0) << text.err;
      EXPECT_EQ(!Contains(text.out, "\ndamage "), e.damageGone) << text.out;
      const char* cleaned = c.protocol.Extended()
                                ? "view_height=22 angle0=0 velocity0=0 items=0x1101 armor=1 health=1 current_ammo=0 "
                                  "shells=0 nails=0 rockets=0 cells=0 weapon=1 armor_high=0\n"
                                : "view_height=22 angle0=0 velocity0=0 items=0x1101 armor=1 health=1 current_ammo=0 "
                                  "shells=0 nails=0 rockets=0 cells=0 weapon=1\n";
      EXPECT_EQ(Contains(text.out, cleaned), e.clientCleaned) << text.out;
      if (e.args[0] == "-vq" || e.args[0] == "-vf") {
        EXPECT_TRUE(Contains(text.out, "set_view entity=2\n"));
      }
      // The edit leaves every level's protocol and flags word as they were.
      EXPECT_TRUE(Contains(text.out, "server_info version=" + std::to_string(c.protocol.version)));
      if (c.protocol.version == msg::kProtocol999) {
        char flags[32];
        std::snprintf(flags, sizeof flags, " flags=0x%X ", static_cast<unsigned>(c.protocol.flags));
        EXPECT_TRUE(Contains(text.out, flags)) << text.out;
      }
    }
  }
}

// A level whose flags word the switches cannot read is refused before
// anything is written, with the level and the block; the camera switches
// still take only protocol 15.
TEST(SwitchProtocolsTest, ALevelThatCannotBeReadIsRefusedBeforeAnyWrite) {
  ScratchDir dir;
  TinyDemo demo;
  AddLevel(demo, {msg::kProtocol666, 0}, "mid", 100, 8);
  AddLevel(demo, {msg::kProtocol999, 0x41}, "odd", 100, 8);
  demo.AddBlock({0, 0, 0}, {Disconnect()});
  demo.Write(".", "u");
  const Bytes before = ReadFileBytes("u.dem");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-d", "u"}, {"-l", "u"}, {"-s", "u", "21"}, {"-m", "u", "o", "1"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult r = RunKel(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "kel: u.dem: level 2 (block 6): protocol 999 (flags 0x41): " + args[0] + " cannot read its messages\n");
    EXPECT_EQ(ReadFileBytes("u.dem"), before);
    EXPECT_FALSE(Exists("o.dem"));
  }
}

// The lines of a text that differ from protocol 15's only by the version
// of the server info: that line taken out.
std::string WithoutVersion(const std::string& text) {
  const size_t at = text.find("Versi\xA2n ");
  if (at == std::string::npos) return text;
  return text.substr(0, at) + text.substr(text.find('\n', at));
}

// The same without the NOOP lines, which a blanked DAMAGE leaves as many of
// as it had bytes: more where its coordinates are wider.
std::string WithoutNoops(std::string text) {
  const std::string noop = "0x01 -> No hay operaci\xA2n.\n";
  for (size_t at = text.find(noop); at != std::string::npos; at = text.find(noop, at)) text.erase(at, noop.size());
  return text;
}

// The camera switches on a demo of each protocol: the camera demo, its
// placement from the region file and the angles it aims at, the pipeline;
// each written demo plays, and shows (-s 21) what protocol 15's shows.
TEST(SwitchProtocolsTest, TheCameraIsAddedPlacedAndAimedInEveryProtocol) {
  std::string shown15, piped15;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    TinyDemo demo;
    AddLevel(demo, c.protocol, "arena", 100, 50, false);
    demo.Write(".", "e");
    const std::string region = "hall\n1 main\n300 0 200 0 50 -50 -8 9 10\n";
    WriteFileBytes("arena.cam", Bytes(region.begin(), region.end()));
    const bool wide = c.protocol.version != msg::kProtocol15;

    const RunResult z = RunKel({"-z", "e", "cam"});
    EXPECT_EQ(z.code, 0) << z.out << z.err;
    EXPECT_EQ(Contains(z.out, "The camera is entity 440.\n"), wide) << z.out;
    ASSERT_EQ(RunKel({"-t", "cam"}).code, 0);
    const RunResult u = RunKel({"-u", "cam", "1"});
    EXPECT_EQ(u.code, 0) << u.out << u.err;
    const RunResult a = RunKel({"-a", "cam", "440", "1"});
    EXPECT_EQ(a.code, 0) << a.out << a.err;
    const RunResult info = RunLong({"--info", "cam.dem"});
    EXPECT_TRUE(Contains(info.out, "  verdict       plays to the end\n")) << info.out;
    const RunResult text = RunLong({"--text", "cam.dem", "-"});
    EXPECT_TRUE(Contains(text.out, "spawn_baseline entity=440 model=10")) << text.out;
    EXPECT_TRUE(Contains(text.out, " entity=440 model=1 frame=1 x=")) << text.out;
    const std::string shown = WithoutVersion(RunKel({"-s", "cam", "21"}).out);
    if (!wide) {
      shown15 = shown;
      EXPECT_TRUE(Contains(shown,
                           "Entidad 440, mdlindex 1, frame 1,\ncolormap 0, skin 0, effects 0\n"
                           "Angulos 0.000000 0.000000 0.000000\nOrigen 100.000000"))
          << shown;
    } else {
      EXPECT_EQ(shown, shown15);
    }

    ASSERT_EQ(RunKel({"-t", "e"}).code, 0);
    const RunResult k = RunKel({"-k", "e", "piped", "1"});
    EXPECT_EQ(k.code, 0) << k.out << k.err;
    EXPECT_TRUE(Contains(RunLong({"--info", "piped.dem"}).out, "  verdict       plays to the end\n"));
    const std::string piped = WithoutNoops(WithoutVersion(RunKel({"-s", "piped", "21"}).out));
    if (!wide) {
      piped15 = piped;
    } else {
      EXPECT_EQ(piped, piped15);
    }
  }
}

// On a demo of protocol 666 or 999 that already has an entity 440, the
// camera takes the next free number, says which, and the switches after
// the camera demo find it there: placed, aimed at, and viewed from.
TEST(SwitchProtocolsTest, TheCameraTakesAFreeNumberWhen440IsTaken) {
  ScratchDir dir;
  const msg::Protocol p{msg::kProtocol999, 0x82};
  TinyDemo demo;
  AddLevel(demo, p, "arena", 100, 50, false);
  msg::EntityUpdate taken;
  taken.typeByte = 0x81;
  taken.moreBits = 0x40;  // a long entity number
  taken.entity = msg::kCameraEntity;
  demo.AddBlock({0, 0, 0}, {Time(9), Encoded(taken, p)});
  demo.Write(".", "e");
  const std::string region = "hall\n1 main\n300 0 200 0 50 -50 -8 9 10\n";
  WriteFileBytes("arena.cam", Bytes(region.begin(), region.end()));

  const RunResult z = RunKel({"-z", "e", "cam"});
  EXPECT_EQ(z.code, 0) << z.err;
  EXPECT_TRUE(Contains(z.out, "The camera is entity 441.\n")) << z.out;
  ASSERT_EQ(RunKel({"-t", "cam"}).code, 0);
  const RunResult u = RunKel({"-u", "cam", "1"});
  EXPECT_EQ(u.code, 0) << u.err;
  EXPECT_TRUE(Contains(u.out, "The camera is entity 441.\n")) << u.out;
  EXPECT_EQ(RunKel({"-a", "cam", "441", "1"}).code, 0);
  EXPECT_TRUE(Contains(RunLong({"--text", "cam.dem", "-"}).out, "spawn_baseline entity=441 model=10"));
  const std::string shown = RunKel({"-s", "cam", "21"}).out;
  EXPECT_TRUE(Contains(shown,
                       "Entidad 441, mdlindex 1, frame 1,\ncolormap 0, skin 0, effects 0\n"
                       "Angulos 0.000000 0.000000 0.000000\nOrigen 100.000000"))
      << shown;

  ASSERT_EQ(RunKel({"-t", "e"}).code, 0);
  const RunResult k = RunKel({"-kf", "e", "piped", "1"});
  EXPECT_EQ(k.code, 0) << k.err;
  EXPECT_TRUE(Contains(k.out, "The camera is entity 441.\n")) << k.out;
  const std::string text = RunLong({"--text", "piped.dem", "-"}).out;
  EXPECT_TRUE(Contains(text, "set_view entity=441\n")) << text;
  EXPECT_TRUE(Contains(text, " entity=441 model=1 frame=1 x=")) << text;
}

// A join of levels of different protocols: each is read in its own, and
// protocol 15's level after a wide one is read in 15 again.
TEST(SwitchProtocolsTest, AJoinOfProtocolsIsReadLevelByLevel) {
  ScratchDir dir;
  TinyDemo demo;
  AddLevel(demo, {msg::kProtocol15, 0}, "old", 100, 8);
  AddLevel(demo, {msg::kProtocol999, 0x82}, "big", 30000, 8);
  AddLevel(demo, {msg::kProtocol666, 0}, "mid", 200, 8);
  AddLevel(demo, {msg::kProtocol15, 0}, "old2", 300, 8);
  demo.AddBlock({0, 0, 0}, {Disconnect()});
  demo.Write(".", "j");
  const RunResult r = RunKel({"-s", "j", "21"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(Contains(r.out, "MALO")) << r.out;
  for (const char* origin : {"Origen 100.000000 -8.000000", "Origen 30000.000000 -8.000000",
                             "Origen 200.000000 -8.000000", "Origen 300.000000 -8.000000"})
    EXPECT_TRUE(Contains(r.out, origin)) << origin;
  // A silent search walks the same levels without a word.
  const RunResult search = RunKel({"-s", "j", "19"});
  EXPECT_EQ(search.code, 0) << search.err;
  EXPECT_FALSE(Contains(search.out, "MALO"));
  EXPECT_FALSE(Contains(search.out, "out of step"));
}

// Joins whose first level is of protocol 15 and whose later levels are
// wider: every switch reads and writes each level in its own protocol, the
// camera takes a number no entity of the demo has, and a later level the
// switches cannot read is refused before anything is written.
TEST(SwitchProtocolsTest, AJoinStartingInProtocol15IsEditedLevelByLevel) {
  struct Join {
    const char* name;
    std::vector<msg::Protocol> later;
  };
  const Join joins[] = {
      {"15 999 0x82 666", {{msg::kProtocol999, 0x82}, {msg::kProtocol666, 0}}},
      {"15 999 0x34", {{msg::kProtocol999, 0x34}}},
  };
  for (const Join& j : joins) {
    SCOPED_TRACE(j.name);
    ScratchDir dir;
    TinyDemo demo;
    AddLevel(demo, {msg::kProtocol15, 0}, "arena", 100, 50, false);
    for (const msg::Protocol& p : j.later) {
      AddLevel(demo, p, "arena", 30000, 50);
      if (p.Extended()) {
        // Entity 440 is taken in the wide level: the camera must not be it.
        msg::EntityUpdate taken;
        taken.typeByte = 0x81;
        taken.moreBits = 0x40;  // a long entity number
        taken.entity = msg::kCameraEntity;
        demo.AddBlock({0, 0, 0}, {Time(9), Encoded(taken, p)});
      }
    }
    demo.Write(".", "j");  // the camera switches and -l end it themselves
    demo.AddBlock({0, 0, 0}, {Disconnect()});
    demo.Write(".", "e");
    const std::string region = "hall\n1 main\n300 0 200 0 50 -50 -8 9 10\n";
    WriteFileBytes("arena.cam", Bytes(region.begin(), region.end()));
    const auto plays = [](const std::string& file) {
      const RunResult info = RunLong({"--info", file});
      EXPECT_TRUE(Contains(info.out, "  verdict       plays to the end\n")) << file << "\n" << info.out;
    };

    // Block 10 is the wide level's first frame: its update read at its widths.
    const RunResult p = RunKel({"-p", "j", "10", "5"});
    EXPECT_EQ(p.code, 0) << p.err;
    EXPECT_TRUE(Contains(p.out, "30000.000000")) << p.out;
    EXPECT_FALSE(Contains(p.out, "MALO")) << p.out;

    const RunResult z = RunKel({"-z", "j", "cam"});
    EXPECT_EQ(z.code, 0) << z.out << z.err;
    EXPECT_TRUE(Contains(z.out, "The camera is entity 441.\n")) << z.out;
    plays("cam.dem");
    const std::string camText = RunLong({"--text", "cam.dem", "-"}).out;
    EXPECT_TRUE(Contains(camText, "spawn_baseline entity=441 model=10")) << camText;
    ASSERT_EQ(RunKel({"-t", "cam"}).code, 0);
    const RunResult u = RunKel({"-u", "cam", "1"});
    EXPECT_EQ(u.code, 0) << u.out << u.err;
    EXPECT_TRUE(Contains(u.out, "The camera is entity 441.\n")) << u.out;
    EXPECT_EQ(RunKel({"-a", "cam", "441", "1"}).code, 0);
    plays("cam.dem");
    // The placed camera stands at the region's point in every level, the
    // wide ones included.
    const std::string placed = RunKel({"-s", "cam", "21"}).out;
    EXPECT_FALSE(Contains(placed, "MALO")) << placed;
    EXPECT_TRUE(Contains(placed, "Entidad 441, mdlindex 1, frame 1,")) << placed;

    ASSERT_EQ(RunKel({"-t", "j"}).code, 0);
    const RunResult k = RunKel({"-k", "j", "piped", "1"});
    EXPECT_EQ(k.code, 0) << k.out << k.err;
    EXPECT_TRUE(Contains(k.out, "The camera is entity 441.\n")) << k.out;
    plays("piped.dem");
    const std::string piped = RunLong({"--text", "piped.dem", "-"}).out;
    EXPECT_TRUE(Contains(piped, "set_view entity=441\n")) << piped;
    for (const msg::Protocol& later : j.later)
      EXPECT_TRUE(Contains(piped, "server_info version=" + std::to_string(later.version))) << piped;

    // -m keeps the first level's sign-on only: the wide level's blocks would
    // be read in protocol 15, so it is refused and writes nothing.
    ASSERT_EQ(RunKel({"-t", "e"}).code, 0);
    const RunResult m = RunKel({"-m", "e", "duel", "1"});
    EXPECT_EQ(m.code, 1) << m.out;
    EXPECT_EQ(m.err, "kel: e.dem: level 2 (block 6): " + msg::ProtocolName(j.later.front()) +
                         " after protocol 15: -m keeps only the first level's sign-on, so this level's blocks "
                         "would not play\n");
    EXPECT_FALSE(Exists("duel.dem"));

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-d", "e"}, {"-l", "j"}, {"-2", "e"}}) {
      SCOPED_TRACE(args[0]);
      ASSERT_EQ(RunKel({"-t", args[1]}).code, 0);
      const RunResult r = RunKel(args);
      EXPECT_EQ(r.code, 0) << r.out << r.err;
      EXPECT_FALSE(Contains(r.out, "out of step")) << r.out;
      plays(args[1] + ".dem");
    }
  }
}

TEST(SwitchProtocolsTest, AJoinStartingInProtocol15WithALevelThatCannotBeReadIsRefused) {
  ScratchDir dir;
  TinyDemo demo;
  AddLevel(demo, {msg::kProtocol15, 0}, "arena", 100, 8, false);
  AddLevel(demo, {msg::kProtocol999, 0x41}, "odd", 100, 8);
  demo.AddBlock({0, 0, 0}, {Disconnect()});
  demo.Write(".", "u");
  const std::string region = "hall\n1 main\n300 0 200 0 50 -50 -8 9 10\n";
  WriteFileBytes("arena.cam", Bytes(region.begin(), region.end()));
  const Bytes before = ReadFileBytes("u.dem");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"-d", "u"},
                                                                                    {"-l", "u"},
                                                                                    {"-s", "u", "21"},
                                                                                    {"-p", "u", "7", "1"},
                                                                                    {"-m", "u", "o", "1"},
                                                                                    {"-z", "u", "o"},
                                                                                    {"-k", "u", "o", "1"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult r = RunKel(args);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(r.err,
              "kel: u.dem: level 2 (block 6): protocol 999 (flags 0x41): " + args[0] + " cannot read its messages\n");
    EXPECT_EQ(ReadFileBytes("u.dem"), before);
    EXPECT_FALSE(Exists("o.dem"));
  }
}

}  // namespace
}  // namespace kel::test
