// Sound stop, colours, particles, damage and spawn messages.
#include <gtest/gtest.h>

#include <string>

#include "parse_harness.h"

namespace kel::test {
namespace {

// Checks the sound-stop, colour, particle, damage and spawn messages: the bytes each one consumes,
// its show-mode text, and the text that must appear in every other mode. Table cases go through
// ParseOne. The stateful tests keep a parser::RunState across ParseFirst and ParseBlock calls to
// look at the static entity table, the entity baselines, and the damage blanking that rewrites
// message bytes in place. Blanked damage is read again to show the block still parses in step.
struct MessageCase {
  const char* name;
  Bytes message;
  int64_t length;
  std::string shown;
  std::string always;
};

// Colours are the id, the player and one byte, split into high nibble 4 and low nibble 13 from
// 0x4D. A particle is the id, three coordinates, three velocity bytes, a colour and a count (12);
// velocity is the signed byte over 16, so 0xF0 gives -1 and 0x7F gives 7.9375. Damage is the id,
// two bytes and three coordinates (9). A static entity is the id, four bytes, then a coordinate
// and an angle byte per axis (14), and its model byte 200 reads signed as -56. A baseline adds a
// two-byte entity number (16) and shows skin 250 as -6.
const MessageCase kMessages[] = {
    {"stopsound", StopSound(-300), 3, "0x10 -> Detener sonido:\n-300\n", ""},
    {"colors", UpdateColors(2, 0x4D), 3,
     "0x11 -> Actualizaci"
     "\xA2"
     "n de colores: Jugador 2, remera 4, pantal"
     "\xA2"
     "n 13\n",
     ""},
    {"particle", Particle(1, 2, -3.5f, 0xF0, 0x10, 0x7F, 73, 20), 12,
     "0x12 -> Part"
     "\xA1"
     "cula:coords: 1.000000\n2.000000\n-3.500000\nVeloc: -1.000000\n1.000000\n7.937500\n"
     "Color:73 Cantidad:20\n",
     ""},
    {"damage", Damage(3, 200, 1, 2, 3), 9,
     "0x13 -> Da"
     "\xA4"
     "o:\nArmadura perdida:3\nVida perdida:200\nOrigen: 1.000000\n2.000000\n3.000000\n",
     ""},
    {"spawnstatic", SpawnStatic(200, 1, 2, 3, 10.5f, 64, -8, 128, 0.125f, 0), 14,
     "0x14 -> Entidad est"
     "\xA0"
     "tica:\nModlindex -56, frame 1, colormap 2, skin 3\n"
     "Origen 10.500000\n-8.000000\n0.125000\nAngulos 90.000000\n180.000000\n0.000000\n",
     ""},
    {"spawnbinary", SpawnBinary(), 1, "\n0x15 -> Spawn Binary:MENSAJE OBSOLETO\n",
     "\n0x15 -> Spawn Binary:MENSAJE OBSOLETO\n"},
    {"baseline 449", SpawnBaseline(449, 1, 2, 3, 250, 1, 64, 2, 128, 3, 192), 16,
     "\n0x16 -> Spawn Baseline:\nEntidad 449, mdlindex 1, frame 2, colormap 3, skin -6,\n"
     "Origen: 1.000000 2.000000 3.000000\nAngulo: 90.000000 180.000000 270.000000\n",
     ""},
    {"baseline 450", SpawnBaseline(450, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 16,
     "CL_EntityNum: 450 es invalid number\n0x16 -> Spawn Baseline:\nEntidad 450, mdlindex 0, frame 0, colormap 0, "
     "skin 0,\nOrigen: 0.000000 0.000000 0.000000\nAngulo: 0.000000 0.000000 0.000000\n",
     "CL_EntityNum: 450 es invalid number"},
    {"baseline negative", SpawnBaseline(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 16,
     "\n0x16 -> Spawn Baseline:\nEntidad -1, mdlindex 0, frame 0, colormap 0, skin 0,\n"
     "Origen: 0.000000 0.000000 0.000000\nAngulo: 0.000000 0.000000 0.000000\n",
     ""},
};

TEST(SpawnMessagesTest, LengthAndTextInShowAndSilentModes) {
  for (const MessageCase& c : kMessages) {
    SCOPED_TRACE(c.name);
    const Parsed shown = ParseOne(c.message, parser::kShowAll, 0);
    EXPECT_EQ(shown.consumed, c.length);
    EXPECT_EQ(shown.text, c.shown);
    EXPECT_EQ(shown.result, 0);
    EXPECT_EQ(shown.after, shown.before);
    // Outside show mode only the spawn binary and the baseline for entity 450 print anything;
    // entities 449 and -1 raise no warning.
    for (const int entityNumber : {0, parser::kModeCleanClientData, parser::kModePlaceCamera, 7}) {
      SCOPED_TRACE(entityNumber);
      const Parsed silent = ParseOne(c.message, parser::kNoSearch, entityNumber);
      EXPECT_EQ(silent.consumed, c.length);
      EXPECT_EQ(silent.text, c.always);
      EXPECT_EQ(silent.after, silent.before);
    }
  }
}

TEST(SpawnMessagesTest, BaselineKeepsNoState) {
  parser::RunState run;
  ParseFirst(run, {SpawnBaseline(5, 1, 2, 3, 4, 8, 64, 8, 64, 8, 64)}, parser::kNoSearch, 5);
  // A baseline for entity 5 leaves that entity's model and origin at zero and adds no static
  // entity.
  EXPECT_EQ(run.ent[5].modelIndex, 0);
  EXPECT_EQ(run.ent[5].origin[0], 0.0f);
  EXPECT_TRUE(run.statics.empty());
}

TEST(SpawnMessagesTest, ColorsAnswerTrueInCompressionMode) {
  const Parsed p = ParseOne(UpdateColors(2, 0x4D), parser::kModeCompress, 3);
  // Compression mode answers true for colour updates and prints nothing.
  EXPECT_EQ(p.result, true);
  EXPECT_EQ(p.text, "");
  EXPECT_EQ(p.consumed, 3);
}

TEST(SpawnMessagesTest, DamageIsBlankedInThreeRemovalModes) {
  for (const int mode : {parser::kModeBlankDamage, parser::kModeCleanAll, parser::kModeAnglesOnly}) {
    SCOPED_TRACE(mode);
    parser::RunState run;
    const Bytes damage = Damage(3, 4, 1, 2, 3);
    // With search set to msg::DAMAGE, each of these modes overwrites all nine damage bytes with
    // 0x01, answers 1 and prints a fixed position line ending in a carriage return.
    const Parsed p = ParseFirst(run, {damage, Time(1.0f)}, msg::DAMAGE, mode);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.text,
              "Posici"
              "\xA2"
              "n 20.\n\r");
    EXPECT_EQ(p.consumed, 9);
    Bytes want = p.before;
    for (int k = 0; k < 9; ++k) want[static_cast<size_t>(kFirstMessage + k)] = 0x01;
    EXPECT_EQ(p.after, want);

    // Read again, the blanked bytes are nine NOOPs and the rest is intact.
    parser::RunState again;
    const Walked w = ParseBlock(again, {Bytes(9, 0x01), Time(1.0f)}, parser::kShowAll, 0);
    // Nine NOOPs plus the time message give ten results, so the blanked bytes keep the walk
    // aligned.
    EXPECT_EQ(w.results.size(), 10u);
    EXPECT_TRUE(w.inStep);
  }
}

TEST(SpawnMessagesTest, DamageIsReadUnderTheOtherModes) {
  for (const int mode : {0, parser::kModeCleanClientData, parser::kModePlaceCamera}) {
    SCOPED_TRACE(mode);
    parser::RunState run;
    // Under these modes damage is only read: there is no answer, no text and no change to the
    // bytes.
    const Parsed p = ParseFirst(run, {Damage(3, 4, 1, 2, 3)}, parser::kNoSearch, mode);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.consumed, 9);
    EXPECT_EQ(p.text, "");
    EXPECT_EQ(p.after, p.before);
  }
}

TEST(SpawnMessagesTest, DamageAtTheBlockEndLeavesTheWalkThere) {
  parser::RunState run;
  const Walked w = ParseBlock(run, {Nop(), Damage(1, 1, 0, 0, 0)}, msg::DAMAGE, parser::kModeBlankDamage, {Nop()});
  EXPECT_TRUE(w.inStep);
  // The damage message ends exactly at the block end. The last recorded position is the first
  // message plus the NOOP and the nine damage bytes.
  EXPECT_EQ(w.positions.back(), kFirstMessage + 10);
}

TEST(SpawnMessagesTest, DamageCutByTheBlockEndIsNotBlanked) {
  parser::RunState run;
  const Bytes damage = Damage(3, 4, 1, 2, 3);
  const Parsed p =
      ParseFirst(run, {Bytes(damage.begin(), damage.begin() + 5)}, msg::DAMAGE, parser::kModeBlankDamage, {Nop()});
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.text,
            "Posici"
            "\xA2"
            "n 20.\n\r");
  EXPECT_EQ(p.consumed, 9);
  EXPECT_EQ(p.after, p.before);
}

TEST(SpawnMessagesTest, StaticEntitiesPastTheTableAreReadAndDropped) {
  parser::RunState run;
  // 128 static entities fill the table, each with its loop number as its model index.
  for (int k = 0; k < 128; ++k) ParseFirst(run, {SpawnStatic(k, 0, 0, 0, 0, 0, 0, 0, 0, 0)}, parser::kNoSearch, 0);
  ASSERT_EQ(run.statics.size(), 128u);
  EXPECT_EQ(run.statics[127].modelIndex, 127);
  for (const int search : {parser::kShowAll, parser::kNoSearch}) {
    SCOPED_TRACE(search);
    // The 129th entity is read to its full 14 bytes but answers false. It prints the warning even
    // in silent mode and is not stored.
    const Parsed p = ParseFirst(run, {SpawnStatic(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), Nop()}, search, 0);
    EXPECT_EQ(p.result, false);
    EXPECT_EQ(p.text, "Too many static entities\n");
    EXPECT_EQ(p.consumed, 14);
    EXPECT_EQ(run.statics.size(), 128u);
  }
}

TEST(SpawnMessagesTest, StaticEntityKeepsItsFields) {
  parser::RunState run;
  // Angle bytes 64, 128 and 192 map to 90, 180 and 270 degrees at 360/256 each. The model byte 200
  // is stored signed, and effects and isNew stay zero.
  ParseFirst(run, {SpawnStatic(200, 1, 2, 3, 10.5f, 64, -8, 128, 0.125f, 192)}, parser::kNoSearch, 0);
  ASSERT_EQ(run.statics.size(), 1u);
  const parser::EntityState& e = run.statics[0];
  EXPECT_EQ(e.modelIndex, -56);
  EXPECT_EQ(e.skin, 3);
  EXPECT_EQ(e.origin, (camera::Vec3{10.5f, -8.0f, 0.125f}));
  EXPECT_EQ(e.angles, (camera::Vec3{90.0f, 180.0f, 270.0f}));
  EXPECT_EQ(e.effects, 0);
  EXPECT_EQ(e.isNew, 0);
}

}  // namespace
}  // namespace kel::test
