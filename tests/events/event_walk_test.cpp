/*
 * Checks the events command and ReadDemoEvents against small demos built in scratch folders. The
 * tests build each demo with TinyDemo or EveryEventDemo, write it to a file, and run EventsMain
 * through RunCommand. The expected text pins the plain line form and the JSON form, including
 * column widths and number formatting. Other tests call ReadDemoEvents directly and check the
 * problem placement, the print joining, the damage fields, the clocks and a flood of events. Each
 * test owns its ScratchDir, so no state is shared between tests.
 */
#include "events/event_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "command_support.h"
#include "events/events_command.h"
#include "events_support.h"
#include "scratch_dir.h"

namespace kel::events {
namespace {

using test::RunCommand;
using test::TinyDemo;

// Sign-on values make no events; a level that starts makes one before its
// first TIME; the second level's clock goes on from the first's.
constexpr char kEveryLines[] =
    "         -    0:00.000        0  level       arena \"The Arena\"\n"
    "     1.000    0:00.000        2  print       \"Hello\\n\"\n"
    "     1.500    0:00.500        3  kill        1 of 3\n"
    "     2.000    0:01.000        4  secret      1 of 1\n"
    "     2.000    0:01.000        4  centerprint \"You found a \\\"secret\\\"\\n\"\n"
    "     2.500    0:01.500        5  frags       slot 0 \"alpha\" 1 frag\n"
    "     2.500    0:01.500        5  name        slot 0 \"beta\"\n"
    "     2.500    0:01.500        5  colors      slot 0 \"beta\" colours 3 4\n"
    "     2.500    0:01.500        5  death       health -5\n"
    "     3.000    0:02.000        6  pause       on\n"
    "     3.000    0:02.000        7  pause       off\n"
    "     3.000    0:02.000        7  lightstyle  style 0 \"az\"\n"
    "     3.000    0:02.000        7  lightstyle  style 1 \"m\"\n"
    "     3.000    0:02.000        7  respawn     health 100\n"
    "     3.500    0:02.500        8  end         intermission\n"
    "     3.500    0:02.500        8  kill        2 of 3\n"
    "         -    0:02.500        9  level       e1m2 \"Second\"\n"
    "     0.500    0:02.500       10  print       \"\xC3"
    "\x87"
    "\xE2"
    "\x94"
    "\xB4"
    "b\\\\c\xE2"
    "\x98"
    "\xBA"
    "\"\n"
    "     0.500    0:02.500       10  frags       slot 3 \"\" -1 frag\n"
    "     1.250    0:03.250       11  end         finale \"The end\\n\"\n";

// The same twenty events as kEveryLines, one JSON object per line. A level's time is null where
// the lines show "-". UpdateColors(0, 0x34) appears as shirt 3 and pants 4, the high and low four
// bits. playing_time goes on across levels: the first level runs from 1.0 to 3.5, which is 2.5.
// The second level's TIME 1.25, 0.75 after its first frame at 0.5, gives 2.5 + 0.75 = 3.25.
constexpr char kEveryJson[] =
    "{\"time\":null,\"playing_time\":0.0,\"block\":0,\"type\":\"level\",\"map\":\"arena\",\"title\":\"The Arena\"}\n"
    "{\"time\":1.0,\"playing_time\":0.0,\"block\":2,\"type\":\"print\",\"text\":\"Hello\\n\"}\n"
    "{\"time\":1.5,\"playing_time\":0.5,\"block\":3,\"type\":\"kill\",\"killed\":1,\"total\":3}\n"
    "{\"time\":2.0,\"playing_time\":1.0,\"block\":4,\"type\":\"secret\",\"found\":1,\"total\":1}\n"
    "{\"time\":2.0,\"playing_time\":1.0,\"block\":4,\"type\":\"centerprint\",\"text\":\"You found a "
    "\\\"secret\\\"\\n\"}\n"
    "{\"time\":2.5,\"playing_time\":1.5,\"block\":5,\"type\":\"frags\",\"slot\":0,\"name\":\"alpha\",\"frags\":1}\n"
    "{\"time\":2.5,\"playing_time\":1.5,\"block\":5,\"type\":\"name\",\"slot\":0,\"name\":\"beta\"}\n"
    "{\"time\":2.5,\"playing_time\":1.5,\"block\":5,\"type\":\"colors\",\"slot\":0,\"name\":\"beta\",\"shirt\":3,"
    "\"pants\":4}\n"
    "{\"time\":2.5,\"playing_time\":1.5,\"block\":5,\"type\":\"death\",\"health\":-5}\n"
    "{\"time\":3.0,\"playing_time\":2.0,\"block\":6,\"type\":\"pause\",\"paused\":true}\n"
    "{\"time\":3.0,\"playing_time\":2.0,\"block\":7,\"type\":\"pause\",\"paused\":false}\n"
    "{\"time\":3.0,\"playing_time\":2.0,\"block\":7,\"type\":\"lightstyle\",\"style\":0,\"value\":\"az\"}\n"
    "{\"time\":3.0,\"playing_time\":2.0,\"block\":7,\"type\":\"lightstyle\",\"style\":1,\"value\":\"m\"}\n"
    "{\"time\":3.0,\"playing_time\":2.0,\"block\":7,\"type\":\"respawn\",\"health\":100}\n"
    "{\"time\":3.5,\"playing_time\":2.5,\"block\":8,\"type\":\"end\",\"how\":\"intermission\"}\n"
    "{\"time\":3.5,\"playing_time\":2.5,\"block\":8,\"type\":\"kill\",\"killed\":2,\"total\":3}\n"
    "{\"time\":null,\"playing_time\":2.5,\"block\":9,\"type\":\"level\",\"map\":\"e1m2\",\"title\":\"Second\"}\n"
    "{\"time\":0.5,\"playing_time\":2.5,\"block\":10,\"type\":\"print\",\"text\":\"\xC3"
    "\x87"
    "\xE2"
    "\x94"
    "\xB4"
    "b\\\\c\xE2"
    "\x98"
    "\xBA"
    "\"}\n"
    "{\"time\":0.5,\"playing_time\":2.5,\"block\":10,\"type\":\"frags\",\"slot\":3,\"name\":\"\",\"frags\":-1}\n"
    "{\"time\":1.25,\"playing_time\":3.25,\"block\":11,\"type\":\"end\",\"how\":\"finale\",\"text\":\"The end\\n\"}\n";

// The usage line that RunCommand receives. The refusal cases expect it after "usage: " on stderr.
constexpr char kUsage[] = "kel --events DEMO.dem [--json]";

// Runs EventsMain on one demo path and adds --json only when asked. The CommandResult holds the
// exit code, stdout and stderr.
test::CommandResult Events(const std::string& path, bool json) {
  std::vector<std::string> args{path};
  if (json) args.push_back("--json");
  return RunCommand(&EventsMain, args, kUsage);
}

// stdout is compared whole, so any change to a column width or to quoting in the line form breaks
// this test.
TEST(EventsTest, EveryEventTypeInTwoLevelsAsLines) {
  test::ScratchDir dir;
  const std::string path = test::WriteFile(dir.File("every.dem"), test::EveryEventDemo().DemoBytes());
  const test::CommandResult r = Events(path, false);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kEveryLines);
}

TEST(EventsTest, EveryEventTypeInTwoLevelsAsJson) {
  test::ScratchDir dir;
  const std::string path = test::WriteFile(dir.File("every.dem"), test::EveryEventDemo().DemoBytes());
  const test::CommandResult r = Events(path, true);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kEveryJson);
}

}  // namespace
}  // namespace kel::events

namespace kel::events {
namespace {

constexpr char kProblemLines[] =
    "         -    0:00.000        0  level       one \"One\"\n"
    "     1.000    0:00.000        1  print       \"a\\n"
    "\"\n"
    "     1.000    0:00.000        2  end         next level\n"
    "         -    0:00.000        2  level       two \"Two\"\n"
    "     5.000    0:00.000        3  kill        1 of 0\n"
    "     5.000    0:00.000        3  problem     undecodable at offset 114: unknown message type 0x7F at offset 136\n"
    "     5.000    0:00.000        4  problem     zero_length at offset 138: length 0\n"
    "     5.000    0:00.000        4  problem     no_disconnect: no DISCONNECT at the end\n"
    "     5.000    0:00.000        4  end         demo end\n"
    "     5.000    0:00.000        5  problem     truncated at offset 154: 2 bytes left\n";

// The JSON form of kProblemLines. no_disconnect has no place in the file, so its offset is null.
// The how values use underscores, as in next_level and demo_end, where the lines use spaces.
constexpr char kProblemJson[] =
    "{\"time\":null,\"playing_time\":0.0,\"block\":0,\"type\":\"level\",\"map\":\"one\",\"title\":\"One\"}\n"
    "{\"time\":1.0,\"playing_time\":0.0,\"block\":1,\"type\":\"print\",\"text\":\"a\\n"
    "\"}\n"
    "{\"time\":1.0,\"playing_time\":0.0,\"block\":2,\"type\":\"end\",\"how\":\"next_level\"}\n"
    "{\"time\":null,\"playing_time\":0.0,\"block\":2,\"type\":\"level\",\"map\":\"two\",\"title\":\"Two\"}\n"
    "{\"time\":5.0,\"playing_time\":0.0,\"block\":3,\"type\":\"kill\",\"killed\":1,\"total\":0}\n"
    "{\"time\":5.0,\"playing_time\":0.0,\"block\":3,\"type\":\"problem\",\"kind\":\"undecodable\",\"offset\":114,"
    "\"what\":\"unknown message type 0x7F at offset 136\"}\n"
    "{\"time\":5.0,\"playing_time\":0.0,\"block\":4,\"type\":\"problem\",\"kind\":\"zero_length\",\"offset\":138,"
    "\"what\":\"length 0\"}\n"
    "{\"time\":5.0,\"playing_time\":0.0,\"block\":4,\"type\":\"problem\",\"kind\":\"no_disconnect\",\"offset\":null,"
    "\"what\":\"no DISCONNECT at the end\"}\n"
    "{\"time\":5.0,\"playing_time\":0.0,\"block\":4,\"type\":\"end\",\"how\":\"demo_end\"}\n"
    "{\"time\":5.0,\"playing_time\":0.0,\"block\":5,\"type\":\"problem\",\"kind\":\"truncated\",\"offset\":154,"
    "\"what\":"
    "\"2 bytes left\"}\n";

// Only the level, its problem and the end appear: neither "hidden" print is told. The end carries
// the block number of the DISCONNECT block, which is 2.
constexpr char kOtherLines[] =
    "         -    0:00.000        0  level       x \"Other\"\n"
    "         -    0:00.000        0  problem     unknown_protocol at offset 19: server_info (0x0B): protocol 42, not "
    "decoded\n"
    "         -    0:00.000        2  end         demo end\n";

// A level left for the next one without an intermission, then problems: an
// unknown message, a block of length 0, a cut tail and no DISCONNECT.
TEST(EventsTest, LevelChangeAndProblemsAsLinesAndJson) {
  test::ScratchDir dir;
  TinyDemo demo;
  // SignonNum(3) completes the first level's sign-on. The second level's SERVERINFO below has
  // none.
  demo.AddBlock({0, 0, 0}, {test::ServerInfo(15, 1, 0, "One", {"maps/one.bsp"}, {}), test::SignonNum(3)});
  demo.AddBlock({0, 0, 0}, {test::Time(1.0f), test::PrintMsg("a\n")});
  demo.AddBlock({0, 0, 0}, {test::ServerInfo(15, 1, 0, "Two", {"maps/two.bsp"}, {})});
  // The byte 0x7F after the first kill is the undecodable message. The KilledMonster after it is
  // never read.
  demo.AddBlock({0, 0, 0}, {test::Time(5.0f), test::KilledMonster(), test::Bytes{0x7F}, test::KilledMonster()});
  // A block of length 0 gives the zero_length problem.
  demo.AddNoopBlock(0);
  // Two bytes too few for a block leave the truncated tail. Because there is no Disconnect block,
  // no_disconnect is reported as well.
  demo.AddTail({1, 2});
  const std::string path = test::WriteFile(dir.File("damaged.dem"), demo.DemoBytes());
  const test::CommandResult lines = Events(path, false);
  EXPECT_EQ(lines.code, 0);
  EXPECT_EQ(lines.out, kProblemLines);
  // The same file is read a second time, for the JSON form.
  const test::CommandResult json = Events(path, true);
  EXPECT_EQ(json.code, 0);
  EXPECT_EQ(json.out, kProblemJson);
}

// Under another protocol nothing after its SERVERINFO is decoded, and the
// SERVERINFO that names it is the problem.
TEST(EventsTest, AnUnknownProtocolStopsAtItsLevel) {
  test::ScratchDir dir;
  TinyDemo demo;
  // The print inside the SERVERINFO's own block is not decoded either.
  demo.AddBlock({0, 0, 0}, {test::ServerInfo(42, 1, 0, "Other", {"maps/x.bsp"}, {}), test::PrintMsg("hidden\n")});
  demo.AddBlock({0, 0, 0}, {test::PrintMsg("hidden\n")});
  demo.AddBlock({0, 0, 0}, {test::Disconnect()});
  const std::string path = test::WriteFile(dir.File("other.dem"), demo.DemoBytes());
  EXPECT_EQ(Events(path, false).out, kOtherLines);
}

// code is 2 for a refusal of the arguments, which prints usage, and 1 for a refusal of the file.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  std::string err;
};

TEST(EventsTest, RefusalsFollowTheLongCommands) {
  test::ScratchDir dir;
  // Twenty 'x' bytes contain no line feed within the first 16 bytes, so the file is refused as not
  // a demo.
  test::WriteFile(dir.File("text.dem"), test::Bytes(20, 'x'));
  test::WriteFile(dir.File("empty.dem"), {});
  // A file starting with a header line like this is recognised as kel's text form and refused with
  // a pointer to --build.
  const std::string textForm = "header \"-1\\n\"\nblock 0 0 0 0\n";
  test::WriteFile(dir.File("form.txt"), test::Bytes(textForm.begin(), textForm.end()));
  const ErrorCase cases[] = {
      {"no demo", {}, 2, "kel --events: DEMO is required\nusage: kel --events DEMO.dem [--json]\n"},
      {"missing", {"missing.dem"}, 1, "kel: missing.dem: No such file or directory\n"},
      {"directory", {"."}, 1, "kel: .: is a directory\n"},
      {"not a demo", {"text.dem"}, 1, "kel: text.dem: not a demo: no line feed in its first 16 bytes\n"},
      {"empty", {"empty.dem"}, 1, "kel: empty.dem: not a demo: the file is empty\n"},
      {"text form", {"form.txt"}, 1, "kel: form.txt: this is kel's text form; kel --build makes a demo of it\n"},
      {"two demos",
       {"a.dem", "b.dem"},
       2,
       "kel --events: The following argument was not expected: b.dem\nusage: kel --events DEMO.dem [--json]\n"},
  };
  // SCOPED_TRACE names the failing case. stdout must stay empty on every refusal.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const test::CommandResult r = RunCommand(&EventsMain, c.args, kUsage);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace kel::events

namespace kel::events {
namespace {

// A problem is told after its own block, on the clocks of that block, for
// the blocks --info lists (the first ten of a kind).
TEST(EventsTest, ProblemStandsAfterItsBlock) {
  test::ScratchDir dir;
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {test::ServerInfo(15, 1, 0, "Z", {"maps/z.bsp"}, {}), test::SignonNum(3)});
  // Twelve print blocks, each followed by a zero-length block, give twelve zero_length problems.
  // Only the first ten are expected as events.
  for (int k = 0; k < 12; ++k) {
    demo.AddBlock({0, 0, 0}, {test::Time(static_cast<float>(k)), test::PrintMsg("p\n")});
    demo.AddNoopBlock(0);
  }
  demo.AddBlock({0, 0, 0}, {test::Disconnect()});
  DemoEvents events;
  std::string error;
  // The path returned by WriteFile is read directly, without the command layer, to inspect the
  // Event fields.
  ASSERT_TRUE(ReadDemoEvents(test::WriteFile(dir.File("zeros.dem"), demo.DemoBytes()), false, &events, &error))
      << error;
  int problems = 0;
  for (size_t k = 0; k < events.events.size(); ++k) {
    const Event& e = events.events[k];
    if (e.type != EventType::kProblem) continue;
    SCOPED_TRACE(e.block);
    ++problems;
    // Guards the k - 1 below: a problem can never be the first event.
    ASSERT_GT(k, 0u);
    const Event& before = events.events[k - 1];  // the print of the block before
    EXPECT_EQ(before.type, EventType::kPrint);
    // The problem carries its own block number, one past the print's block, but that print block's
    // time and playing time, since the zero-length block has no TIME.
    EXPECT_EQ(e.block, before.block + 1);
    EXPECT_EQ(e.time, before.time);
    EXPECT_EQ(e.playingTime, before.playingTime);
    EXPECT_EQ(e.how, "zero_length");
  }
  // Ten, not twelve, matching the first ten of a kind.
  EXPECT_EQ(problems, 10);
}

}  // namespace
}  // namespace kel::events

namespace kel::events {
namespace {

// The pieces of a print in one block up to its line feed are one event;
// what makes no event between them (a TIME, an update) does not split them,
// another event ends the print before it, and so does the block's end.
TEST(EventsTest, APrintsPiecesAreOneEvent) {
  test::ScratchDir dir;
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {test::ServerInfo(15, 1, 0, "P", {"maps/p.bsp"}, {}), test::SignonNum(3)});
  // The TIME and the entity update between "You got the " and "shells" make no event, so the first
  // three pieces join up to the "\n". "two\nlines\n" already ends in a line feed and stands alone.
  // "no line feed" is ended by the block's end.
  demo.AddBlock({0, 0, 0}, {test::Time(1.0f), test::PrintMsg("You got the "), test::Time(1.0f), test::PlayerAt(1, 2, 3),
                            test::PrintMsg("shells"), test::PrintMsg("\n"), test::PrintMsg("two\nlines\n"),
                            test::PrintMsg("no line feed")});
  // " next block\n" does not join the previous block's unfinished print. "half " is ended by the
  // kill that follows it.
  demo.AddBlock({0, 0, 0}, {test::Time(2.0f), test::PrintMsg(" next block\n"), test::PrintMsg("half "),
                            test::KilledMonster(), test::PrintMsg("after\n")});
  demo.AddBlock({0, 0, 0}, {test::Disconnect()});
  const std::string path = test::WriteFile(dir.File("pieces.dem"), demo.DemoBytes());
  EXPECT_EQ(Events(path, false).out,
            "         -    0:00.000        0  level       p \"P\"\n"
            "     1.000    0:00.000        1  print       \"You got the shells\\n\"\n"
            "     1.000    0:00.000        1  print       \"two\\nlines\\n\"\n"
            "     1.000    0:00.000        1  print       \"no line feed\"\n"
            "     2.000    0:01.000        2  print       \" next block\\n\"\n"
            "     2.000    0:01.000        2  print       \"half \"\n"
            "     2.000    0:01.000        2  kill        1 of 0\n"
            "     2.000    0:01.000        2  print       \"after\\n\"\n"
            "     2.000    0:01.000        3  end         demo end\n");
  const std::string json = Events(path, true).out;
  // The joined print must appear intact in the JSON output too.
  EXPECT_NE(json.find("{\"time\":1.0,\"playing_time\":0.0,\"block\":1,\"type\":\"print\",\"text\":\"You got the "
                      "shells\\n\"}\n"),
            std::string::npos)
      << json;
}

// DAMAGE is what the recording player lost and where from, at the level's
// coordinate width: eighths under protocol 15, floats (which may be no
// number: null in JSON) under 999 with float coordinates.
TEST(EventsTest, DamageTellsWhatThePlayerLost) {
  test::ScratchDir dir;
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {test::ServerInfo(15, 1, 0, "D", {"maps/d.bsp"}, {}), test::SignonNum(3)});
  // Under protocol 15, coordinates are whole eighths, so 120.5 (964/8) and -30.125 (-241/8) come
  // out exactly.
  demo.AddBlock({0, 0, 0}, {test::Time(1.0f), test::Damage(3, 10, 120.5f, -30.125f, 24)});
  // Flags 0x10 switch this level to float coordinates. It is block 2, so its damage falls in block
  // 3.
  demo.AddBlock({0, 0, 0}, {test::WideServerInfo(0x10, "w"), test::SignonNum(3)});
  demo.AddBlock({0, 0, 0},
                {test::Time(1.0f), test::DamageFloat(0, 255, 0.1f, 3e38f, std::numeric_limits<float>::quiet_NaN())});
  demo.AddBlock({0, 0, 0}, {test::Disconnect()});
  const std::string path = test::WriteFile(dir.File("hurt.dem"), demo.DemoBytes());
  const test::CommandResult lines = Events(path, false);
  EXPECT_NE(lines.out.find("        1  damage      armour 3 health 10 from 120.5 -30.125 24\n"), std::string::npos)
      << lines.out;
  EXPECT_NE(lines.out.find("        3  damage      armour 0 health 255 from 0.1 3e+38 nan\n"), std::string::npos)
      << lines.out;
  const test::CommandResult json = Events(path, true);
  // The JSON field is armor where the lines say armour, and the whole coordinate 24 is written as
  // 24.0.
  EXPECT_NE(json.out.find("\"block\":1,\"type\":\"damage\",\"armor\":3,\"health\":10,\"from\":[120.5,-30.125,24.0]}\n"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"type\":\"damage\",\"armor\":0,\"health\":255,\"from\":[0.1,3e+38,null]}\n"),
            std::string::npos)
      << json.out;
}

// The events count on --info's clock: a level is measured from its first
// frame after the sign-on, not from a TIME inside the sign-on.
TEST(EventsTest, OneClockWithInfo) {
  test::ScratchDir dir;
  TinyDemo demo;
  // Sign-on step 1 in block 0, with TIME 1.0 and steps 2 and 3 in block 1. The first frame after
  // the sign-on is block 2 at TIME 5.0.
  demo.AddBlock({0, 0, 0}, {test::ServerInfo(15, 1, 0, "C", {"maps/c.bsp"}, {}), test::SignonNum(1)});
  demo.AddBlock({0, 0, 0}, {test::Time(1.0f), test::SignonNum(2), test::SignonNum(3)});
  demo.AddBlock({0, 0, 0}, {test::Time(5.0f), test::PrintMsg("a\n")});
  demo.AddBlock({0, 0, 0}, {test::Time(6.5f), test::PrintMsg("b\n")});
  demo.AddBlock({0, 0, 0}, {test::Disconnect()});
  DemoEvents events;
  std::string error;
  ASSERT_TRUE(ReadDemoEvents(test::WriteFile(dir.File("clock.dem"), demo.DemoBytes()), false, &events, &error))
      << error;
  // The four events are the level, print a, print b and the end.
  ASSERT_EQ(events.events.size(), 4u);
  EXPECT_EQ(events.events[1].playingTime, 0.0);
  // 6.5 - 5.0 = 1.5. Counting from the sign-on's TIME 1.0 would give 5.5 instead.
  EXPECT_EQ(events.events[2].playingTime, 1.5);
  // The end event and the summary share one clock, ending at 1.5.
  EXPECT_EQ(events.events.back().playingTime, events.summary.playingTime);
  EXPECT_EQ(events.summary.playingTime, 1.5);
}

// A flood of events (blocks full of KILLEDMONSTER bytes): every one is a
// line, counted on, and a problem after it still stands after its block.
TEST(EventsTest, AFloodIsEveryLine) {
  test::ScratchDir dir;
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {test::ServerInfo(15, 1, 0, "F", {"maps/f.bsp"}, {}), test::SignonNum(3)});
  for (int k = 0; k < 4; ++k)
    demo.AddBlock(std::vector<float>{0, 0, 0}, {test::Time(static_cast<float>(k)), test::Bytes(63990, 0x1B)});
  demo.AddNoopBlock(0);
  demo.AddBlock({0, 0, 0}, {test::Disconnect()});
  const test::CommandResult r = Events(test::WriteFile(dir.File("flood.dem"), demo.DemoBytes()), false);
  ASSERT_EQ(r.code, 0) << r.err;
  // Three further lines besides the kills: the level, the zero_length problem and the end.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4 * 63990 + 3);
  EXPECT_NE(
      r.out.find("  kill        255960 of 0\n     3.000    0:03.000        5  problem     zero_length at offset "),
      std::string::npos);
  // 54 is the length of the final end line, so the output must close on it.
  EXPECT_EQ(r.out.substr(r.out.size() - 54), "     3.000    0:03.000        6  end         demo end\n");
}

}  // namespace
}  // namespace kel::events
