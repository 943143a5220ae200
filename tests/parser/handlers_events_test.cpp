// Temporary entities and the event messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "parse_harness.h"

namespace kel::test {
namespace {

// Feeds hand-built event messages through the parse harness and checks how many bytes each one
// consumes, the text it prints in show mode and what it prints in silent modes. Single messages go
// through ParseOne. Sequences that share one parser::RunState go through ParseBlock and
// ParseFirst, so the kill and secret counters, the pause flag and the sound list carry from one
// message to the next. Coords and Beam build the bodies that TempEntity puts after its id and
// sub-type bytes. Every expected length is one id byte plus the fields, and each coordinate takes
// two bytes.
Bytes Coords(std::initializer_list<float> values) {
  Bytes b;
  for (const float v : values) PutCoord(b, v);
  return b;
}

// A beam body is a two-byte source entity followed by start and end points, fourteen bytes in all.
// With the id and sub-type bytes that gives the 16 the length check expects.
Bytes Beam(int source) {
  Bytes b;
  PutShort(b, source);
  const Bytes rest = Coords({1, 2, 3, 4, 5, 6});
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// Every temp-entity text starts with this header, followed by the sub-type number and a line end.
const char kTempHeader[] = "0x17 -> Entidad temporaria:\nTipo de Entidad: ";

// 12 (explosion 2) is an origin and two colour bytes, 13 a beam like 5, 6 and 9.
TEST(EventMessagesTest, EveryTempEntitySubTypeHasItsLength) {
  for (int type = 0; type <= 13; ++type) {
    SCOPED_TRACE(type);
    const bool beam = type == 5 || type == 6 || type == 9 || type == 13;
    const bool explosion2 = type == 12;
    Bytes body = beam ? Beam(-2) : Coords({1, 2, 3});
    if (explosion2) body.insert(body.end(), {208, 8});
    const Bytes m = TempEntity(type, body);
    const Parsed shown = ParseOne(m, parser::kShowAll, 0);
    // Worked lengths: a beam is 1+1+2+12 = 16, an origin alone is 1+1+6 = 8, and explosion 2 is
    // that origin plus two colour bytes, 8+2 = 10.
    EXPECT_EQ(shown.consumed, beam ? 16 : explosion2 ? 10 : 8);
    const std::string header = kTempHeader + std::to_string(type) + "\n";
    const std::string origin = header + "Origen:1.000000\n2.000000\n3.000000\n";
    EXPECT_EQ(shown.text, beam ? header +
                                     "Entidad causante: -2\nOrigen:1.000000\n2.000000\n3.000000\n"
                                     "EndPos:4.000000\n5.000000\n6.000000\n"
                          : explosion2 ? origin + "Colores: 208 8\n"
                                       : origin);
    // Without show mode the same number of bytes must be consumed while nothing is printed, so the
    // length does not depend on printing.
    const Parsed silent = ParseOne(m, parser::kNoSearch, 0);
    EXPECT_EQ(silent.consumed, shown.consumed);
    EXPECT_EQ(silent.text, "");
  }
}

TEST(EventMessagesTest, UnknownTempEntityStopsAfterItsSubType) {
  // 14, 15 and 255 lie past the last known sub-type. Each one stops after the id and sub-type
  // bytes and leaves the coordinates unread.
  for (const int type : {14, 15, 255}) {
    SCOPED_TRACE(type);
    const Bytes m = TempEntity(type, Coords({1, 2, 3}));
    const Parsed shown = ParseOne(m, parser::kShowAll, 0);
    EXPECT_EQ(shown.consumed, 2);
    EXPECT_EQ(shown.result, 0);
    EXPECT_EQ(shown.text, kTempHeader + std::to_string(type) + "\nTipo de entidad incorrecto\n\n");
    // The error line is printed even in a silent mode, only without the header.
    const Parsed silent = ParseOne(m, parser::kNoSearch, parser::kModeBlankDamage);
    EXPECT_EQ(silent.consumed, 2);
    EXPECT_EQ(silent.text, "Tipo de entidad incorrecto\n\n");
  }
}

struct MessageCase {
  const char* name;
  Bytes message;
  int64_t length;
  std::string shown;
};

// A zero-terminated string adds its characters plus one byte, so CenterPrint("Hi") is 1+2+1 = 4
// and Finale("Fin") is 1+3+1 = 5. The static sound is the id, three two-byte coordinates, then
// sound, volume and attenuation bytes, 10 in all. Its volume byte 255 is expected to print as 102
// and its attenuation byte 64 as 1.
const MessageCase kMessages[] = {
    {"pause off", SetPause(0), 2, "0x18 -> Setear pausa:\nPausa OFF\n"},
    {"pause on", SetPause(2), 2, "0x18 -> Setear pausa:\nPausa ON\n"},
    {"signon", SignonNum(3), 2, "0x19 -> Signonnum 3\n"},
    {"centerprint", CenterPrint("Hi"), 4, "0x1A -> Centerprint:\nHi\n"},
    {"centerprint empty", CenterPrint(""), 2, "0x1A -> Centerprint:\n\n"},
    {"killed", KilledMonster(), 1, "0x1B -> Killed Monster.\nTotal kills: 1\n"},
    {"secret", FoundSecret(), 1, "0x1C -> Secreto descubierto.\nSecrets found: 1\n"},
    {"static sound", SpawnStaticSound(1, 2, -3, 0, 255, 64), 10,
     "0x1D -> Sonido est"
     "\xA0"
     "tico:\n? en 1.000000 2.000000 -3.000000\nVolumen 102, attn 1\n"},
    {"intermission", Intermission(), 1, "0x1E -> Intermission screen.\n"},
    {"finale", Finale("Fin"), 5, "0x1F -> Final del episodio/juego.\nFin\n"},
    {"cdtrack", CdTrack(2, 3), 3, "0x20 -> Track CD: From 2 to 3\n"},
    {"sellscreen", SellScreen(), 1, "0x21 -> Pantalla de ayuda/venta.\n"},
};

TEST(EventMessagesTest, LengthAndTextInShowAndSilentModes) {
  for (const MessageCase& c : kMessages) {
    SCOPED_TRACE(c.name);
    const Parsed shown = ParseOne(c.message, parser::kShowAll, 0);
    EXPECT_EQ(shown.consumed, c.length);
    EXPECT_EQ(shown.text, c.shown);
    EXPECT_EQ(shown.result, 0);
    // In compression mode none of these messages prints, answers or rewrites a byte, whichever
    // entity mode number is passed.
    for (const int entityNumber : {0, parser::kModeCleanAll, parser::kModePlaceCamera}) {
      SCOPED_TRACE(entityNumber);
      const Parsed silent = ParseOne(c.message, parser::kModeCompress, entityNumber);
      EXPECT_EQ(silent.consumed, c.length);
      EXPECT_EQ(silent.text, "");
      EXPECT_EQ(silent.result, 0);
      EXPECT_EQ(silent.after, silent.before);
    }
  }
}

TEST(EventMessagesTest, CountersGoOnFromTheLastStatistic) {
  parser::RunState run;
  ParseBlock(run,
             {UpdateStat(14, 10), KilledMonster(), KilledMonster(), KilledMonster(), UpdateStat(13, 4), FoundSecret()},
             parser::kNoSearch, 0);
  // The kill counter starts from statistic 14 (10) and each Killed Monster adds one, so 10+3 = 13.
  // Secrets start from statistic 13 (4) and reach 5.
  EXPECT_EQ(run.killedMonsters, 13);
  EXPECT_EQ(run.foundSecrets, 5);
  // Show mode reports the counter after adding to it: 13+1 = 14.
  const Parsed p = ParseFirst(run, {KilledMonster()}, parser::kShowAll, 0);
  EXPECT_EQ(p.text, "0x1B -> Killed Monster.\nTotal kills: 14\n");

  // A statistic at the top of the range wraps rather than overflows.
  ParseBlock(run, {UpdateStat(14, std::numeric_limits<int32_t>::max()), KilledMonster()}, parser::kNoSearch, 0);
  EXPECT_EQ(run.killedMonsters, std::numeric_limits<int32_t>::min());
}

TEST(EventMessagesTest, PauseStateIsKept) {
  parser::RunState run;
  // The pause byte is stored as a signed char, so 200 reads back as 200-256 = -56.
  ParseFirst(run, {SetPause(200)}, parser::kNoSearch, 0);
  EXPECT_EQ(run.paused, -56);
  ParseFirst(run, {SetPause(0)}, parser::kNoSearch, 0);
  EXPECT_EQ(run.paused, 0);
}

struct SoundNameCase {
  int sound;
  int volume, attenuation;
  const char* line;
};

// The expected volume is two fifths of the byte, truncated (255 gives 102, 5 gives 2, 1 gives 0).
// The expected attenuation is the byte over 64 (63 gives 0, 255 gives 3).
const SoundNameCase kSoundNames[] = {
    {1, 5, 63, "a.wav en 0.000000 0.000000 0.000000\nVolumen 2, attn 0\n"},
    {2, 1, 255, "b.wav en 0.000000 0.000000 0.000000\nVolumen 0, attn 3\n"},
    {0, 10, 128, "? en 0.000000 0.000000 0.000000\nVolumen 4, attn 2\n"},
    {3, 0, 0, "? en 0.000000 0.000000 0.000000\nVolumen 0, attn 0\n"},  // the terminator
    {4, 0, 0, "? en 0.000000 0.000000 0.000000\nVolumen 0, attn 0\n"},  // an older, longer list
};

TEST(EventMessagesTest, StaticSoundNamesComeFromTheSoundList) {
  parser::RunState run;
  // The first list fills four sound slots. The second one overwrites slots 1 and 2 and ends at
  // slot 3, so slot 4 keeps its old name yet must still print as an unknown sound.
  ParseFirst(run, {ServerInfo(15, 1, 0, "", {"maps/x.bsp"}, {"old1", "old2", "old3", "old4"})}, parser::kNoSearch, 0);
  ParseFirst(run, {ServerInfo(15, 1, 0, "", {"maps/x.bsp"}, {"a.wav", "b.wav"})}, parser::kNoSearch, 0);
  for (const SoundNameCase& c : kSoundNames) {
    SCOPED_TRACE(c.sound);
    const Parsed p =
        ParseFirst(run, {SpawnStaticSound(0, 0, 0, c.sound, c.volume, c.attenuation)}, parser::kShowAll, 0);
    EXPECT_EQ(p.text, std::string("0x1D -> Sonido est"
                                  "\xA0"
                                  "tico:\n") +
                          c.line);
  }
}

TEST(EventMessagesTest, LongTextsKeep1023Characters) {
  const std::string text(2000, 'x');
  // All 2000 characters plus the id and zero bytes are consumed (2002), but only the first 1023
  // are kept for printing.
  const Parsed p = ParseOne(CenterPrint(text), parser::kShowAll, 0);
  EXPECT_EQ(p.consumed, 2002);
  EXPECT_EQ(p.text, "0x1A -> Centerprint:\n" + std::string(1023, 'x') + "\n");
}

TEST(EventMessagesTest, TextWithoutZeroByteEndsAtTheBlockEnd) {
  parser::RunState run;
  // The block ends after 'c' with no zero byte. The following block holds a NOOP so reading can go
  // on past the end.
  const Parsed p = ParseFirst(run, {Bytes{0x1F, 'a', 'b', 'c'}}, parser::kShowAll, 0, {Nop()});
  EXPECT_EQ(p.text, "0x1F -> Final del episodio/juego.\nabc\n");
  EXPECT_EQ(p.consumed, 5);  // the missing zero byte counts as read
}

}  // namespace
}  // namespace kel::test
