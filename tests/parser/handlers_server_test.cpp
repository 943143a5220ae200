// Connection, status and server messages: lengths, texts, state and rewrites.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "parse_harness.h"

namespace kel::test {
namespace {

// Checks the connection, status and server messages: the bytes each one consumes, its show-mode
// text, and the text that must appear in every other mode. It then checks the state each message
// leaves in parser::RunState and the bytes it rewrites. Table cases go through ParseOne under
// every pairing of search and entity modes. The stateful tests reuse one RunState across
// ParseFirst calls, so the precache lists, the map name and the region list carry over. SetView
// rewriting, compression-mode answers, precache overflow, messages cut by a block end and the
// camera-mode region lookup each have their own test.
struct MessageCase {
  const char* name;
  Bytes message;
  int64_t length;
  std::string shown;   // show mode
  std::string always;  // any other mode
};

// Worked lengths: a stat is the id, the index and a four-byte value (6). A stat with an unknown or
// invalid index stops after the index (2). A version is the id plus a four-byte long (5). A sound
// is the id, the mask, a two-byte entity field, a sound byte and three two-byte coordinates (11),
// plus one byte for each of mask bits 1 and 2. Print and stufftext add their characters plus a
// zero byte, so 1+7+1 = 9 and 1+6+1 = 8.
const MessageCase kMessages[] = {
    {"bad",
     {0x00},
     1,
     "\n0x00 -> Cuidado! Se encontr"
     "\xA2"
     " un mensaje MALO\n",
     ""},
    {"noop", Nop(), 1,
     "0x01 -> No hay operaci"
     "\xA2"
     "n.\n",
     ""},
    {"disconnect", Disconnect(), 1, "0x02 -> Disconnect.\n", ""},
    {"stat health", UpdateStat(0, 100), 6, "0x03 -> Update stats:Health: 100\n", ""},
    {"stat negative", UpdateStat(14, -7), 6, "0x03 -> Update stats:Killed Monsters: -7\n", ""},
    {"stat index 1", UpdateStat(1, std::nullopt), 2, "0x03 -> Update stats:Cuidado, index 1 !! (desconocido)\n",
     "Cuidado, index 1 !! (desconocido)\n"},
    {"stat index 15", UpdateStat(15, std::nullopt), 2, "0x03 -> Update stats:Cuidado, index desconocido!->15\n",
     "Cuidado, index desconocido!->15\n"},
    {"stat index 31", UpdateStat(31, std::nullopt), 2, "0x03 -> Update stats:Cuidado, index desconocido!->31\n",
     "Cuidado, index desconocido!->31\n"},
    {"stat index 32", UpdateStat(32, std::nullopt), 2,
     "0x03 -> Update stats:Cuidado, index inv"
     "\xA0"
     "lido!->32\n",
     "Cuidado, index inv"
     "\xA0"
     "lido!->32\n"},
    {"stat index 255", UpdateStat(255, std::nullopt), 2,
     "0x03 -> Update stats:Cuidado, index inv"
     "\xA0"
     "lido!->255\n",
     "Cuidado, index inv"
     "\xA0"
     "lido!->255\n"},
    {"version 15", Version(15), 5,
     "\n0x04 -> Versi"
     "\xA2"
     "n:",
     ""},
    {"version 16", Version(16), 5,
     "\n0x04 -> Versi"
     "\xA2"
     "n:Cuidado! la versi"
     "\xA2"
     "n del serverprotocol es 16 en vez de 15\n",
     "Cuidado! la versi"
     "\xA2"
     "n del serverprotocol es 16 en vez de 15\n"},
    {"setview", SetView(7), 3, "0x05 -> Set view: entidad 7\n", ""},
    {"setview negative", SetView(-2), 3, "0x05 -> Set view: entidad -2\n", ""},
    {"sound mask 0", Sound(0, 0, 0, 3, 12, 5, 1.5f, -2.0f, 8.0f), 11,
     "0x06 -> Sonido: 0 es el bitmask\nvolumen=1.000000, atenuaci"
     "\xA2"
     "n=1.000000, canal=3, entidad=12, "
     "sonido=5\nOrigen en\n1.500000\n-2.000000\n8.000000\n",
     ""},
    {"sound volume", Sound(1, 80, 0, 0, 1, 2, 0, 0, 0), 12,
     "0x06 -> Sonido: 1 es el bitmask\nvolumen=0.313726, atenuaci"
     "\xA2"
     "n=1.000000, canal=0, entidad=1, "
     "sonido=2\nOrigen en\n0.000000\n0.000000\n0.000000\n",
     ""},
    {"sound attenuation", Sound(2, 0, 32, 7, 8191, 255, 0, 0, -0.125f), 12,
     "0x06 -> Sonido: 2 es el bitmask\nvolumen=1.000000, atenuaci"
     "\xA2"
     "n=0.500000, canal=7, entidad=8191, "
     "sonido=255\nOrigen en\n0.000000\n0.000000\n-0.125000\n",
     ""},
    {"sound both", Sound(3, 255, 255, 1, 440, 9, 4095.875f, -4096.0f, 0), 13,
     "0x06 -> Sonido: 3 es el bitmask\nvolumen=1.000000, atenuaci"
     "\xA2"
     "n=3.984375, canal=1, entidad=440, "
     "sonido=9\nOrigen en\n4095.875000\n-4096.000000\n0.000000\n",
     ""},
    {"sound other bits", Sound(0xFC, 0, 0, 0, 0, 0, 0, 0, 0), 11,
     "0x06 -> Sonido: 252 es el bitmask\nvolumen=1.000000, atenuaci"
     "\xA2"
     "n=1.000000, canal=0, entidad=0, "
     "sonido=0\nOrigen en\n0.000000\n0.000000\n0.000000\n",
     ""},
    {"time", Time(1.5f), 5, "\n0x07 -> Tiempo: 1.500000 segundos\n", ""},
    {"print", PrintMsg("hola %d"), 9, "0x08 -> Print:\nhola %d\n", ""},
    {"print empty", PrintMsg(""), 2, "0x08 -> Print:\n\n", ""},
    {"stufftext", StuffText("echo x"), 8, "0x09 -> Consola:\n'echo x'\n", ""},
    {"setangle", SetAngle(64, 128, 255), 4, "0x0A -> SetAngle:, x:90.000000, y:180.000000, z:358.593750\n", ""},
    {"serverinfo", ServerInfo(15, 8, 1, "Arena", {"maps/arena.bsp", "progs/a.mdl"}, {"s1.wav"}), 49,
     "0x0B -> Informaci"
     "\xA2"
     "n del server:\nVersi"
     "\xA2"
     "n 15,maxclients 8,multiplay 1.\nMapa: Arena\n"
     "maps/arena.bsp\nprogs/a.mdl\n\ns1.wav\n\n",
     ""},
    {"lightstyle", LightStyle(3, "abc"), 6,
     "0x0C -> Definici"
     "\xA2"
     "n de lightstyle:Lightstyle:3, valor:'abc'\n",
     ""},
    {"updatename", UpdateName(2, "Ana"), 6,
     "0x0D -> Actualizaci"
     "\xA2"
     "n de nombre: Cliente:2, nombre:'Ana'\n",
     ""},
    {"updatefrags", UpdateFrags(1, -3), 4,
     "0x0E -> Actualizaci"
     "\xA2"
     "n de frags: Cliente:1, frags:-3\n",
     ""},
};

// Volume byte 80 prints as 80/255 = 0.313726 and attenuation byte 32 as 32/64 = 0.5; each defaults
// to 1.0 when its mask bit is clear. Mask 252 sets only other bits and adds no bytes. SetAngle
// scales a byte by 360/256, so 255 gives 358.59375. Serverinfo is 1+4+1+1, plus 6 for the map
// name, 28 for two models and their terminator, and 8 for one sound and its terminator: 49.
TEST(ServerMessagesTest, LengthAndTextInShowAndSilentModes) {
  for (const MessageCase& c : kMessages) {
    SCOPED_TRACE(c.name);
    const Parsed shown = ParseOne(c.message, parser::kShowAll, 0);
    EXPECT_EQ(shown.consumed, c.length);
    EXPECT_EQ(shown.text, c.shown);
    EXPECT_EQ(shown.result, 0);
    // Show mode must print without answering and without touching the message bytes.
    EXPECT_EQ(shown.after, shown.before);
    // The warnings in the always column (unknown or invalid stat indices and version 16) print in
    // all nine pairings; every other message stays silent in them.
    for (const int search : {parser::kNoSearch, parser::kModeCompress, int{msg::DAMAGE}}) {
      SCOPED_TRACE(search);
      for (const int entityNumber : {0, parser::kModeBlankDamage, parser::kModePlaceCamera}) {
        if (c.message[0] == msg::SERVERINFO && entityNumber == parser::kModePlaceCamera)
          continue;  // looks up a region file
        SCOPED_TRACE(entityNumber);
        const Parsed silent = ParseOne(c.message, search, entityNumber);
        EXPECT_EQ(silent.consumed, c.length);
        EXPECT_EQ(silent.text, c.always);
        EXPECT_EQ(silent.after, silent.before);
      }
    }
  }
}

// Ties a stat index to the RunState field it must land in, through a pointer to member, so one
// loop covers every index.
struct StatCase {
  int index;
  int32_t parser::RunState::*global;
  const char* label;
};

// Index 1 is left out because it stores nothing and reads no value.
const StatCase kStats[] = {
    {0, &parser::RunState::health, "Health"},
    {2, &parser::RunState::weaponModel, "Weaponmodel"},
    {3, &parser::RunState::ammo, "Currentammo"},
    {4, &parser::RunState::armor, "Armorvalue"},
    {5, &parser::RunState::weaponFrame, "Weaponframe"},
    {6, &parser::RunState::shells, "Ammo_shells"},
    {7, &parser::RunState::nails, "Ammo_nails"},
    {8, &parser::RunState::rockets, "Ammo_rockets"},
    {9, &parser::RunState::cells, "Ammo_cells"},
    {10, &parser::RunState::weapon, "Weapon"},
    {11, &parser::RunState::totalSecrets, "Total Secrets"},
    {12, &parser::RunState::totalMonsters, "Total Monsters"},
    {13, &parser::RunState::foundSecrets, "Secrets Found"},
    {14, &parser::RunState::killedMonsters, "Killed Monsters"},
};

TEST(ServerMessagesTest, UpdateStatStoresEachIndexInItsStatistic) {
  for (const StatCase& c : kStats) {
    SCOPED_TRACE(c.index);
    parser::RunState run;
    // Values above 65535 show that the whole four-byte value is stored.
    const Parsed p = ParseFirst(run, {UpdateStat(c.index, 70000 + c.index)}, parser::kShowAll, 0);
    EXPECT_EQ(p.consumed, 6);
    EXPECT_EQ(p.text, std::string("0x03 -> Update stats:") + c.label + ": " + std::to_string(70000 + c.index) + "\n");
    EXPECT_EQ(run.*c.global, 70000 + c.index);
    parser::RunState quiet;
    // Silent mode stores the value too; here the value is -1.
    ParseFirst(quiet, {UpdateStat(c.index, -1)}, parser::kNoSearch, 0);
    EXPECT_EQ(quiet.*c.global, -1);
  }
}

TEST(ServerMessagesTest, UpdateStatWithoutValueLeavesTheValueBytesAsMessages) {
  parser::RunState run;
  // Index 1 consumes only its index byte; the long that follows is read as
  // four NOOPs here.
  const Walked w = ParseBlock(run, {UpdateStat(1, std::nullopt), Bytes{0x01, 0x01, 0x01, 0x01}}, parser::kNoSearch, 0);
  // The stat message and the four NOOPs make five positions, and the walk still ends in step with
  // the block.
  EXPECT_EQ(w.positions.size(), 5u);
  EXPECT_TRUE(w.inStep);
  // Index 1 stores nothing, so health keeps its starting zero.
  EXPECT_EQ(run.health, 0);
}

struct SetViewCase {
  int entityNumber;
  bool rewritten;
};

// Entity numbers from 1 to 449 and negative numbers are written in; 0 and anything from 450 up
// leave the message alone.
const SetViewCase kSetView[] = {{0, false},   {1, true},    {440, true}, {449, true},
                                {450, false}, {500, false}, {-5, true}};

TEST(ServerMessagesTest, SetViewRewritesTheEntityField) {
  for (const SetViewCase& c : kSetView) {
    SCOPED_TRACE(c.entityNumber);
    parser::RunState run;
    const Parsed p = ParseFirst(run, {SetView(7), Nop()}, parser::kNoSearch, c.entityNumber);
    EXPECT_EQ(p.consumed, 3);
    Bytes expected = p.before;
    if (c.rewritten) {
      // The entity field is little-endian, low byte first and high byte second, so -5 writes 0xFB
      // and then 0xFF.
      expected[kFirstMessage + 1] = static_cast<uint8_t>(c.entityNumber & 0xFF);
      expected[kFirstMessage + 2] = static_cast<uint8_t>((c.entityNumber >> 8) & 0xFF);
    }
    EXPECT_EQ(p.after, expected);
    // A rewrite answers true and reports the new entity. With no rewrite the answer is 0 and
    // nothing prints in this silent mode.
    EXPECT_EQ(p.result, c.rewritten ? true : 0);
    EXPECT_EQ(p.text, c.rewritten ? "Cambiado a entidad " + std::to_string(c.entityNumber) + "\n" : "");
  }
}

TEST(ServerMessagesTest, SetViewInShowModeShowsThenRewrites) {
  parser::RunState run;
  const Parsed p = ParseFirst(run, {SetView(1)}, parser::kShowAll, 440);
  EXPECT_EQ(p.text, "0x05 -> Set view: entidad 1\nCambiado a entidad 440\n");
  // 440 is 0x01B8, so the field becomes B8 01 after the id byte.
  EXPECT_EQ(Slice(p.after, kFirstMessage, kFirstMessage + 3), (Bytes{0x05, 0xB8, 0x01}));
}

TEST(ServerMessagesTest, SetViewInCompressionModeIsNeverWritten) {
  parser::RunState run;
  const Parsed p = ParseFirst(run, {SetView(1)}, parser::kModeCompress, 440);
  // Compression mode answers 0 and leaves the bytes alone, even for an entity number that other
  // modes would write.
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.text, "");
  EXPECT_EQ(p.consumed, 3);
  EXPECT_EQ(p.after, p.before);
}

TEST(ServerMessagesTest, SetViewCutByTheBlockEndIsNotWritten) {
  parser::RunState run;
  // One byte of the entity field is in the block; the next block follows.
  const Parsed p = ParseFirst(run, {Bytes{0x05, 0x07}}, msg::SETVIEW, 440, {Nop()});
  EXPECT_EQ(p.result, true);
  EXPECT_EQ(p.text, "Cambiado a entidad 440\n");
  EXPECT_EQ(p.consumed, 3);
  EXPECT_EQ(p.after, p.before);
}

TEST(ServerMessagesTest, CompressionModeAnswersForNamesAndFrags) {
  for (const Bytes& m : {UpdateName(3, "Bob"), UpdateFrags(3, 10)}) {
    SCOPED_TRACE(int{m[0]});
    parser::RunState run;
    // For these two messages compression mode answers true and prints nothing, while still
    // consuming the whole message.
    const Parsed p = ParseFirst(run, {m, Nop()}, parser::kModeCompress, 5);
    EXPECT_EQ(p.result, true);
    EXPECT_EQ(p.text, "");
    EXPECT_EQ(p.consumed, static_cast<int64_t>(m.size()));
  }
}

TEST(ServerMessagesTest, ServerInfoFillsThePrecacheListsAndTheMapName) {
  parser::RunState run;
  ParseFirst(run, {ServerInfo(15, 8, 0, "Arena", {"maps/arena.bsp", "progs/a.mdl"}, {"a.wav", "b.wav"})},
             parser::kNoSearch, 0);
  // Names are stored from slot 1 and the terminator takes the next slot, so two names give a count
  // of 3 and leave slot 3 empty.
  EXPECT_EQ(run.mapName, "arena");
  EXPECT_EQ(run.modelCount, 3);
  EXPECT_EQ(run.soundCount, 3);
  EXPECT_EQ(run.precache_models[1], "maps/arena.bsp");
  EXPECT_EQ(run.precache_models[2], "progs/a.mdl");
  EXPECT_EQ(run.precache_models[3], "");
  EXPECT_EQ(run.precache_sounds[2], "b.wav");

  // A second message restarts both lists; entries past its terminators stay.
  ParseFirst(run, {ServerInfo(15, 8, 0, "Hall", {"maps/hall.bsp"}, {})}, parser::kNoSearch, 0);
  EXPECT_EQ(run.mapName, "hall");
  // One model gives a count of 2 and no sounds give 1. Each terminator empties its own slot (model
  // 2, sound 1), while model slot 3 keeps its earlier empty string and sound slot 2 keeps b.wav.
  EXPECT_EQ(run.modelCount, 2);
  EXPECT_EQ(run.soundCount, 1);
  EXPECT_EQ(run.precache_models[2], "");
  EXPECT_EQ(run.precache_models[3], "");
  EXPECT_EQ(run.precache_sounds[1], "");
  EXPECT_EQ(run.precache_sounds[2], "b.wav");
}

struct MapNameCase {
  const char* model;
  const char* mapName;
};

// The map name is the text after the first slash (or the whole name if there is none), cut at the
// first dot after that. So a/b/c.d gives b/c, x.y/maps.z gives maps, and a 31-character name is
// kept whole.
const MapNameCase kMapNames[] = {
    {"maps/arena.bsp", "arena"},
    {"arena.bsp", "arena"},
    {"maps/arena", "arena"},
    {"a/b/c.d", "b/c"},
    {"x.y/maps.z", "maps"},
    {"maps/.bsp", ""},
    {"maps/a_map_name_longer_than_nineteen.bsp", "a_map_name_longer_than_nineteen"},
};

TEST(ServerMessagesTest, MapNameComesFromTheFirstModelName) {
  for (const MapNameCase& c : kMapNames) {
    SCOPED_TRACE(c.model);
    parser::RunState run;
    ParseFirst(run, {ServerInfo(15, 1, 0, "", {c.model, "second.mdl"}, {})}, parser::kNoSearch, 0);
    EXPECT_EQ(run.mapName, c.mapName);
  }
}

// Builds n names, prefix1 to prefixN, for filling the precache lists past their size.
std::vector<std::string> Names(const char* prefix, int n) {
  std::vector<std::string> names;
  for (int k = 1; k <= n; ++k) names.push_back(prefix + std::to_string(k));
  return names;
}

TEST(ServerMessagesTest, PrecacheNamesPastTheTableAreWarnedShownAndDropped) {
  parser::RunState run;
  const Bytes info = ServerInfo(15, 1, 0, "big", Names("m", 300), Names("s", 255));
  const Parsed p = ParseFirst(run, {info, Nop()}, parser::kShowAll, 0);
  EXPECT_EQ(p.consumed, static_cast<int64_t>(info.size()));
  // Each count runs one past its names because it includes the terminator: 301 and 256. Slot 255
  // is the last one kept in either list.
  EXPECT_EQ(run.modelCount, 301);
  EXPECT_EQ(run.soundCount, 256);
  EXPECT_EQ(run.precache_models[255], "m255");
  EXPECT_EQ(run.precache_sounds[255], "s255");

  std::string expected =
      "0x0B -> Informaci"
      "\xA2"
      "n del server:\nVersi"
      "\xA2"
      "n 15,maxclients 1,multiplay 0.\n"
      "Mapa: big\n";
  // In show mode every model slot from 256 on, the terminator at 301 included, is preceded by a
  // warning and still printed; the terminator prints as an empty line.
  for (int k = 1; k <= 301; ++k) {
    if (k > 255) expected += "Demasiados model_precache\n";
    expected += (k <= 300 ? "m" + std::to_string(k) : std::string()) + "\n";
  }
  // All 255 sound names fit, so only the terminator in slot 256 draws a warning.
  for (int k = 1; k <= 255; ++k) expected += "s" + std::to_string(k) + "\n";
  expected += "Demasiados sound_precache\n";  // the terminator's warning has no line end
  EXPECT_EQ(p.text, expected);

  const Parsed quiet = ParseOne(info, parser::kNoSearch, 0);
  std::string warnings;
  // Silent mode prints only the warnings: 46 for models 256 to 301 and one for the sound
  // terminator.
  for (int k = 256; k <= 301; ++k) warnings += "Demasiados model_precache\n";
  EXPECT_EQ(quiet.text, warnings + "Demasiados sound_precache");
}

TEST(ServerMessagesTest, ServerInfoCutByTheBlockEndStopsThere) {
  parser::RunState run;
  Bytes info = ServerInfo(15, 1, 0, "lvl", {"maps/e1m1.bsp", "x.mdl"}, {"a.wav"});
  // Twelve bytes remove the sound name and its terminator (7) and the last five bytes of x.mdl's
  // six, so only the x is left.
  info.erase(info.end() - 12, info.end());  // ends inside the model list
  const Parsed p = ParseFirst(run, {info}, parser::kNoSearch, 0, {Nop()});
  // The map name still comes from the first model name, which lies wholly inside the block.
  EXPECT_EQ(run.mapName, "e1m1");
  EXPECT_EQ(p.after, p.before);
  // The cut name, the model terminator and the sound terminator each read
  // one end-of-block byte.
  EXPECT_EQ(p.consumed, static_cast<int64_t>(info.size()) + 3);
}

TEST(ServerMessagesTest, CameraModeLoadsRegionsRightAfterTheFirstModelName) {
  ScratchDir scratch;
  parser::RunState run;
  const Bytes info = ServerInfo(15, 1, 0, "lvl", {"maps/hall.bsp", "b.mdl"}, {});
  // With no region file, the not-found line appears after the map line and before the model names,
  // and the region list stays empty.
  const Parsed missing = ParseFirst(run, {info}, parser::kShowAll, parser::kModePlaceCamera);
  EXPECT_EQ(missing.text,
            "0x0B -> Informaci"
            "\xA2"
            "n del server:\nVersi"
            "\xA2"
            "n 15,maxclients 1,multiplay 0.\nMapa: lvl\n"
            "File hall.cam not found.\nmaps/hall.bsp\nb.mdl\n\n\n");
  EXPECT_TRUE(run.region.empty());

  std::ofstream("hall.cam") << "hall 1 main 640 -640 512 -512 300 -100 0 -600 250\n";
  // With the file present, loading prints nothing and fills one region whose camy is read from the
  // file.
  const Parsed loaded = ParseFirst(run, {info}, parser::kNoSearch, parser::kModePlaceCamera);
  EXPECT_EQ(loaded.text, "");
  ASSERT_EQ(run.region.size(), 1u);
  EXPECT_EQ(run.region[0].camy, -600);

  // Other modes never look for a region file.
  parser::RunState other;
  // With the file gone, any lookup would print the not-found line, so empty text in both modes
  // shows that none is attempted.
  std::filesystem::remove("hall.cam");
  EXPECT_EQ(ParseFirst(other, {info}, parser::kNoSearch, parser::kModeBlankDamage).text, "");
  EXPECT_EQ(ParseFirst(other, {info}, parser::kNoSearch, 0).text, "");
}

}  // namespace
}  // namespace kel::test
