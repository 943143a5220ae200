/*
 * Tests CleanDemo, which walks the blocks in run.blockOffsets and, by cleantype, overwrites each
 * damage message with NOOP bytes of the same length and/or rewrites client-data messages in place.
 * Every damage message it finds prints a position line followed by "\r". The tests check that only
 * those messages change, that block offsets still hold, and what happens with repeated runs, short
 * counts, messages cut by a block end, and offsets past the end of the file.
 */
#include "switches/clean.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "message/message_codes.h"
#include "parser/parser.h"
#include "placed_demo.h"

namespace kel::switches {
namespace {

using test::Bytes;
using test::PlacedDemo;
using test::Span;

// The pass reports one past the offset of the type byte, so a damage message starting at 40 prints
// 41.
std::string PositionLine(int64_t typeByteAt) {
  return "Posici"
         "\xA2"
         "n " +
         std::to_string(typeByteAt + 1) + ".\n";
}

// Mask 0x2005: view height 30, angle 0 200, armour 50; items with bits 0 and 19 to 22.
Bytes SampleClientData() { return test::ClientData(0x2005, {30, 200}, 0x00780001, {50}, 50, 10, 20, 30, 40, 50, 8); }
// Expected client data after the "-2" and "-l" modes: eighteen bytes, the same length as
// SampleClientData, so nothing after it moves.
const Bytes kClientDataReset = {0x0F, 0x05, 0x20, 22, 0, 0x01, 0x11, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1};
const Bytes kClientDataAnglesOnly = {0x0F, 0x05, 0x20, 22, 0, 0x01, 0, 0, 0, 50, 50, 0, 10, 20, 30, 40, 50, 8};
// A damage message is nine bytes (type, armour, health, three two-byte coordinates), and blanking
// writes one NOOP per byte.
const Bytes kBlankDamage(9, msg::NOOP);

// Block 0: NOOP, DAMAGE; block 1: empty; block 2: TIME, CLIENTDATA;
// block 3: DAMAGE, a name change.
PlacedDemo SampleDemo() {
  PlacedDemo d;
  d.Block({test::Nop(), test::Damage(3, 4, 1, 2, 3)}, {1, 2, 3});
  // The empty block checks that the walk passes over a block with no messages.
  d.Block({});
  d.Block({test::Time(1.5f), SampleClientData()});
  d.Block({test::Damage(0, 100, -8, 16, 0.5f), test::UpdateName(1, "x")});
  return d;
}

TEST(LimpiarDemoTest, EachModeEditsItsMessagesOnly) {
  const PlacedDemo d = SampleDemo();
  const int64_t damage1 = d.At(0, 1), clientdata = d.At(2, 1), damage2 = d.At(3, 0);
  // The position lines for the two damage messages, each followed by "\r".
  const std::string damageLines = PositionLine(damage1) + "\r" + PositionLine(damage2) + "\r";
  struct Case {
    const char* what;
    int cleantype;
    std::string printed;
    bool damageBlanked;
    Bytes clientdataAfter;
  };
  // The "-2" mode is the only one here that reports the client-data position, and it does so
  // without a trailing "\r".
  const Case cases[] = {
      {"-d", parser::kModeBlankDamage, damageLines, true, SampleClientData()},
      {"-2", parser::kModeCleanClientData, PositionLine(clientdata), false, kClientDataReset},
      {"-l", parser::kModeCleanAll, damageLines, true, kClientDataReset},
      {"-lp", parser::kModeAnglesOnly, damageLines, true, kClientDataAnglesOnly},
  };
  // Each case gets a new stream and RunState, so no mode sees another mode's edits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = d.Data();
    codec::MemoryStream in(before);
    parser::RunState run;
    run.blockOffsets = d.Offsets();
    std::ostringstream out;
    CleanDemo(in, run, static_cast<int32_t>(run.blockOffsets.size()), c.cleantype, out);
    const Bytes after = in.Bytes();
    EXPECT_EQ(out.str(), c.printed);
    // Only the two damage messages and the client data may differ from the input.
    test::ExpectSameOutside(before, after, {{damage1, d.End(0, 1)}, {clientdata, d.End(2, 1)}, {damage2, d.End(3, 0)}});
    const Bytes damageAfter = c.damageBlanked ? kBlankDamage : test::Damage(3, 4, 1, 2, 3);
    EXPECT_EQ(test::Slice(after, damage1, d.End(0, 1)), damageAfter);
    EXPECT_EQ(test::Slice(after, clientdata, d.End(2, 1)), c.clientdataAfter);
    test::ExpectOffsetsHold(after, d.Offsets());
  }
}

TEST(LimpiarDemoTest, DemoWithoutDamageIsLeftAlone) {
  PlacedDemo d;
  d.Block({test::Nop(), test::Time(2)});
  d.Block({test::PrintMsg("hello"), test::UpdateFrags(1, 3)});
  codec::MemoryStream in(d.Data());
  parser::RunState run;
  run.blockOffsets = d.Offsets();
  std::ostringstream out;
  CleanDemo(in, run, static_cast<int32_t>(run.blockOffsets.size()), parser::kModeBlankDamage, out);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(in.Bytes(), d.Data());
}

TEST(LimpiarDemoTest, CleaningTwiceEqualsCleaningOnce) {
  const PlacedDemo d = SampleDemo();
  for (const int cleantype : {parser::kModeBlankDamage, parser::kModeCleanAll, parser::kModeAnglesOnly}) {
    SCOPED_TRACE(cleantype);
    codec::MemoryStream in(d.Data());
    parser::RunState run;
    run.blockOffsets = d.Offsets();
    std::ostringstream first, second;
    CleanDemo(in, run, static_cast<int32_t>(run.blockOffsets.size()), cleantype, first);
    const Bytes once = in.Bytes();
    // The same stream and RunState are used again, so the second run reads the first run's output.
    CleanDemo(in, run, static_cast<int32_t>(run.blockOffsets.size()), cleantype, second);
    EXPECT_EQ(in.Bytes(), once);
    EXPECT_EQ(second.str(), "");  // blanked damage reads back as NOOPs
  }
}

TEST(LimpiarDemoTest, TablesWithoutBlocksWalkNothing) {
  const PlacedDemo d = SampleDemo();
  // Counts of 1, 0 or below all cover no block.
  for (const int32_t count : {1, 0, -5}) {
    SCOPED_TRACE(count);
    codec::MemoryStream in(d.Data());
    parser::RunState run;
    run.blockOffsets = {d.Offsets().front()};
    std::ostringstream out;
    CleanDemo(in, run, count, parser::kModeBlankDamage, out);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(in.Bytes(), d.Data());
  }
}

TEST(LimpiarDemoTest, CountBelowTheTableStopsEarly) {
  const PlacedDemo d = SampleDemo();
  codec::MemoryStream in(d.Data());
  parser::RunState run;
  run.blockOffsets = d.Offsets();
  std::ostringstream out;
  // A count includes the end entry, so 2 covers block 0 alone and block 3's damage stays.
  CleanDemo(in, run, 2, parser::kModeBlankDamage, out);  // block 0 only
  EXPECT_EQ(out.str(), PositionLine(d.At(0, 1)) + "\r");
  EXPECT_EQ(test::Slice(in.Bytes(), d.At(3, 0), d.End(3, 0)), test::Damage(0, 100, -8, 16, 0.5f));
}

TEST(LimpiarDemoTest, MessageCutByTheBlockEndIsNotWrittenAndTheWalkGoesOn) {
  PlacedDemo d;
  d.Block({test::Nop(), Bytes{msg::DAMAGE, 3, 4}});  // six bytes of it are missing
  d.Block({test::Damage(1, 2, 0, 0, 0)});
  const Bytes before = d.Data();
  codec::MemoryStream in(before);
  parser::RunState run;
  run.blockOffsets = d.Offsets();
  std::ostringstream out;
  CleanDemo(in, run, static_cast<int32_t>(run.blockOffsets.size()), parser::kModeBlankDamage, out);
  const int64_t cut = d.At(0, 1);
  // The position line of the cut message comes before the out-of-step line, whose offset is where
  // a whole nine-byte message would end.
  EXPECT_EQ(out.str(), PositionLine(cut) + "\r" + "Block 0 out of step at offset " + std::to_string(cut + 9) +
                           "; rest of block skipped.\n" + PositionLine(d.At(1, 0)) + "\r");
  // The cut message itself is left unwritten, while block 1's damage is still blanked.
  test::ExpectSameOutside(before, in.Bytes(), {{d.At(1, 0), d.End(1, 0)}});
  EXPECT_EQ(test::Slice(in.Bytes(), d.At(1, 0), d.End(1, 0)), kBlankDamage);
}

TEST(LimpiarDemoTest, StopsAtTheEndOfTheFile) {
  PlacedDemo d;
  d.Block({test::Damage(1, 2, 0, 0, 0)});
  const Bytes before = d.Data();
  codec::MemoryStream in(before);
  parser::RunState run;
  run.blockOffsets = d.Offsets();
  const int32_t end = run.blockOffsets.back();
  run.blockOffsets.insert(run.blockOffsets.end(), {end + 40, end + 80});  // blocks the file does not hold
  std::ostringstream out;
  CleanDemo(in, run, static_cast<int32_t>(run.blockOffsets.size()), parser::kModeBlankDamage, out);
  // The walk blanks block 0 and then stops at the end of the file without growing the stream.
  EXPECT_EQ(out.str(), PositionLine(d.At(0, 0)) + "\r");
  EXPECT_EQ(in.Bytes().size(), before.size());
}

}  // namespace
}  // namespace kel::switches
