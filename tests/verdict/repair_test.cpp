/*
 * Tests the --repair command from end to end: damaged demos are built with TinyDemo, mended by
 * RepairMain through RunCommand, and judged by the exact change lines printed, by
 * fuzz::CheckMended and by running the built program's -t and -s commands on the output. Other
 * tests compare a run split over two threads with one thread, and the bulk file-to-file copy with
 * RepairDemo written block by block into a string stream. Further tests check the refusals of
 * outputs that are the input or already exist, the refusal of a protocol that is not decoded, and
 * the argument errors. Each test works in its own scratch folder, and demo offsets count from the
 * file's first byte.
 */
#include "verdict/repair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>

#include "../../fuzz/check_repair.h"
#include "command_support.h"
#include "run_shell.h"
#include "scratch_dir.h"
#include "summary_support.h"
#include "verdict/repair_command.h"

namespace kel::verdict {
namespace {

using test::Bytes;
using test::Cat;
using test::RunCommand;
using test::TinyDemo;

// Handed to RunCommand on every call; WrongArguments expects it echoed after "usage: " when an
// argument is missing.
constexpr char kUsage[] = "kel --repair IN.dem OUT.dem [--force]";

// Many PRINT messages making one block of about `bytes` bytes.
std::vector<Bytes> Prints(int bytes) {
  // Each PRINT of 1000 letters encodes as 1002 bytes, so the loop adds messages until the next
  // would start at or past `bytes`: Prints(150000) gives 150 messages, 150300 bytes, the figure
  // the "over 64,000 bytes" case reports.
  std::vector<Bytes> m;
  for (int k = 0; k * 1002 < bytes; ++k)
    m.push_back(test::PrintMsg(std::string(1000, static_cast<char>('a' + k % 26))));
  return m;
}

// One damaged input and the exact standard output --repair must give for it, change lines in the
// order they are found.
struct RepairCase {
  const char* name;
  Bytes demo;
  std::string changes;  // the lines --repair prints
};

std::vector<RepairCase> RepairCases() {
  // The first message of most cases. Its 31 encoded bytes plus the 3-byte header and the 16-byte
  // block header (4-byte length, 12 bytes of view angles) put block 1 at offset 50.
  const Bytes level = test::ServerInfo(15, 4, 1, "Mend Me", {"maps/mend.bsp"}, {});
  const Bytes cutPrint = Cat({test::Time(2.0f), Bytes{0x08, 'h', 'i'}});  // a PRINT with no zero
  return {
      {"zero-length blocks",
       TinyDemo().AddBlock({0, 0, 0}, {level}).AddNoopBlock(0).AddNoopBlock(2).AddNoopBlock(0).DemoBytes(),
       "block 1 at offset 50: length 0; dropped\n"
       "block 3 at offset 84: length 0; dropped\n"
       "DISCONNECT block appended\n"},
      {"cut tail", TinyDemo().AddBlock({0, 0, 0}, {level, test::Time(1.0f)}).AddTail({9, 0, 0}).DemoBytes(),
       "cut block at offset 55 (3 bytes left); dropped\n"
       "DISCONNECT block appended\n"},
      {"negative length after a DISCONNECT",
       TinyDemo().AddBlock({1, 2, 3}, {test::Disconnect()}).AddTail(test::RawBlock(-1, Bytes(30, 1))).DemoBytes(),
       "cut block at offset 20 (46 bytes left); dropped\n"},
      {"undecodable rest",
       TinyDemo()
           .AddBlock({0, 0, 0}, {level})
           .AddBlock({0, 0, 0}, {cutPrint})
           .AddBlock({0, 0, 0}, {Bytes{0x30, 1, 1}})
           .AddBlock({0, 0, 0}, {test::Disconnect()})
           .DemoBytes(),
       "block 1 at offset 50: print message (0x08) at offset 71 cut by the block's end; the 3 bytes from offset 71 "
       "dropped\n"
       "block 2 at offset 74: unknown message type 0x30 at offset 90; the 3 bytes from offset 90 dropped\n"
       "block 2 at offset 74: no whole message left; dropped\n"},
      {"over 64,000 bytes",
       TinyDemo().AddBlock({5, 6, 7}, Prints(150000)).AddBlock({0, 0, 0}, {test::Disconnect()}).DemoBytes(),
       "block 0 at offset 3: 150300 bytes, over 64,000; split into 3 blocks\n"},
      {"one message over 64,000 bytes",
       TinyDemo()
           .AddBlock({0, 0, 0}, {test::Time(1.0f), test::PrintMsg(std::string(65000, 'x')), test::Time(2.0f)})
           .AddBlock({0, 0, 0}, {test::PrintMsg(std::string(64001, 'y'))})
           .AddBlock({0, 0, 0}, {test::Disconnect()})
           .DemoBytes(),
       "block 0 at offset 3: a message of 65002 bytes at offset 24 is over 64,000 bytes; dropped\n"
       "block 0 at offset 3: 65012 bytes, over 64,000; split into 2 blocks\n"
       "block 1 at offset 65031: a message of 64003 bytes at offset 65047 is over 64,000 bytes; dropped\n"
       "block 1 at offset 65031: 64003 bytes, over 64,000; dropped\n"},
      {"header only", TinyDemo("2\n").DemoBytes(), "DISCONNECT block appended\n"},
      {"DISCONNECT blocks in the middle",
       TinyDemo()
           .AddBlock({0, 0, 0}, {level, test::Time(1.0f)})
           .AddBlock({0, 0, 0}, {test::Disconnect()})
           .AddBlock({0, 0, 0}, {test::Time(2.0f), test::Disconnect()})
           .AddBlock({0, 0, 0}, {test::Time(3.0f), test::Disconnect()})
           .DemoBytes(),
       "block 1 at offset 55: a DISCONNECT at offset 71 with more of the demo after it; removed\n"
       "block 1 at offset 55: nothing else in it; dropped\n"
       "block 2 at offset 72: a DISCONNECT at offset 93 with more of the demo after it; removed\n"},
      {"DISCONNECT inside a block",
       TinyDemo()
           .AddBlock({0, 0, 0}, {level, test::Disconnect(), test::Time(1.0f), test::Disconnect(), test::Disconnect()})
           .AddNoopBlock(0)
           .DemoBytes(),
       "block 0 at offset 3: a DISCONNECT at offset 50 with more of the demo after it; removed\n"
       "block 0 at offset 3: a DISCONNECT at offset 56 with more of the demo after it; removed\n"
       "block 1 at offset 58: length 0; dropped\n"},
      {"a DISCONNECT before a cut message stays, the rest never plays",
       TinyDemo().AddBlock({0, 0, 0}, {level, test::Disconnect(), Bytes{0x08, 'h'}}).DemoBytes(),
       "block 0 at offset 3: print message (0x08) at offset 51 cut by the block's end; the 2 bytes from offset 51 "
       "dropped\n"},
  };
}

// Runs the built program in `dir` and keeps its standard output and status.
test::CommandResult RunKel(const std::string& dir, const std::vector<std::string>& args) {
  // Single quotes guard paths with spaces. KEL_BINARY is pasted in as a string literal, and 2>&1
  // folds standard error into `out`, so callers read only `out` and `code`.
  std::string command = "cd '" + dir + "' && '" KEL_BINARY "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>&1";
  const test::Outcome run = test::RunShell(command);
  test::CommandResult r;
  r.out = run.out;
  r.code = run.status;
  return r;
}

// Repairs `in` into a new out.dem in `dir`.
test::CommandResult RepairInto(test::Scratch& dir, const std::string& in) {
  // RepairMain refuses an existing output without --force, so the previous case's out.dem must go
  // first.
  std::filesystem::remove(dir.File("out.dem"));
  return RunCommand(&RepairMain, {in, dir.File("out.dem")}, kUsage);
}

// Each damaged demo: the changes it reports, and an output that is indexed
// by -t, walked in step by -s, ends with a DISCONNECT, has no block of
// length 0 or over 64,000, and keeps every whole message in order.
TEST(RepairTest, DamagedDemosComeOutPlayable) {
  test::Scratch dir;
  for (const RepairCase& c : RepairCases()) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.Write("in.dem", c.demo);
    const test::CommandResult r = RepairInto(dir, in);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.changes);
    // Compares the mended file with its input: every whole message kept in order, no block of
    // length 0 or over 64,000, a DISCONNECT at the end.
    EXPECT_EQ(fuzz::CheckMended(c.demo, dir.File("out.dem"), true), "");
    EXPECT_EQ(test::ReadAll(in), c.demo);  // the input is never touched

    // The output is named without its extension, as a user would give it; the run must not report
    // a demo cut inside a block.
    const test::CommandResult index = RunKel(dir.Path(), {"-t", "out"});
    EXPECT_EQ(index.code, 0) << index.out;
    EXPECT_EQ(index.out.find("Demo ends inside"), std::string::npos) << index.out;
    // Walks the output from block 0 and fails if the walk reports being out of step with the
    // blocks.
    const test::CommandResult walk = RunKel(dir.Path(), {"-s", "out", "0"});
    EXPECT_EQ(walk.code, 0) << walk.out;
    EXPECT_EQ(walk.out.find("out of step"), std::string::npos) << walk.out;
  }
}

// A long walk split over two threads, wherever the second starts, mends as
// one thread does: the same bytes and the same changes.
TEST(RepairTest, TwoThreadsMendAsOne) {
  // Forty blocks of play, damaged at fixed points: an unknown type 0x30 at k 10, a block of length
  // 0 at k 20, a DISCONNECT with more after it at k 25, and a name for slot 9 with only four
  // players at k 30.
  const Bytes level = test::ServerInfo(15, 4, 1, "Mend Me", {"maps/mend.bsp"}, {});
  TinyDemo longer;
  longer.AddBlock({0, 0, 0}, {level, test::SignonNum(1)}).AddBlock({0, 1, 0}, {test::SignonNum(3)});
  for (int k = 0; k < 40; ++k) {
    const Bytes time = test::Time(1.0f + static_cast<float>(k) / 10);
    if (k == 10) {
      longer.AddBlock({1, 0, 0}, {time, Bytes{0x30, 1, 1}});
    } else if (k == 20) {
      longer.AddNoopBlock(0);
    } else if (k == 25) {
      longer.AddBlock({2, 0, 0}, {time, test::Disconnect()});
    } else if (k == 30) {
      longer.AddBlock({3, 0, 0}, {time, test::UpdateName(9, "eve"), test::Nop()});
    } else {
      longer.AddBlock({static_cast<float>(k), 0, 0}, {time, test::Nop(), test::UpdateStat(14, k)});
    }
  }
  // A braced list evaluates its elements left to right, so the first demo is taken before AddTail
  // adds a cut tail, and the second is the same walk ending in a cut block.
  std::vector<Bytes> demos = {longer.DemoBytes(), longer.AddTail({9, 0, 0}).DemoBytes()};
  for (const RepairCase& c : RepairCases()) demos.push_back(c.demo);
  test::ScratchDir dir;
  // Read before the runs so the check after the loop proves the counter grew during them.
  const int64_t joinedBefore = JoinedRepairs();
  for (const Bytes& demo : demos) {
    // in.dem goes into the current folder, where the fuzz helpers look for their input.
    fuzz::WriteWhole("in.dem", demo);
    EXPECT_EQ(fuzz::SameRepairWithTwoThreads(demo), "");
  }
  // The second thread's notes were taken, not only read past.
  EXPECT_GT(JoinedRepairs(), joinedBefore);
}

// Prints(150000) is 150300 bytes. Whole messages of 1002 bytes fit 63 to a piece (63126 bytes,
// while 64 would be 64128), giving pieces of 63, 63 and 24 messages, each carrying the input
// block's view angles.
TEST(RepairTest, SplitPiecesKeepTheViewAngles) {
  test::Scratch dir;
  const Bytes demo = TinyDemo().AddBlock({5, 6, 7}, Prints(150000)).DemoBytes();
  const std::string in = dir.Write("in.dem", demo);
  ASSERT_EQ(RunCommand(&RepairMain, {in, dir.File("out.dem")}, kUsage).code, 0);
  const test::Walked w = test::WalkFile(dir.File("out.dem"));
  ASSERT_EQ(w.blocks.size(), 4u);
  for (size_t k = 0; k < 3; ++k) {
    // The input's angles sit after the 3-byte header and the 4-byte length, bytes 7 to 19.
    EXPECT_EQ(w.blocks[k].angles, Bytes(demo.begin() + 7, demo.begin() + 19));
    EXPECT_LE(w.blocks[k].length, 64000);
  }
  EXPECT_EQ(w.blocks[0].length, 63 * 1002);  // whole messages only
  // The input has no DISCONNECT, so a fourth block holding only 0x02, with zero angles, is
  // appended.
  EXPECT_EQ(w.blocks[3].messages, Bytes{0x02});
  EXPECT_EQ(w.blocks[3].angles, Bytes(12, 0));
}

// A header other than the default one, with a carriage return, must also come through unchanged,
// byte for byte.
TEST(RepairTest, NothingToRepairGivesAnIdenticalCopy) {
  test::Scratch dir;
  const Bytes demo = TinyDemo("12\r\n")
                         .AddBlock({1, 2, 3}, {test::ServerInfo(15, 1, 0, "Fine", {"maps/ok.bsp"}, {}), test::Time(1)})
                         .AddBlock({0, 0, 0}, {test::Time(2), test::Disconnect()})
                         .DemoBytes();
  const std::string in = dir.Write("in.dem", demo);
  const test::CommandResult r = RunCommand(&RepairMain, {in, dir.File("out.dem")}, kUsage);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "nothing to repair\n");
  EXPECT_EQ(test::ReadAll(dir.File("out.dem")), demo);
}

// The blocks that play as they are go from file to file in bulk, in pieces,
// while the walk goes on; the mended ones are written between them. The file
// is the one written block by block.
TEST(RepairTest, BulkCopyGivesTheBlocksWrittenOneByOne) {
  const Bytes level = test::ServerInfo(15, 4, 1, "Long", {"maps/long.bsp"}, {});
  // About 60 KB a block: 150 of them run past the 8 MiB pieces of the copy.
  const auto demo = [&](int mendAt, bool cutTail) {
    // Each play block holds a TIME and 59 PRINTs of 1002 bytes (59118 bytes); 150 of them total
    // about 8.9 MB, past one 8 MiB piece. mendAt -1 puts the DISCONNECT in no block.
    TinyDemo d;
    d.AddBlock({0, 0, 0}, {level});
    for (int k = 0; k < 150; ++k) {
      std::vector<Bytes> m = Prints(59000);
      m.insert(m.begin(), test::Time(1.0f + static_cast<float>(k)));
      if (k == mendAt) m.push_back(test::Disconnect());  // with more of the demo after it
      d.AddBlock({static_cast<float>(k), 0, 0}, m);
    }
    if (cutTail) d.AddTail({1, 2, 3});
    return d.DemoBytes();
  };
  struct Case {
    const char* name;
    Bytes demo;
  };
  const Case cases[] = {
      {"nothing to mend", demo(-1, false)},
      {"a block mended past the first piece", demo(140, false)},
      {"the first block of play mended", demo(0, false)},
      {"the last block mended, a cut tail", demo(149, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Scratch dir;
    const std::string in = dir.Write("in.dem", c.demo);
    const test::CommandResult r = RunCommand(&RepairMain, {in, dir.File("out.dem")}, kUsage);
    EXPECT_EQ(r.code, 0) << r.err;

    // The reference run reads the same input through a BlockReader; the header must be read before
    // RepairDemo takes the reader.
    const int fd = ::open(in.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    demo::BlockReader reader(fd);
    std::string header;
    ASSERT_TRUE(reader.ReadHeader(&header));
    std::ostringstream written;
    std::ostringstream changes;
    // Written into memory block by block, with each change line collected with its newline, so
    // both the bytes and the printed lines of the command can be compared with it.
    const Repaired one = RepairDemo(reader, header, written, [&](const std::string& what) { changes << what << '\n'; });
    ::close(fd);
    EXPECT_EQ(one.status, Repaired::Status::kDone);
    const std::string bytes = written.str();
    EXPECT_EQ(test::ReadAll(dir.File("out.dem")), Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(r.out, changes.str());
  }
}

// A hard link and a symbolic link to the input both count as the input, and --force does not
// override that; it only allows replacing an existing file.
TEST(RepairTest, RefusesToWriteItsInputOrAnExistingFile) {
  test::Scratch dir;
  const Bytes demo = TinyDemo().AddNoopBlock(0).DemoBytes();
  const std::string in = dir.Write("in.dem", demo);
  // hard.dem and soft.dem, with in.dem, old.dem, text.dem and empty.dem, make the six files
  // counted below.
  std::filesystem::create_hard_link(in, dir.File("hard.dem"));
  std::filesystem::create_symlink(in, dir.File("soft.dem"));
  const Bytes old{'o', 'l', 'd'};
  const std::string existing = dir.Write("old.dem", old);
  struct Refusal {
    std::vector<std::string> args;
    std::string err;
  };
  const Refusal cases[] = {
      {{in, in}, "kel: " + in + ": is also an input; give another output name\n"},
      {{in, dir.File("hard.dem"), "--force"},
       "kel: " + dir.File("hard.dem") + ": is also an input; give another output name\n"},
      {{in, dir.File("soft.dem")}, "kel: " + dir.File("soft.dem") + ": is also an input; give another output name\n"},
      {{in, existing}, "kel: " + existing + ": already exists (--force replaces it)\n"},
      {{dir.File("none.dem"), dir.File("x.dem")}, "kel: " + dir.File("none.dem") + ": No such file or directory\n"},
      {{dir.Write("text.dem", Bytes(30, 'z')), dir.File("x.dem")},
       "kel: " + dir.File("text.dem") + ": not a demo: no line feed in its first 16 bytes\n"},
      {{dir.Write("empty.dem", {}), dir.File("x.dem")},
       "kel: " + dir.File("empty.dem") + ": not a demo: the file is empty\n"},
      {{dir.Path(), dir.File("x.dem")}, "kel: " + dir.Path() + ": is a directory\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.err);
    const test::CommandResult r = RunCommand(&RepairMain, c.args, kUsage);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(test::ReadAll(in), demo);
  EXPECT_EQ(test::ReadAll(existing), old);
  // No refusal creates its output, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.dem")));
  // Nothing but the files made above: no temporary file left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++files;
  EXPECT_EQ(files, 6);

  // The input is one block of length 0: it is dropped and a DISCONNECT block appended, so old.dem
  // becomes the 3-byte header, a 16-byte block header and the one DISCONNECT byte, 20 bytes.
  const test::CommandResult forced = RunCommand(&RepairMain, {in, existing, "--force"}, kUsage);
  EXPECT_EQ(forced.code, 0);
  EXPECT_EQ(forced.out, "block 0 at offset 3: length 0; dropped\nDISCONNECT block appended\n");
  EXPECT_EQ(test::ReadAll(existing).size(), 3u + 17u);
}

// Another protocol's messages are not decoded, so nothing can be mended:
// the demo is refused and no file is written, even after blocks that were.
TEST(RepairTest, AnotherProtocolIsRefused) {
  test::Scratch dir;
  // Protocol 99 is not one kel decodes, so the bytes after its SERVERINFO are never read as
  // messages.
  const Bytes far = test::ServerInfo(99, 2, 1, "Far", {"maps/far.bsp"}, {});
  const Bytes level = test::ServerInfo(15, 2, 1, "Near", {"maps/near.bsp"}, {});
  struct Case {
    Bytes demo;
    const char* err;
  };
  // In the second case the blocks before protocol 99 could have been mended, yet the refusal still
  // writes nothing and prints no change lines.
  const Case cases[] = {
      {TinyDemo().AddBlock({0, 0, 0}, {far, Bytes{0x60}}).AddNoopBlock(0).DemoBytes(),
       ": protocol 99 (block 0): its messages are not decoded, so it cannot be mended; nothing written\n"},
      {TinyDemo()
           .AddBlock({0, 0, 0}, {level, test::Time(1)})
           .AddNoopBlock(0)
           .AddBlock({0, 0, 0}, {far, Bytes{0x61, 0x62, 0x02}})
           .DemoBytes(),
       ": protocol 99 (block 2): its messages are not decoded, so it cannot be mended; nothing written\n"},
  };
  const test::ScratchDir work;  // the fuzz check writes in the current folder
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const std::string in = dir.Write("in.dem", c.demo);
    const test::CommandResult r = RunCommand(&RepairMain, {in, dir.File("out.dem")}, kUsage);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");  // not even the block of length 0 before it
    // The message names the input path and the block whose SERVERINFO gives the other protocol.
    EXPECT_EQ(r.err, "kel: " + in + c.err);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.dem")));
    EXPECT_EQ(fuzz::CheckRepair(c.demo.data(), c.demo.size()), "");
  }
}

// Whatever --info says will not play to its end is never "nothing to repair".
TEST(RepairTest, WhatInfoSaysStopsIsRepaired) {
  // RepairInto clears out.dem for each case, so every summary reads that case's own output.
  test::Scratch dir;
  for (const RepairCase& c : RepairCases()) {
    SCOPED_TRACE(c.name);
    const test::CommandResult r = RepairInto(dir, dir.Write("in.dem", c.demo));
    EXPECT_EQ(r.out.find("nothing to repair"), std::string::npos);
    DemoSummary facts;
    std::string error;
    ASSERT_TRUE(summary::SummariseFile(dir.File("out.dem"), &facts, &error)) << error;
    EXPECT_TRUE(facts.plays) << facts.verdict;
  }
}

// A missing OUT prints its own line before the usage; too many arguments or none exit with code 2.
TEST(RepairTest, WrongArguments) {
  EXPECT_EQ(RunCommand(&RepairMain, {"a.dem"}, kUsage).err,
            "kel --repair: OUT is required\nusage: " + std::string(kUsage) + "\n");
  EXPECT_EQ(RunCommand(&RepairMain, {"a.dem", "b.dem", "c.dem"}, kUsage).code, 2);
  EXPECT_EQ(RunCommand(&RepairMain, {}, kUsage).code, 2);
}

}  // namespace
}  // namespace kel::verdict
