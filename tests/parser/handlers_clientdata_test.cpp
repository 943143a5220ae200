// The client data message: lengths, show mode, state and the three rewrites.
#include <gtest/gtest.h>

#include <string>

#include "parse_harness.h"

namespace kel::test {
namespace {

// Counts the optional bytes of a mask: bits 0x0001 to 0x0080 before the items
// long, 0x1000 to 0x4000 after it.
int OptionalCount(int mask) { return __builtin_popcount(static_cast<unsigned>(mask & 0x00FF)); }
// Counts the weapon bytes, one for each bit of 0x7000. With OptionalCount, mask 0x7FFF gives 8 + 3
// bytes, while bits 0x0100 to 0x0F00 and 0x8000 add none.
int WeaponCount(int mask) { return __builtin_popcount(static_cast<unsigned>(mask & 0x7000)); }

// Gives n bytes counting up from first, so Filled(3, 9) is {9, 10, 11}; values past 255 wrap
// through the cast.
Bytes Filled(int n, int first) {
  Bytes b;
  for (int k = 0; k < n; ++k) b.push_back(static_cast<uint8_t>(first + k));
  return b;
}

// A mask-0 message is 15 bytes: code, mask short, items long, health short and six tail bytes.
// Each single bit adds one byte when it lies in 0x70FF and none otherwise, and the parser must
// consume exactly that length with no text and result 0.
TEST(ClientDataTest, EachMaskBitAddsItsByteOrNothing) {
  for (int bit = 0; bit < 16; ++bit) {
    const int mask = 1 << bit;
    SCOPED_TRACE(mask);
    const Bytes m =
        ClientData(mask, Filled(OptionalCount(mask), 9), 0, Filled(WeaponCount(mask), 3), 100, 1, 2, 3, 4, 5, 6);
    const bool carriesByte = (mask & 0x70FF) != 0;
    ASSERT_EQ(m.size(), carriesByte ? 16u : 15u);
    const Parsed p = ParseOne(m, parser::kNoSearch, 0);
    EXPECT_EQ(p.consumed, static_cast<int64_t>(m.size()));
    EXPECT_EQ(p.text, "");
    EXPECT_EQ(p.result, 0);
  }
  // All 15 low bits add 8 optional and 3 weapon bytes to the 15, so 26.
  const Bytes full = ClientData(0x7FFF, Filled(8, 1), 0, Filled(3, 1), 1, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(full.size(), 26u);
  EXPECT_EQ(ParseOne(full, parser::kNoSearch, 0).consumed, 26);
}

// Absent optional fields print their defaults: 22 for the view height and 0 for the rest. The
// items, the health and the last tail byte (the current weapon) go into the run state.
TEST(ClientDataTest, ShowsMaskZeroWithDefaults) {
  parser::RunState run;
  const Parsed p = ParseFirst(run, {ClientData(0, {}, 0x4001, {}, 100, 25, 25, 0, 0, 0, 1)}, parser::kShowAll, 0);
  EXPECT_EQ(p.consumed, 15);
  EXPECT_EQ(p.text,
            "0x0F -> Datos de cliente:\nBitMask = 0\nviewoffset_z:22.000000\npunchangle_x:0.000000\n"
            "Ang[0]:0.000000\nAng[1]:0.000000\nAng[2]:0.000000\nVel[0]:0.000000\nVel[1]:0.000000\n"
            "Vel[2]:0.000000\nBit11 = 0\nBit12 = 0\nWeapon Frame = 0\nArmor Value = 0\nWeapon Model = 0\n"
            "Health = 100\nArmas y municiones:\nCurr 25| Sh 25| N 0| R 0| C 0\nCurrent Weapon: 1\n");
  EXPECT_EQ(run.items, 0x4001);
  EXPECT_EQ(run.health, 100);
  EXPECT_EQ(run.weapon, 1);
}

// Mask 0xFFFF is read signed and printed as -1, and health -5 stays negative. The fifth tail byte,
// 15, lands in cells.
TEST(ClientDataTest, ShowsEveryFieldAndANegativeMask) {
  parser::RunState run;
  run.weaponFrame = run.armor = run.weaponModel = 9;
  const Bytes m = ClientData(0xFFFF, {30, 2, 10, 20, 30, 200, 100, 50}, 7, {3, 150, 7}, -5, 11, 12, 13, 14, 15, 16);
  const Parsed p = ParseFirst(run, {m}, parser::kShowAll, 0);
  EXPECT_EQ(p.consumed, 26);
  EXPECT_EQ(p.text,
            "0x0F -> Datos de cliente:\nBitMask = -1\nviewoffset_z:30.000000\npunchangle_x:2.000000\n"
            "Ang[0]:10.000000\nAng[1]:20.000000\nAng[2]:30.000000\nVel[0]:200.000000\nVel[1]:100.000000\n"
            "Vel[2]:50.000000\nBit11 = 1\nBit12 = 1\nWeapon Frame = 3\nArmor Value = 150\nWeapon Model = 7\n"
            "Health = -5\nArmas y municiones:\nCurr 11| Sh 12| N 13| R 14| C 15\nCurrent Weapon: 16\n");
  EXPECT_EQ(run.cells, 15);

  // Absent weapon fields set their statistics to 0.
  ParseFirst(run, {ClientData(0, {}, 0, {}, 1, 0, 0, 0, 0, 0, 0)}, parser::kNoSearch, 0);
  EXPECT_EQ(run.weaponFrame, 0);
  EXPECT_EQ(run.armor, 0);
  EXPECT_EQ(run.weaponModel, 0);
}

// One rewrite: the mode and the message fields going in, and the fields expected after it.
// tailCleaned says whether the tail 20, 21, 22, 23, 24, 2 becomes ammunition 0 and weapon 1 or is
// kept.
struct RewriteCase {
  const char* name;
  int mode;
  int mask;
  Bytes optional, weapon;
  int32_t items;
  int health;
  Bytes wantOptional, wantWeapon;
  int32_t wantItems;
  int wantHealth;
  bool tailCleaned;  // ammunition 0 and weapon 1
};

// Under the clean modes the view height becomes 22, the punch byte is kept, items become 0x1101
// and health 1. Clean-all also zeroes angles and velocity and turns weapon frame and armor into 1,
// keeping the model. Angles-only rewrites the eight optional bytes the same way but keeps the
// weapon and tail bytes. It clears item bits 0x00780000, so 0x00780001 becomes 1 and 0x00400003
// becomes 3. It raises a health of 0 or below to 1 and leaves 50 as it is.
const RewriteCase kRewrites[] = {
    {"view height", parser::kModeCleanClientData, 0x0401, {30}, {}, 0x7F, 100, {22}, {}, 0x1101, 1, true},
    {"punch kept", parser::kModeCleanClientData, 0x0002, {0xF3}, {}, 0, 100, {0xF3}, {}, 0x1101, 1, true},
    {"angles and velocity",
     parser::kModeCleanAll,
     0x00FF,
     {30, 4, 5, 6, 7, 8, 9, 10},
     {},
     0,
     100,
     {22, 4, 0, 0, 0, 0, 0, 0},
     {},
     0x1101,
     1,
     true},
    {"weapon bytes", parser::kModeCleanAll, 0x7000, {}, {5, 150, 42}, 0, 100, {}, {1, 1, 42}, 0x1101, 1, true},
    {"angles only, items", parser::kModeAnglesOnly, 0x0000, {}, {}, 0x00780001, 50, {}, {}, 1, 50, false},
    {"angles only, bytes",
     parser::kModeAnglesOnly,
     0x70FF,
     {30, 4, 5, 6, 7, 8, 9, 10},
     {5, 150, 42},
     0x00400003,
     50,
     {22, 4, 0, 0, 0, 0, 0, 0},
     {5, 150, 42},
     3,
     50,
     false},
    {"angles only, health 0", parser::kModeAnglesOnly, 0x0000, {}, {}, 0, 0, {}, {}, 0, 1, false},
    {"angles only, health -3", parser::kModeAnglesOnly, 0x0000, {}, {}, 0, -3, {}, {}, 0, 1, false},
};

// Result 1 marks a rewrite. The length and every byte outside the message stay as they were, and
// the message must equal one built from the expected fields.
TEST(ClientDataTest, RewritesKeepTheLengthAndNeutraliseTheFields) {
  for (const RewriteCase& c : kRewrites) {
    SCOPED_TRACE(c.name);
    const Bytes m = ClientData(c.mask, c.optional, c.items, c.weapon, c.health, 20, 21, 22, 23, 24, 2);
    parser::RunState fresh;
    const Parsed at = ParseFirst(fresh, {m, Nop()}, parser::kNoSearch, c.mode);
    EXPECT_EQ(at.result, 1);
    EXPECT_EQ(at.text, "");
    EXPECT_EQ(at.consumed, static_cast<int64_t>(m.size()));
    const Bytes tail = c.tailCleaned ? Bytes{0, 0, 0, 0, 0, 1} : Bytes{20, 21, 22, 23, 24, 2};
    const Bytes want = ClientData(c.mask, c.wantOptional, c.wantItems, c.wantWeapon, c.wantHealth, tail[0], tail[1],
                                  tail[2], tail[3], tail[4], tail[5]);
    EXPECT_EQ(Slice(at.after, kFirstMessage, kFirstMessage + static_cast<int64_t>(m.size())), want);
    // Everything outside the message is as it was.
    const int64_t end = kFirstMessage + static_cast<int64_t>(m.size());
    EXPECT_EQ(Slice(at.after, 0, kFirstMessage), Slice(at.before, 0, kFirstMessage));
    EXPECT_EQ(Slice(at.after, end, static_cast<int64_t>(at.after.size())),
              Slice(at.before, end, static_cast<int64_t>(at.before.size())));
    // The run state takes the rewritten items but the decoded health and first tail byte, so
    // health stays 100 or 50 while items read 0x1101 or the cleared value.
    EXPECT_EQ(fresh.items, c.wantItems);
    EXPECT_EQ(fresh.health, c.health);  // the statistics keep what was decoded
    EXPECT_EQ(fresh.ammo, 20);
  }
}

// Modes outside the rewriting ones, here 0, blank damage, place camera and 440, return 0 and leave
// the view height byte at 30.
TEST(ClientDataTest, OnlyTheCleaningModesRewrite) {
  const Bytes m = ClientData(0x0001, {30}, 5, {}, 100, 1, 1, 1, 1, 1, 1);
  for (const int mode : {0, parser::kModeBlankDamage, parser::kModePlaceCamera, 440}) {
    SCOPED_TRACE(mode);
    parser::RunState run;
    const Parsed p = ParseFirst(run, {m}, parser::kNoSearch, mode);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.text, "");
    EXPECT_EQ(p.after, p.before);
  }
}

// A search for the client data code under a cleaning mode prints only a position line and still
// answers 1.
TEST(ClientDataTest, CleaningSearchForClientDataPrintsThePosition) {
  parser::RunState run;
  const Parsed p =
      ParseFirst(run, {ClientData(0, {}, 0, {}, 1, 0, 0, 0, 0, 0, 0)}, msg::CLIENTDATA, parser::kModeCleanClientData);
  EXPECT_EQ(p.text,
            "Posici"
            "\xA2"
            "n 20.\n");
  EXPECT_EQ(p.result, 1);
}

// A rewrite mode silences show mode's text, but the rewrite is still reported with 1.
TEST(ClientDataTest, ShowModeWithARewriteShowsNothing) {
  parser::RunState run;
  const Parsed p =
      ParseFirst(run, {ClientData(0, {}, 0, {}, 1, 0, 0, 0, 0, 0, 0)}, parser::kShowAll, parser::kModeCleanAll);
  EXPECT_EQ(p.text, "");
  EXPECT_EQ(p.result, 1);
}

// Cut after the health short, 10 of 16 bytes remain. The clean modes would write into the six tail
// bytes beyond the block, so nothing at all is written. The result is still 1 and consumed still
// counts the full 16.
TEST(ClientDataTest, RewriteCutByTheBlockEndIsNotWritten) {
  const Bytes m = ClientData(0x0001, {30}, 0x00780001, {}, 50, 1, 2, 3, 4, 5, 6);
  const Bytes cut(m.begin(), m.end() - 6);  // ends after the health short
  for (const int mode : {parser::kModeCleanClientData, parser::kModeCleanAll}) {
    SCOPED_TRACE(mode);
    parser::RunState run;
    const Parsed p = ParseFirst(run, {cut}, parser::kNoSearch, mode, {Nop()});
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.consumed, static_cast<int64_t>(m.size()));
    EXPECT_EQ(p.after, p.before);
  }
  // kModeAnglesOnly with a positive health writes nothing past the items long,
  // so that edit lies inside the block and is made.
  parser::RunState run;
  // Offset 3 holds the view height byte, 30 becoming 22, and the items 0x00780001 become 1.
  const Parsed p = ParseFirst(run, {cut}, parser::kNoSearch, parser::kModeAnglesOnly, {Nop()});
  EXPECT_EQ(p.result, 1);
  Bytes want = p.before;
  want[kFirstMessage + 3] = 22;
  want[kFirstMessage + 6] = 0x00;  // bits 19 to 22 of the items long lie in this byte
  EXPECT_EQ(p.after, want);

  // With a health of 0 the health short is part of the edit; cut inside it,
  // nothing is written.
  const Bytes dead = ClientData(0, {}, 0x00080000, {}, 0, 1, 2, 3, 4, 5, 6);
  parser::RunState other;
  const Parsed q =
      ParseFirst(other, {Bytes(dead.begin(), dead.end() - 7)}, parser::kNoSearch, parser::kModeAnglesOnly, {Nop()});
  // Dropping 7 of 15 bytes leaves one byte of the health short. Even the items byte, where bit 19
  // would be cleared, stays as it was.
  EXPECT_EQ(q.after, q.before);
}

}  // namespace
}  // namespace kel::test
