/*
 * Runs edit::CutMain through RunCommand on demos built block by block from Level specs. Each test
 * compares the exit code, stderr and the stdout summary, and the output must match byte for byte a
 * demo assembled from expected specs. A cut keeps the level's sign-on blocks, then one replay
 * block per batch of lasting messages from the skipped play, then the kept blocks. A closing
 * DISCONNECT block is added when TO stops before the demo's end. Outputs are also run through the
 * kel binary to confirm they index, walk in step and report the right playing time.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "command_support.h"
#include "edit/edit_commands.h"
#include "edit_support.h"

namespace kel::test {
namespace {

// Handed to RunCommand and echoed after argument errors, as the refusal cases show.
constexpr char kUsage[] = "kel --cut IN.dem OUT.dem FROM TO [--force]";

// The replay block takes the view angles of the first kept block, `firstKept`. `at` throws if that
// index lies outside the level.
BlockSpec Replay(const Specs& level, size_t firstKept, std::vector<Bytes> messages) {
  return {level.at(firstKept).angles, std::move(messages)};
}
// A null `out` means that case's stdout is not compared.
struct CutCase {
  const char* name;
  const char* from;
  const char* to;
  Specs expected;
  const char* out;
};

// In Level, blocks 3 to 10 play at 0, 0.5, 1, (6 untimed), 1.5, 2, 2.5 and 3 s. FROM 1 to TO 2
// keeps blocks 5 to 8: block 6 has no TIME, so it goes with block 5. The replay holds only what
// the skipped blocks 3 and 4 said last, not what the kept sign-on already holds. From 2.5, the
// replay holds the last value of each light style, SET_PAUSE 0 rather than 1, both kills and the
// static entity. From 3, the stat set in block 9 comes before only the kill that follows it.
std::vector<CutCase> CutCases() {
  const Specs level = Level("e1m1");
  const Specs signon = Range(level, 0, 2);
  return {
      {"whole", "0", "end", Join({signon, Range(level, 3, 11)}),
       "sign-on: blocks 0 to 2\nreplay: nothing\nkept: blocks 3 to 11, 0:00.000 to the end\nout.dem: 12 blocks\n"},
      {"untimed block goes with the one before", "1", "2",
       Join({signon,
             {Replay(level, 5, {LightStyle(0, "a"), UpdateName(0, "bob")})},
             Range(level, 5, 8),
             {Closing(level[8])}}),
       "sign-on: blocks 0 to 2\nreplay: 2 messages: 1 light_style, 1 update_name\n"
       "kept: blocks 5 to 8, 0:01.000 to 0:02.000\nout.dem: 9 blocks\n"},
      {"every lasting kind, last values", "2.5", "end",
       Join({signon,
             {Replay(level, 9,
                     {CdTrack(4, 4), LightStyle(0, "z"), LightStyle(1, "q"), UpdateName(0, "bob"), UpdateFrags(0, 3),
                      UpdateColors(0, 0x12), KilledMonster(), KilledMonster(), FoundSecret(),
                      SpawnStatic(3, 1, 0, 0, 4, 0, 5, 0, 6, 0), SetPause(0)})},
             Range(level, 9, 11)}),
       nullptr},
      {"counter set again after the kills", "3", "3",
       Join({signon,
             {Replay(level, 10,
                     {CdTrack(4, 4), LightStyle(0, "z"), LightStyle(1, "q"), UpdateName(0, "bob"), UpdateFrags(0, 3),
                      UpdateColors(0, 0x12), UpdateStat(14, 9), KilledMonster(), FoundSecret(),
                      SpawnStatic(3, 1, 0, 0, 4, 0, 5, 0, 6, 0), SetPause(0)})},
             Range(level, 10, 11)}),
       nullptr},
      {"minutes and seconds", "0:00.5", "0:01",
       Join({signon, {Replay(level, 4, {LightStyle(0, "a")})}, Range(level, 4, 6), {Closing(level[6])}}), nullptr},
  };
}

// Each case gets its own ScratchDir and a fresh in.dem.
TEST(CutCommandTest, KeepsSignonReplaysLastingStateAndCloses) {
  for (const CutCase& c : CutCases()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes("in.dem", MakeDemo(Level("e1m1")));
    const CommandResult r = RunCommand(&edit::CutMain, {"in.dem", "out.dem", c.from, c.to}, kUsage);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (c.out != nullptr) {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(ReadFileBytes("out.dem"), MakeDemo(c.expected));
    ExpectPlayable("out.dem");
  }
}

// The playing time is the last kept TIME minus the first. For example, 1 to 2.5 gives 1.5 s, and 0
// to end spans 0 to 3.0 s.
TEST(CutCommandTest, OutputsAreSummarisedWithTheirPlayingTime) {
  struct Case {
    const char *from, *to, *time;
  };
  // one level whose TIMEs run 1.0 to 4.0 in steps of 0.5
  for (const Case& c :
       {Case{"1", "2.5", "0:01.500"}, Case{"0", "end", "0:03.000"}, Case{"0:00.5", "0:01", "0:00.500"}}) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to);
    ScratchDir dir;
    WriteFileBytes("in.dem", MakeDemo(Level("e1m1")));
    ASSERT_EQ(RunCommand(&edit::CutMain, {"in.dem", "out.dem", c.from, c.to}, kUsage).code, 0);
    ExpectPlayingTime("out.dem", c.time);
  }
}

TEST(CutCommandTest, StartsInTheLevelWhereFromLies) {
  // Level two's clock goes on from level one's end (3 s); nothing said in
  // level one is replayed in level two.
  const Specs one = Level("e1m1");
  // Level two's server times start at 50, and its blocks follow level one's eleven, so they are
  // numbered 11 onward. Block 14 plays at 3.0 and block 15 at 3.5.
  const Specs two = Level("e1m2", 50.0f);
  ScratchDir dir;
  WriteFileBytes("in.dem", MakeDemo(Join({Range(one, 0, 10), two})));
  const CommandResult r = RunCommand(&edit::CutMain, {"in.dem", "out.dem", "3.5", "end"}, kUsage);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "sign-on: blocks 11 to 13\nreplay: 1 message: 1 light_style\n"
            "kept: blocks 15 to 22, 0:03.500 to the end\nout.dem: 12 blocks\n");
  EXPECT_EQ(ReadFileBytes("out.dem"),
            MakeDemo(Join({Range(two, 0, 2), {Replay(two, 4, {LightStyle(0, "a")})}, Range(two, 4, 11)})));
  ExpectPlayable("out.dem");
}

TEST(CutCommandTest, LevelChangeInsideTheRangeComesWithItsSignon) {
  const Specs one = Level("e1m1");
  const Specs two = Level("e1m2", 50.0f);
  ScratchDir dir;
  // A cut from 2.5 in level one to 3.5 in level two. Level one's part gets its replay; level two
  // follows whole from its sign-on through block 4, then the closing block.
  WriteFileBytes("in.dem", MakeDemo(Join({Range(one, 0, 10), two})));
  const CommandResult r = RunCommand(&edit::CutMain, {"in.dem", "out.dem", "2.5", "3.5"}, kUsage);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFileBytes("out.dem"),
            MakeDemo(Join({Range(one, 0, 2),
                           {Replay(one, 9,
                                   {CdTrack(4, 4), LightStyle(0, "z"), LightStyle(1, "q"), UpdateName(0, "bob"),
                                    UpdateFrags(0, 3), UpdateColors(0, 0x12), KilledMonster(), KilledMonster(),
                                    FoundSecret(), SpawnStatic(3, 1, 0, 0, 4, 0, 5, 0, 6, 0), SetPause(0)})},
                           Range(one, 9, 10),
                           Range(two, 0, 4),
                           {Closing(two[4])}})));
  ExpectPlayable("out.dem");
}

TEST(CutCommandTest, WithoutSignonNumThreeTheBlocksBeforeTheFirstTimeSignOn) {
  Specs level = Level("e1m1");
  // With SIGNONNUM 3 removed, the sign-on is still taken to end at block 2, the block before the
  // first TIME.
  level[2].messages.pop_back();  // no SIGNONNUM 3
  ScratchDir dir;
  WriteFileBytes("in.dem", MakeDemo(level));
  const CommandResult r = RunCommand(&edit::CutMain, {"in.dem", "out.dem", "0.5", "end"}, kUsage);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFileBytes("out.dem"),
            MakeDemo(Join({Range(level, 0, 2), {Replay(level, 4, {LightStyle(0, "a")})}, Range(level, 4, 11)})));
}

TEST(CutCommandTest, ATimeInTheSignonDoesNotStartTheClock) {
  // As a server's spawn reply does, the sign-on carries a TIME; the level's
  // clock starts at its first frame after the sign-on (server time 1.0).
  Specs level = Level("e1m1");
  // Server time 0.5 in the sign-on is not counted. Playing time 0 stays at block 3 (server 1.0),
  // so FROM 1 is block 5.
  level[2].messages.insert(level[2].messages.begin(), Time(0.5f));
  ScratchDir dir;
  WriteFileBytes("in.dem", MakeDemo(level));
  const CommandResult r = RunCommand(&edit::CutMain, {"in.dem", "out.dem", "1", "1.5"}, kUsage);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "sign-on: blocks 0 to 2\nreplay: 2 messages: 1 light_style, 1 update_name\n"
            "kept: blocks 5 to 7, 0:01.000 to 0:01.500\nout.dem: 8 blocks\n");
  EXPECT_EQ(ReadFileBytes("out.dem"), MakeDemo(Join({Range(level, 0, 2),
                                                     {Replay(level, 5, {LightStyle(0, "a"), UpdateName(0, "bob")})},
                                                     Range(level, 5, 7),
                                                     {Closing(level[7])}})));
}

// A level as a real recording holds it: the sign-on carries a TIME (server
// time 1.0), then a frame every half second for `seconds` seconds.
Specs RecordedLevel(const std::string& map, float seconds) {
  Specs level = Level(map);
  level[2].messages.insert(level[2].messages.begin(), Time(1.0f));
  const BlockSpec closing = level.back();
  level.pop_back();
  for (float t = 3.5f; t <= seconds; t += 0.5f) level.push_back({{1, 2, 3}, {Time(1.0f + t), Nop()}});
  level.push_back(closing);
  return level;
}

// A cut from FROM to TO lasts TO - FROM by every measure, and cutting it
// again from 0 keeps its start.
TEST(CutCommandTest, ACutOfARecordingHasItsOwnClock) {
  ScratchDir dir;
  WriteFileBytes("in.dem", MakeDemo(RecordedLevel("e1m1", 20)));
  ExpectPlayingTime("in.dem", "0:20.000");
  ASSERT_EQ(RunCommand(&edit::CutMain, {"in.dem", "cut.dem", "10", "15"}, kUsage).code, 0);
  ExpectPlayingTime("cut.dem", "0:05.000");
  const CommandResult split = RunCommand(&edit::SplitMain, {"cut.dem"}, "kel --split IN.dem [DIR] [--force]");
  EXPECT_EQ(split.out, "cut-1.dem: e1m1, 0:05.000\n");
  const CommandResult again = RunCommand(&edit::CutMain, {"cut.dem", "again.dem", "0", "2"}, kUsage);
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("0:00.000 to 0:02.000"), std::string::npos) << again.out;
  ExpectPlayingTime("again.dem", "0:02.000");
  const Outcome info = RunChild(KEL_BINARY, {"--info", "cut.dem"}, [] { return true; });
  EXPECT_NE(info.out.find("    time        11.000 to 16.000, 5.000 s\n"), std::string::npos) << info.out;
}

// A copy of blocks by -c that keeps the sign-on and a run of frames is
// measured from its own first frame too.
TEST(CutCommandTest, ACopyOfBlocksHasItsOwnClock) {
  ScratchDir dir;
  WriteFileBytes("in.dem", MakeDemo(RecordedLevel("e1m1", 20)));
  const auto quiet = [] { return true; };
  ASSERT_EQ(RunChild(KEL_BINARY, {"-t", "in"}, quiet).status, 0);
  // In RecordedLevel block 30 plays at 3.5 + 0.5 * 19 = 13 s and block 40 at 18 s.
  ASSERT_EQ(RunChild(KEL_BINARY, {"-c", "in", "part", "0-2/30-40"}, quiet).status, 0);  // frames at 13 to 18 s
  ExpectPlayingTime("part.dem", "0:05.000");
}

TEST(CutCommandTest, ALargeReplayTakesSeveralBlocks) {
  // 700 baselines of 16 bytes pass what a client takes in one block (700
  // static entities would pass the 128 a protocol-15 client holds).
  Specs level = Level("e1m1");
  std::vector<Bytes> baselines;
  // Each baseline gets its own entity number (2 + k), so none overwrites another in the replay.
  for (int k = 0; k < 700; ++k) baselines.push_back(SpawnBaseline(2 + k, 2, k % 8, 0, 0, float(k), 0, 2, 0, 3, 0));
  level[3].messages.insert(level[3].messages.end(), baselines.begin(), baselines.end());
  ScratchDir dir;
  WriteFileBytes("in.dem", MakeDemo(level));
  const CommandResult r = RunCommand(&edit::CutMain, {"in.dem", "out.dem", "0.5", "0.5"}, kUsage);
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<Bytes> first = {LightStyle(0, "a")};
  // The first replay block ends after the 499th baseline. The remaining 201 go into a second
  // replay block with the same angles, giving 7 blocks in all with the 3 sign-on blocks, 1 kept
  // block and the closing block.
  first.insert(first.end(), baselines.begin(), baselines.begin() + 499);  // 4 + 499 * 16 = 7988 bytes
  const std::vector<Bytes> second(baselines.begin() + 499, baselines.end());
  EXPECT_EQ(r.out,
            "sign-on: blocks 0 to 2\nreplay: 701 messages: 1 light_style, 700 spawn_baseline (in 2 blocks)\n"
            "kept: blocks 4 to 4, 0:00.500 to 0:00.500\nout.dem: 7 blocks\n");
  EXPECT_EQ(ReadFileBytes("out.dem"), MakeDemo(Join({Range(level, 0, 2),
                                                     {Replay(level, 4, first)},
                                                     {Replay(level, 4, second)},
                                                     Range(level, 4, 4),
                                                     {Closing(level[4])}})));
  ExpectPlayable("out.dem");
}

TEST(CutCommandTest, DamagedTailIsLeftOutAndReported) {
  ScratchDir dir;
  TinyDemo demo;
  const Specs level = Level("e1m1");
  for (size_t k = 0; k < 10; ++k) demo.AddBlock(level[k].angles, level[k].messages);
  // Ten whole blocks, then six bytes that do not complete a block. The error names the offset
  // where those six bytes begin, and the cut still succeeds with a closing block after block 9.
  demo.AddTail({0x40, 0, 0, 0, 1, 2});
  WriteFileBytes("in.dem", demo.DemoBytes());
  const CommandResult r = RunCommand(&edit::CutMain, {"in.dem", "out.dem", "0", "end"}, kUsage);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "kel: in.dem: ends inside block 10 at offset " + std::to_string(demo.DemoBytes().size() - 6) +
                       "; the rest is left out\n");
  EXPECT_EQ(ReadFileBytes("out.dem"), MakeDemo(Join({Range(level, 0, 9), {Closing(level[9])}})));
  ExpectPlayable("out.dem");
}

// Arguments, expected exit code and the exact stderr for a refused cut.
struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  const char* err;
};

// Argument errors exit 2 and print the usage line; problems with the files exit 1. In every case
// stdout stays empty, out.dem is never created and in.dem is unchanged. "./in.dem" is recognised
// as the input itself, 0.6 to 0.7 falls between the blocks at 0.5 and 1.0, and the 40 'x' bytes
// hold no line feed.
TEST(CutCommandTest, RefusesBeforeWritingAnything) {
  const RefusalCase cases[] = {
      {"from after to",
       {"in.dem", "out.dem", "1:05", "1:00"},
       2,
       "kel --cut: FROM 1:05 lies after TO 1:00\nusage: kel --cut IN.dem OUT.dem FROM TO [--force]\n"},
      {"not a time",
       {"in.dem", "out.dem", "1:75", "end"},
       2,
       "kel --cut: FROM 1:75 is not a time (65, 65.5, 1:05, 1:05.5)\n"
       "usage: kel --cut IN.dem OUT.dem FROM TO [--force]\n"},
      {"to not a time",
       {"in.dem", "out.dem", "1", "later"},
       2,
       "kel --cut: TO later is not a time (65, 65.5, 1:05, 1:05.5) or end\n"
       "usage: kel --cut IN.dem OUT.dem FROM TO [--force]\n"},
      {"after the end",
       {"in.dem", "out.dem", "4", "end"},
       1,
       "kel: in.dem: the demo ends at 0:03.000, before 0:04.000\n"},
      {"between blocks",
       {"in.dem", "out.dem", "0.6", "0.7"},
       1,
       "kel: in.dem: no block lies between 0:00.600 and 0:00.700 (the next one is at 0:01.000)\n"},
      {"missing input", {"none.dem", "out.dem", "0", "end"}, 1, "kel: none.dem: No such file or directory\n"},
      {"output is the input",
       {"in.dem", "./in.dem", "0", "end"},
       1,
       "kel: ./in.dem: is also an input; give another output name\n"},
      {"not a demo",
       {"text.dem", "out.dem", "0", "end"},
       1,
       "kel: text.dem: not a demo: no line feed in its first 16 bytes\n"},
      {"no time",
       {"timeless.dem", "out.dem", "0", "end"},
       1,
       "kel: timeless.dem: holds no TIME message, so it has no playing time to cut by\n"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes("in.dem", MakeDemo(Level("e1m1")));
    WriteFileBytes("text.dem", Bytes(40, 'x'));
    Specs timeless = Range(Level("e1m1"), 0, 2);
    timeless.push_back({{0, 0, 0}, {Nop()}});
    WriteFileBytes("timeless.dem", MakeDemo(timeless));
    const CommandResult r = RunCommand(&edit::CutMain, c.args, kUsage);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists("out.dem"));
    EXPECT_EQ(ReadFileBytes("in.dem"), MakeDemo(Level("e1m1")));
  }
}

// The refusal exits 1 and leaves the old three bytes in place. With --force, a 0-to-end cut writes
// a copy identical to the input.
TEST(CutCommandTest, ExistingOutputNeedsForce) {
  ScratchDir dir;
  WriteFileBytes("in.dem", MakeDemo(Level("e1m1")));
  WriteFileBytes("out.dem", {1, 2, 3});
  const CommandResult refused = RunCommand(&edit::CutMain, {"in.dem", "out.dem", "0", "end"}, kUsage);
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "kel: out.dem: already exists (--force replaces it)\n");
  EXPECT_EQ(ReadFileBytes("out.dem"), (Bytes{1, 2, 3}));
  const CommandResult forced = RunCommand(&edit::CutMain, {"in.dem", "out.dem", "0", "end", "--force"}, kUsage);
  EXPECT_EQ(forced.code, 0) << forced.err;
  EXPECT_EQ(ReadFileBytes("out.dem"), MakeDemo(Level("e1m1")));
}

}  // namespace
}  // namespace kel::test
