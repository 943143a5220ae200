// What --cut, --split and --join write plays: blocks that would stop a player
// are mended as --repair mends them and named on standard error, unless
// --keep-damage.
#include <gtest/gtest.h>

#include <string>

#include "../../fuzz/check_repair.h"
#include "../verdict/check_cases.h"
#include "command_support.h"
#include "edit/edit_commands.h"
#include "edit_support.h"

namespace kel::test {
namespace {

// One level with four kinds of damage among its frames: a block of length 0
// (block 4), a DISCONNECT block (5), a message cut by its block's end (in
// block 7), and a block over 64,000 bytes (8).
Specs DamagedLevel(const std::string& map) {
  Specs level = Level(map);
  std::vector<Bytes> prints;
  // Seventy prints of 1000 characters make the block that DamageLines reports as 70140 bytes. That
  // is over the 64,000 limit, so it must be split in two.
  for (int k = 0; k < 70; ++k) prints.push_back(PrintMsg(std::string(1000, 'p')));
  // Inserted at index 4, they become block 4, with no messages, and block 5, with only a
  // DISCONNECT. Every later block moves up by two.
  level.insert(level.begin() + 4, {{{1, 1, 1}, {}}, {{2, 2, 2}, {Disconnect()}}});
  // Index 7 already counts the two inserted blocks. The 0x08 byte and one character are appended
  // with nothing after them, so that message ends at the block's end.
  level[7].messages.push_back(Bytes{0x08, 'h'});
  // The oversized block becomes block 8, right after the block whose last message is cut.
  level.insert(level.begin() + 8, {{7, 7, 7}, prints});
  return level;
}

// The lines naming the damage of DamagedLevel at block `first` of `demo`.
std::string DamageLines(const std::string& path, const Specs& demo, size_t first) {
  // The demo is built only to learn each block's offset, so the expected lines name the same
  // offsets the command reads from the input.
  TinyDemo d;
  for (const BlockSpec& b : demo) d.AddBlock(b.angles, b.messages);
  const std::vector<int32_t> at = d.Offsets();
  // Block numbers and offsets are those of the input, and k counts from the first damaged block:
  // with first at 4, where(3) names block 7.
  const auto where = [&](size_t k) {
    return "kel: " + path + ": block " + std::to_string(first + k) + " at offset " + std::to_string(at[first + k]) +
           ": ";
  };
  const int32_t cut = at[first + 4] - 2;  // the cut PRINT: the last two bytes of block 7
  // The lines follow block order. Block 5 gets two lines: removing its DISCONNECT leaves it empty,
  // so it is then dropped as well.
  return where(0) + "length 0; dropped\n" + where(1) + "a DISCONNECT at offset " + std::to_string(at[first + 1] + 16) +
         " with more of the demo after it; removed\n" + where(1) + "nothing else in it; dropped\n" + where(3) +
         "print message (0x08) at offset " + std::to_string(cut) + " cut by the block's end; the 2 bytes from offset " +
         std::to_string(cut) + " dropped\n" + where(4) + "70140 bytes, over 64,000; split into 2 blocks\n";
}

TEST(MendingTest, CutSplitAndJoinMendWhatWouldStopAPlayer) {
  const Specs one = DamagedLevel("e1m1");
  const Specs two = Level("e1m2", 50.0f);
  struct Case {
    const char* name;
    int (*main)(const command::Invocation&);
    Specs input;
    std::vector<std::string> args;
    std::vector<std::string> outputs;
    std::string err;
  };
  // The damaged level without its last two blocks, then the undamaged second level. --split finds
  // two levels, and all the damage falls in the first part.
  const Specs both = Join({Range(one, 0, one.size() - 2), two});
  // Every case expects the same lines, naming in.dem's blocks from 4 on, because the damage lies
  // in the first input however it is cut, split or joined.
  const Case cases[] = {
      {"cut to the end",
       &edit::CutMain,
       one,
       {"in.dem", "out.dem", "0", "end"},
       {"out.dem"},
       DamageLines("in.dem", one, 4)},
      {"cut inside", &edit::CutMain, one, {"in.dem", "out.dem", "0", "2"}, {"out.dem"}, DamageLines("in.dem", one, 4)},
      {"split", &edit::SplitMain, both, {"in.dem"}, {"in-1.dem", "in-2.dem"}, DamageLines("in.dem", one, 4)},
      {"join", &edit::JoinMain, one, {"out.dem", "in.dem", "b.dem"}, {"out.dem"}, DamageLines("in.dem", one, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // b.dem is written for every case but is read only by the join, as its second input.
    WriteFileBytes("in.dem", MakeDemo(c.input));
    WriteFileBytes("b.dem", MakeDemo(two));
    const CommandResult r = RunCommand(c.main, c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
    for (const std::string& out : c.outputs) {
      // An empty result means the check found nothing in the written file that would stop a
      // player.
      EXPECT_EQ(fuzz::CheckPlays(out, "-1\n"), "");
      ExpectPlayable(out);
    }
  }
}

TEST(MendingTest, KeepDamageCopiesTheBlocksAsTheyAre) {
  const Specs one = DamagedLevel("e1m1");
  ScratchDir dir;
  WriteFileBytes("in.dem", MakeDemo(one));
  // With --keep-damage nothing is mended or named, so the output must match the input byte for
  // byte.
  const CommandResult cut = RunCommand(&edit::CutMain, {"in.dem", "out.dem", "0", "end", "--keep-damage"});
  EXPECT_EQ(cut.code, 0) << cut.err;
  EXPECT_EQ(cut.err, "");
  EXPECT_EQ(ReadFileBytes("out.dem"), MakeDemo(one));
  const CommandResult split = RunCommand(&edit::SplitMain, {"in.dem", "--keep-damage"});
  EXPECT_EQ(split.code, 0) << split.err;
  EXPECT_EQ(ReadFileBytes("in-1.dem"), MakeDemo(one));
  WriteFileBytes("b.dem", MakeDemo(Level("e1m2")));
  // b.dem comes first here. The expected file holds its first ten blocks, then the damaged level
  // unchanged.
  const CommandResult join = RunCommand(&edit::JoinMain, {"ab.dem", "b.dem", "in.dem", "--keep-damage"});
  EXPECT_EQ(join.code, 0) << join.err;
  EXPECT_EQ(ReadFileBytes("ab.dem"), MakeDemo(Join({Range(Level("e1m2"), 0, 10), one})));
}

// A message a client refuses (one of each check, in each protocol) is
// mended by --cut, --split and --join as --repair mends it, and named;
// --keep-damage copies it.
TEST(MendingTest, WhatAClientRefusesIsMendedOrKept) {
  for (const msg::Protocol& p : kCheckProtocols) {
    for (const CheckCase& c : CheckCases()) {
      // Cases that need an extended protocol are skipped under a plain one. The unknown-protocol
      // case is left to the test below, where it is refused.
      if ((c.extendedOnly && !p.Extended()) || c.kind == verdict::ProblemKind::kUnknownProtocol) continue;
      SCOPED_TRACE("protocol " + std::to_string(p.version) + ": " + c.name);
      CheckDemo demo = BaseDemo(p);
      c.make(demo);
      ScratchDir dir;
      const Bytes input = demo.Demo();
      WriteFileBytes("in.dem", input);
      WriteFileBytes("b.dem", BaseDemo(p).Demo());
      verdict::DemoSummary facts;
      std::string error;
      // The summary gives the first problem and its offset, and the expected line is built from
      // these.
      ASSERT_TRUE(summary::SummariseFile("in.dem", &facts, &error)) << error;
      ASSERT_FALSE(facts.problems.empty());
      // "update_name (0x0D): slot 4, max clients 4": the change names the
      // message at its offset, then why, then what was done.
      const verdict::Problem& problem = facts.problems.front();
      // For example, a problem at offset 120 with the text 'update_name (0x0D): slot 4, max
      // clients 4' is expected as 'update_name (0x0D) at offset 120: slot 4, max clients 4;
      // dropped'. When the text has no colon, the line names a DISCONNECT at that offset instead.
      const size_t colon = problem.what.find(": ");
      // A DISCONNECT is removed, precache lists are cut to their limits, and any other refused
      // message is dropped.
      const std::string done = c.kind == verdict::ProblemKind::kEarlyDisconnect
                                   ? " with more of the demo after it; removed"
                               : c.kind == verdict::ProblemKind::kPrecacheList ? "; its lists cut to the limits"
                                                                               : "; dropped";
      const std::string at = " at offset " + std::to_string(problem.offset);
      const std::string named = colon == std::string::npos
                                    ? "a DISCONNECT" + at
                                    : problem.what.substr(0, colon) + at + problem.what.substr(colon);
      const struct {
        int (*main)(const command::Invocation&);
        std::vector<std::string> args;
        const char* out;
      } runs[] = {{&edit::CutMain, {"in.dem", "out.dem", "0", "end"}, "out.dem"},
                  {&edit::SplitMain, {"in.dem"}, "in-1.dem"},
                  {&edit::JoinMain, {"j.dem", "in.dem", "b.dem"}, "j.dem"}};
      for (const auto& run : runs) {
        SCOPED_TRACE(run.out);
        const CommandResult r = RunCommand(run.main, run.args);
        EXPECT_EQ(r.code, 0) << r.err;
        // The error text only has to contain the expected line; other lines in it are not
        // compared.
        EXPECT_NE(r.err.find(named + done), std::string::npos) << r.err;
        EXPECT_EQ(fuzz::CheckPlays(run.out, "-1\n"), "");
      }
      // --force is needed because the split run above left in-1.dem behind. The kept part must
      // equal the input byte for byte.
      const CommandResult kept = RunCommand(&edit::SplitMain, {"in.dem", "--keep-damage", "--force"});
      EXPECT_EQ(kept.code, 0) << kept.err;
      EXPECT_EQ(kept.err, "");
      EXPECT_EQ(ReadFileBytes("in-1.dem"), input);
    }
  }
}

// A level of a protocol whose messages are not decoded cannot be mended.
TEST(MendingTest, AnotherProtocolIsRefusedUnlessKeepDamage) {
  Specs far = Level("e1m1");
  // Block 0's second message becomes a server info for protocol 99, whose messages are not
  // decoded.
  far[0].messages[1] = ServerInfo(99, 4, 1, "far", {"maps/far.bsp"}, {});
  const std::string refusal =
      "kel: in.dem: protocol 99 (block 0): its messages are not decoded, so what is written could not be mended "
      "(--keep-damage copies the blocks as they are)\n";
  struct Case {
    const char* name;
    int (*main)(const command::Invocation&);
    std::vector<std::string> args;
    const char* out;
  };
  const Case cases[] = {
      {"cut", &edit::CutMain, {"in.dem", "out.dem", "0", "end"}, "out.dem"},
      {"split", &edit::SplitMain, {"in.dem"}, "in-1.dem"},
      {"join", &edit::JoinMain, {"out.dem", "in.dem", "in.dem"}, "out.dem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes("in.dem", MakeDemo(far));
    const CommandResult refused = RunCommand(c.main, c.args);
    // The refusal exits with status 1 and writes no output file.
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, refusal);
    EXPECT_FALSE(Exists(c.out));
    std::vector<std::string> kept = c.args;
    kept.push_back("--keep-damage");
    // The same arguments plus --keep-damage copy the blocks, so the file is written.
    const CommandResult copied = RunCommand(c.main, kept);
    EXPECT_EQ(copied.code, 0) << copied.err;
    EXPECT_TRUE(Exists(c.out));
  }
}

}  // namespace
}  // namespace kel::test
