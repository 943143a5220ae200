#include <gtest/gtest.h>

#include <string>

#include "command_support.h"
#include "edit/edit_commands.h"
#include "edit_support.h"

namespace kel::test {
namespace {

constexpr char kUsage[] = "kel --join OUT.dem IN1.dem IN2.dem... [--force]";

struct JoinCase {
  const char* name;
  std::vector<Specs> inputs;
  Specs expected;
  const char* out;
};

// Writes the inputs as a.dem, b.dem, ... (each with `headerOf(k)`), joins them
// into out.dem and checks what it says and writes; `check` judges each demo.
template <class HeaderOf, class Check>
void ExpectJoin(const JoinCase& c, HeaderOf headerOf, Check check, bool checkInputs) {
  SCOPED_TRACE(c.name);
  ScratchDir dir;
  std::vector<std::string> args = {"out.dem"};
  for (size_t k = 0; k < c.inputs.size(); ++k) {
    const std::string name = std::string(1, static_cast<char>('a' + k)) + ".dem";
    WriteFileBytes(name, MakeDemo(c.inputs[k], headerOf(k)));
    if (checkInputs) check(name);
    args.push_back(name);
  }
  const CommandResult r = RunCommand(&edit::JoinMain, args, kUsage);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(ReadFileBytes("out.dem"), MakeDemo(c.expected));
  check("out.dem");
}

TEST(JoinCommandTest, PlaysTheInputsInTurn) {
  const Specs one = Level("e1m1");
  const Specs two = Level("e1m2", 50.0f);
  Specs mixed = Range(one, 0, 10);  // its DISCONNECT shares a block with other messages
  mixed.back().messages.insert(mixed.back().messages.begin() + 1, Disconnect());
  const JoinCase cases[] = {
      {"closing block left out",
       {one, two},
       Join({Range(one, 0, 10), two}),
       "a.dem: blocks 0 to 11, closing DISCONNECT block left out\nb.dem: blocks 0 to 11\nout.dem: 23 blocks\n"},
      {"DISCONNECT taken out of a block",
       {mixed, two},
       Join({Range(one, 0, 10), two}),
       "a.dem: blocks 0 to 10, DISCONNECT taken out of the last\nb.dem: blocks 0 to 11\nout.dem: 23 blocks\n"},
      {"no DISCONNECT at the end: one is added",
       {two, Range(one, 0, 10)},
       Join({Range(two, 0, 10), Range(one, 0, 10), {Closing(one[10])}}),
       "a.dem: blocks 0 to 11, closing DISCONNECT block left out\nb.dem: blocks 0 to 10, DISCONNECT added\n"
       "out.dem: 23 blocks\n"},
      {"three inputs",
       {one, one, two},
       Join({Range(one, 0, 10), Range(one, 0, 10), two}),
       "a.dem: blocks 0 to 11, closing DISCONNECT block left out\nb.dem: blocks 0 to 11, closing DISCONNECT block "
       "left out\nc.dem: blocks 0 to 11\nout.dem: 34 blocks\n"},
  };
  // The first input's header line is kept.
  const auto header = [](size_t k) { return k == 0 ? "-1\n" : "7\n"; };
  for (const JoinCase& c : cases) ExpectJoin(c, header, ExpectPlayable, false);
}

// A demo read from protocol 15 until its SERVERINFO, joined after one whose
// level is in another protocol, starts with a VERSION block that puts the
// joined demo back in protocol 15, so that its first blocks read as they
// read alone. A sound with the large-entity bit is one byte longer under
// 666: read in 666 it runs past its block's end.
TEST(JoinCommandTest, EachInputIsReadInItsOwnProtocol) {
  Specs wide = Level("e1m1");
  wide[0].messages[1] =
      ServerInfo(666, 4, 1, "e1m1", {"maps/e1m1.bsp", "progs/player.mdl", "progs/ball.mdl"}, {"a.wav"});
  const Specs plain = Level("e1m2", 50.0f);
  const BlockSpec early{{1, 2, 3}, {PrintMsg("before\n"), Sound(0x08, 0, 0, 1, 1, 0, 0, 0, 0)}};
  const Specs late = Join({{early}, plain});
  const BlockSpec version{{1, 2, 3}, {Version(15)}};
  Specs opening = plain;  // its SERVERINFO first
  std::swap(opening[0].messages[0], opening[0].messages[1]);
  const JoinCase cases[] = {
      {"after 666",
       {wide, late},
       Join({Range(wide, 0, 10), {version}, late}),
       "a.dem: blocks 0 to 11, closing DISCONNECT block left out\nb.dem: blocks 0 to 12, after a VERSION 15 block\n"
       "out.dem: 25 blocks\n"},
      {"after 15: nothing to put back",
       {plain, late},
       Join({Range(plain, 0, 10), late}),
       "a.dem: blocks 0 to 11, closing DISCONNECT block left out\nb.dem: blocks 0 to 12\nout.dem: 24 blocks\n"},
      {"starting with its SERVERINFO",
       {wide, opening},
       Join({Range(wide, 0, 10), opening}),
       "a.dem: blocks 0 to 11, closing DISCONNECT block left out\nb.dem: blocks 0 to 11\nout.dem: 23 blocks\n"},
  };
  const auto header = [](size_t) { return "-1\n"; };
  for (const JoinCase& c : cases) ExpectJoin(c, header, ExpectPlays, true);
}

TEST(JoinCommandTest, SplitOfAJoinGivesTheDemosBack) {
  // A closing DISCONNECT block with the view angles of the block before it, as
  // a client records it, comes back exactly.
  Specs one = Level("e1m1");
  one[11].angles = one[10].angles;
  const Specs two = Level("e1m2", 50.0f);
  ScratchDir dir;
  WriteFileBytes("a.dem", MakeDemo(one));
  WriteFileBytes("b.dem", MakeDemo(two));
  ASSERT_EQ(RunCommand(&edit::JoinMain, {"ab.dem", "a.dem", "b.dem"}, kUsage).code, 0);
  const CommandResult r = RunCommand(&edit::SplitMain, {"ab.dem"}, "kel --split IN.dem [DIR] [--force]");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "ab-1.dem: e1m1, 0:03.000\nab-2.dem: e1m2, 0:03.000\n");
  EXPECT_EQ(ReadFileBytes("ab-1.dem"), MakeDemo(one));
  EXPECT_EQ(ReadFileBytes("ab-2.dem"), MakeDemo(two));
  // the summary adds up the levels of the join and sees each part's own
  ExpectPlayingTime("ab.dem", "0:06.000");
  ExpectPlayingTime("ab-1.dem", "0:03.000");
  ExpectPlayingTime("ab-2.dem", "0:03.000");
}

TEST(JoinCommandTest, RefusesBeforeWritingAnything) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* err;
  };
  const Case cases[] = {
      {"a protocol not decoded",
       {"out.dem", "a.dem", "p16.dem"},
       1,
       "kel: p16.dem: protocol 16 (block 0): its messages are not decoded, so what is written could not be mended "
       "(--keep-damage copies the blocks as they are)\n"},
      {"not a demo",
       {"out.dem", "a.dem", "text.dem"},
       1,
       "kel: text.dem: not a demo: no line feed in its first 16 bytes\n"},
      {"no level",
       {"out.dem", "a.dem", "nolevel.dem"},
       1,
       "kel: nolevel.dem: holds no SERVERINFO, so its protocol is unknown\n"},
      {"missing input", {"out.dem", "a.dem", "none.dem"}, 1, "kel: none.dem: No such file or directory\n"},
      {"output is an input",
       {"a.dem", "b.dem", "a.dem"},
       1,
       "kel: a.dem: is also an input; give another output name\n"},
      {"one input",
       {"out.dem", "a.dem"},
       2,
       "kel --join: give at least two demos to join\nusage: kel --join OUT.dem IN1.dem IN2.dem... [--force]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Specs p16 = Level("e1m2");
    p16[0].messages[1] = ServerInfo(16, 4, 1, "e1m2", {"maps/e1m2.bsp"}, {});
    WriteFileBytes("a.dem", MakeDemo(Level("e1m1")));
    WriteFileBytes("b.dem", MakeDemo(Level("e1m2")));
    WriteFileBytes("p16.dem", MakeDemo(p16));
    WriteFileBytes("text.dem", Bytes(20, 'x'));
    WriteFileBytes("nolevel.dem", MakeDemo(Range(Level("e1m1"), 3, 11)));
    const CommandResult r = RunCommand(&edit::JoinMain, c.args, kUsage);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists("out.dem"));
    EXPECT_EQ(ReadFileBytes("a.dem"), MakeDemo(Level("e1m1")));
  }
}

}  // namespace
}  // namespace kel::test
