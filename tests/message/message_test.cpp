/*
 * Tests the message codec. DecodeMessage turns the bytes at an offset in a block into a Message
 * variant, EncodeMessage writes one back, MessageEnd only measures, and FindField locates one
 * field's bytes for in-place edits. One table of cases, each holding bytes, the struct they decode
 * to and a name, runs through the decoder, the measurer and the encoder, so all three must agree
 * both ways. Further tests cover messages cut by the block end, unknown type bytes and precache
 * lists. The fast length readers and the stepper are checked against the decoder over every
 * update, sound, temp entity and client data mask.
 */
#include "message/message.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "codec/field_codec.h"
#include "message/stepper.h"
#include "tiny_demo.h"

namespace kel::msg {
namespace {

using test::Bytes;

ByteSpan SpanOf(const Bytes& b) { return ByteSpan{b.data(), b.size()}; }

// Precache lists as stored: each name with its zero, then the lone zero
// that ends the list (here the array's own).
constexpr char kModels[] = "maps/arena.bsp\0progs/a.mdl\0";
constexpr char kSounds[] = "a.wav\0";

// A protocol-15 update of entity 9 with the transparency floats, and an
// origin x and an angle 0 (bits 0x2 and 0x100) when given.
EntityUpdate Transparent(uint8_t type, uint8_t more, uint32_t kind, uint32_t alpha, uint32_t fullbright = 0,
                         Coords origin = {}, Angles angles = {}) {
  // Entity 9 is fixed, matching the 0x09 third byte in the bit-15 cases.
  EntityUpdate m{type, more, 9};
  m.origin = origin;
  m.angles = angles;
  m.transparencyKind = kind;
  m.transparencyAlpha = alpha;
  m.fullbright = fullbright;
  return m;
}

// One row of the round-trip table: the message's bytes, the struct they decode to and the name
// MessageName gives.
struct Case {
  const char* what;
  Bytes bytes;
  Message message;
  std::string_view name;
};

std::vector<Case> Cases() {
  // These are static because the Print cases hold views into these strings, which must stay valid
  // after Cases returns.
  static const std::string kLong(5000, 'x');
  static const std::string kHigh("\xff\x80\x01\x7f", 4);
  EntityUpdate camera{0xDF, 0x47, 440, 1, 1, 0, 0, 0, {0, 0, 0}, {0, 0, 0}};
  // Coordinates are held as eighths, so 1.0 is 8, -2.0 is -16 and 0.125 is 1. A sound packs entity
  // and channel as entity * 8 + channel, so 17 and 3 give 139. A time keeps its float bits, read
  // little-endian, so negative zero, a denormal, a NaN and infinity all survive. 16-bit values are
  // little-endian, so 7, 1 is 263 and 0xFA, 0xFF is -6. Precache lists keep every zero, and an
  // empty list is a lone zero.
  return {
      {"bad", {0x00}, Bad{}, "bad"},
      {"nop", test::Nop(), Nop{}, "nop"},
      {"disconnect", test::Disconnect(), Disconnect{}, "disconnect"},
      {"stat with value", test::UpdateStat(0, 100), UpdateStat{0, 100}, "update_stat"},
      {"stat 14 negative", test::UpdateStat(14, -5), UpdateStat{14, -5}, "update_stat"},
      // Indices without a value are two bytes long: what follows is another message.
      {"stat index 1", test::UpdateStat(1, std::nullopt), UpdateStat{1, 0}, "update_stat"},
      {"stat index 15", test::UpdateStat(15, std::nullopt), UpdateStat{15, 0}, "update_stat"},
      {"stat index 255", test::UpdateStat(255, std::nullopt), UpdateStat{255, 0}, "update_stat"},
      {"version", test::Version(15), Version{15}, "version"},
      {"set view", test::SetView(440), SetView{440}, "set_view"},
      {"set view negative", test::SetView(-1), SetView{-1}, "set_view"},
      {"sound, mask 0", test::Sound(0, 0, 0, 3, 17, 9, 1.0f, -2.0f, 0.125f),
       Sound{0, 0, 0, (17 << 3) | 3, 9, {8, -16, 1}}, "sound"},
      {"sound, volume and attenuation", test::Sound(3, 80, 64, 7, 8191, 255, 0, 0, 0),
       Sound{3, 80, 64, static_cast<int16_t>((8191 << 3) | 7), 255, {0, 0, 0}}, "sound"},
      {"sound, other mask bits", test::Sound(0xFC, 0, 0, 0, 1, 2, 0, 0, 0), Sound{0xFC, 0, 0, 8, 2, {0, 0, 0}},
       "sound"},
      {"time", test::Time(1.5f), Time{0x3FC00000}, "time"},
      {"time, negative zero", {0x07, 0x00, 0x00, 0x00, 0x80}, Time{0x80000000}, "time"},
      {"time, denormal", {0x07, 0x01, 0x00, 0x00, 0x00}, Time{0x00000001}, "time"},
      {"time, NaN", {0x07, 0x01, 0x00, 0xC0, 0x7F}, Time{0x7FC00001}, "time"},
      {"time, infinity", {0x07, 0x00, 0x00, 0x80, 0xFF}, Time{0xFF800000}, "time"},
      {"print", test::PrintMsg("hello\n"), Print{"hello\n"}, "print"},
      {"print, empty", test::PrintMsg(""), Print{""}, "print"},
      {"print, any byte", test::PrintMsg(kHigh), Print{kHigh}, "print"},
      {"print, long", test::PrintMsg(kLong), Print{kLong}, "print"},
      {"stuff text", test::StuffText("bf\n"), StuffText{"bf\n"}, "stuff_text"},
      {"set angle", test::SetAngle(0, 128, 255), SetAngle{{0, 128, 255}}, "set_angle"},
      {"server info", test::ServerInfo(15, 8, 1, "The Arena", {"maps/arena.bsp", "progs/a.mdl"}, {"a.wav"}),
       ServerInfo{15,
                  8,
                  1,
                  "The Arena",
                  {std::string_view(kModels, sizeof kModels)},
                  {std::string_view(kSounds, sizeof kSounds)}},
       "server_info"},
      {"server info, empty lists", test::ServerInfo(-1, 0, 0, "", {}, {}),
       ServerInfo{-1, 0, 0, "", {std::string_view("\0", 1)}, {std::string_view("\0", 1)}}, "server_info"},
      {"light style", test::LightStyle(3, "abcz"), LightStyle{3, "abcz"}, "light_style"},
      {"update name", test::UpdateName(2, "player"), UpdateName{2, "player"}, "update_name"},
      {"update frags", test::UpdateFrags(2, -3), UpdateFrags{2, -3}, "update_frags"},
      {"client data, mask 0", test::ClientData(0, {}, 0x1101, {}, -20, 1, 2, 3, 4, 5, 6),
       ClientData{0, 0, 0, {}, {}, 0x1101, 0, 0, 0, -20, 1, 2, 3, 4, 5, 6}, "client_data"},
      {"client data, every field",
       test::ClientData(0x7FFF, {30, 2, 3, 4, 5, 6, 7, 8}, -1, {9, 10, 11}, 100, 1, 2, 3, 4, 5, 6),
       ClientData{0x7FFF, 30, 2, {3, 4, 5}, {6, 7, 8}, -1, 9, 10, 11, 100, 1, 2, 3, 4, 5, 6}, "client_data"},
      // Flag bits and bit 15 carry no data.
      {"client data, flags only", test::ClientData(0x8C00, {}, 0, {}, 0, 0, 0, 0, 0, 0, 0),
       ClientData{0x8C00, 0, 0, {}, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "client_data"},
      {"stop sound", test::StopSound(-300), StopSound{-300}, "stop_sound"},
      {"update colors", test::UpdateColors(4, 0x4D), UpdateColors{4, 0x4D}, "update_colors"},
      {"particle", test::Particle(1, 2, -3, -16, 16, 127, 73, 255), Particle{{8, 16, -24}, {-16, 16, 127}, 73, 255},
       "particle"},
      {"damage", test::Damage(3, 4, 1, 2, 3), Damage{3, 4, {8, 16, 24}}, "damage"},
      {"spawn static", test::SpawnStatic(200, 1, 2, 3, 4, 64, 5, 128, -6, 255),
       SpawnStatic{200, 1, 2, 3, {32, 40, -48}, {64, 128, 255}}, "spawn_static"},
      {"spawn binary", test::SpawnBinary(), SpawnBinary{}, "spawn_binary"},
      {"spawn baseline", test::SpawnBaseline(450, 10, 0, 1, 0, 0, 0, 0, 0, 0, 0),
       SpawnBaseline{450, 10, 0, 1, 0, {0, 0, 0}, {0, 0, 0}}, "spawn_baseline"},
      {"temp entity 3", test::TempEntity(3, {1, 0, 2, 0, 3, 0}), TempEntity{3, 0, {1, 2, 3}, {}}, "temp_entity"},
      {"temp entity 9", test::TempEntity(9, {7, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}),
       TempEntity{9, 7, {1, 2, 3}, {4, 5, 6}}, "temp_entity"},
      // Explosion 2: an origin and two colour bytes; 13, a beam, as 5, 6 and 9.
      {"temp entity 12", test::TempEntity(12, {1, 0, 2, 0, 3, 0, 208, 8}), TempEntity{12, 0, {1, 2, 3}, {}, 208, 8},
       "temp_entity"},
      {"temp entity 13", test::TempEntity(13, {7, 1, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0xFA, 0xFF}),
       TempEntity{13, 263, {1, 2, 3}, {4, 5, -6}}, "temp_entity"},
      // Sub-types past 13 carry nothing: the message ends after the sub-type.
      {"temp entity 14", test::TempEntity(14, {}), TempEntity{14, 0, {}, {}}, "temp_entity"},
      {"temp entity 255", test::TempEntity(255, {}), TempEntity{255, 0, {}, {}}, "temp_entity"},
      {"set pause", test::SetPause(2), SetPause{2}, "set_pause"},
      {"signon", test::SignonNum(3), SignonNum{3}, "signon_num"},
      {"center print", test::CenterPrint("hi"), CenterPrint{"hi"}, "center_print"},
      {"killed monster", test::KilledMonster(), KilledMonster{}, "killed_monster"},
      {"found secret", test::FoundSecret(), FoundSecret{}, "found_secret"},
      {"static sound", test::SpawnStaticSound(1, 2, 3, 4, 255, 64), SpawnStaticSound{{8, 16, 24}, 4, 255, 64},
       "spawn_static_sound"},
      {"intermission", test::Intermission(), Intermission{}, "intermission"},
      {"finale", test::Finale("The end"), Finale{"The end"}, "finale"},
      {"cd track", test::CdTrack(2, 3), CdTrack{2, 3}, "cd_track"},
      {"sell screen", test::SellScreen(), SellScreen{}, "sell_screen"},
      {"camera update", test::CameraUpdate(), camera, "entity_update"},
      {"update, nothing but the entity", {0x80, 0x07}, EntityUpdate{0x80, 0, 7}, "entity_update"},
      {"update, new flag", {0xA0, 0x07}, EntityUpdate{0xA0, 0, 7}, "entity_update"},
      // The second mask byte is kept even when it is zero.
      {"update, second mask byte 0", {0x81, 0x00, 0x05}, EntityUpdate{0x81, 0x00, 5}, "entity_update"},
      {"update, 16-bit entity", {0x81, 0x40, 0xB8, 0x01}, EntityUpdate{0x81, 0x40, 440}, "entity_update"},
      {"update, negative entity", {0x81, 0x40, 0xFF, 0xFF}, EntityUpdate{0x81, 0x40, -1}, "entity_update"},
      // Bit 15: the transparency floats after the angles, fullbright when the kind is 2.0.
      {"update, bit 15, kind 0",
       {0x81, 0x80, 0x09, 0, 0, 0, 0, 0, 0, 0, 0x3F},
       Transparent(0x81, 0x80, 0, 0x3F000000),
       "entity_update"},
      {"update, bit 15, kind 1",
       {0x83, 0x81, 0x09, 1, 0, 0x40, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3E},
       Transparent(0x83, 0x81, 0x3F800000, 0x3E800000, 0, {1, 0}, {64, 0}),
       "entity_update"},
      {"update, bit 15, kind 2",
       {0x81, 0x80, 0x09, 0, 0, 0, 0x40, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3F},
       Transparent(0x81, 0x80, 0x40000000, 0x3E800000, 0x3F800000),
       "entity_update"},
      // -2, and a NaN, are not 2: no fullbright.
      {"update, bit 15, kind -2",
       {0x81, 0x80, 0x09, 0, 0, 0, 0xC0, 0, 0, 0x80, 0x3E},
       Transparent(0x81, 0x80, 0xC0000000, 0x3E800000),
       "entity_update"},
      {"update, bit 15, kind NaN",
       {0x81, 0x80, 0x09, 1, 0, 0xC0, 0x7F, 0, 0, 0x80, 0x3E},
       Transparent(0x81, 0x80, 0x7FC00001, 0x3E800000),
       "entity_update"},
      {"update, every field",
       test::EntityUpdate(300, {.model = 200,
                                .frame = 2,
                                .colormap = 3,
                                .skin = 4,
                                .effects = 5,
                                .x = 1.0f,
                                .y = -1.0f,
                                .z = 0.5f,
                                .a0 = 10,
                                .a1 = 20,
                                .a2 = 30,
                                .isNew = true}),
       EntityUpdate{0xFF, 0x7F, 300, 200, 2, 3, 4, 5, {8, -8, 4}, {10, 20, 30}}, "entity_update"},
  };
}

TEST(MessageTest, DecodesEveryKindToItsFieldsAndEncodesTheSameBytes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    // Each case decodes from offset 0 under the default protocol and must use every byte.
    const Decoded d = DecodeMessage(SpanOf(c.bytes), 0, kDefaultProtocol);
    EXPECT_EQ(d.status, DecodeStatus::kOk);
    EXPECT_EQ(d.end, c.bytes.size());
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(MessageName(d.message), c.name);
    // The code reported is the message's first byte, mask bits included for entity updates.
    EXPECT_EQ(MessageCode(d.message), c.bytes[0]);

    DecodeStatus status = DecodeStatus::kUnknown;
    // The status starts as kUnknown, so the check passes only if the call sets it to kOk.
    EXPECT_EQ(MessageEnd(SpanOf(c.bytes), 0, kDefaultProtocol, &status), c.bytes.size());
    EXPECT_EQ(status, DecodeStatus::kOk);

    Bytes encoded;
    EncodeMessage(c.message, kDefaultProtocol, encoded);
    // Encoding the decoded struct must give back the very same bytes, so no field is lost or
    // normalised.
    EXPECT_EQ(encoded, c.bytes);
  }
}

TEST(MessageTest, DecodesInsideABlockAndStringsPointIntoIt) {
  const Bytes block = test::Cat({test::Nop(), test::PrintMsg("abc"), test::Time(2.0f)});
  const Decoded print = DecodeMessage(SpanOf(block), 1, kDefaultProtocol);
  ASSERT_EQ(print.status, DecodeStatus::kOk);
  // The no-op fills byte 0 and the print bytes 1 to 5 (type, "abc" and its zero), so the print
  // ends at 6.
  EXPECT_EQ(print.end, 6u);
  const std::string_view text = std::get<Print>(print.message).text;
  EXPECT_EQ(text, "abc");
  // The text is a view into the block, not a copy, starting just past the print's type byte.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(text.data()), block.data() + 2);
  const Decoded time = DecodeMessage(SpanOf(block), print.end, kDefaultProtocol);
  EXPECT_EQ(time.message, Message{Time{0x40000000}});
  EXPECT_EQ(time.end, block.size());
}

TEST(MessageTest, WalksThePrecacheListsNameByName) {
  const Bytes bytes = test::ServerInfo(15, 1, 0, "x", {"maps/e1m1.bsp", "progs/player.mdl"}, {});
  const ServerInfo info = std::get<ServerInfo>(DecodeMessage(SpanOf(bytes), 0, kDefaultProtocol).message);
  std::vector<std::string_view> names;
  size_t pos = 0;
  std::string_view name;
  while (NextName(info.models, &pos, &name)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"maps/e1m1.bsp", "progs/player.mdl"}));
  pos = 0;
  // The sounds list is a lone zero, so it yields no name.
  EXPECT_FALSE(NextName(info.sounds, &pos, &name));

  // A list built in caller storage encodes as the generator writes it.
  Bytes models;
  AppendName(models, "maps/e1m1.bsp");
  AppendName(models, "progs/player.mdl");
  // AppendListEnd adds the closing zero that the decoded list also holds; without it the encoded
  // bytes would differ.
  AppendListEnd(models);
  Bytes sounds;
  AppendListEnd(sounds);
  const ServerInfo built{15,
                         1,
                         0,
                         "x",
                         {std::string_view(reinterpret_cast<const char*>(models.data()), models.size())},
                         {std::string_view(reinterpret_cast<const char*>(sounds.data()), sounds.size())}};
  Bytes encoded;
  EncodeMessage(built, kDefaultProtocol, encoded);
  EXPECT_EQ(encoded, bytes);
}

// A message that runs past the block ends where a reader taking each missing
// byte as 0xFF ends it, and a string cut by the block ends one past its end:
// the position the parser reaches.
struct CutCase {
  const char* what;
  Bytes bytes;
  size_t end;
};

TEST(MessageTest, ReportsAMessageCutByTheBlockEnd) {
  // A time needs 5 bytes, so it ends at 5 with only 3 present. A string cut after "ab" ends at 4,
  // one past the last byte. A stat with index 0 takes a 4-byte value, so it ends at 1 + 1 + 4 = 6.
  const CutCase cases[] = {
      {"time", {0x07, 0x01, 0x02}, 5},
      {"string without its zero", {0x08, 'a', 'b'}, 4},
      {"string with no byte", {0x08}, 2},
      {"stat without its index", {0x03}, 2},  // index 0xFF carries no value
      {"stat without its value", {0x03, 0x00, 0x01}, 6},
      // Mask byte 0xFF: 16-bit entity, model, colormap, skin, effects, angles
      // 0 and 2, and the two transparency floats (the kind reads as 0xFFFFFFFF,
      // not 2).
      {"update without its second mask byte", {0x81}, 18},
      {"update whose transparency kind is there but not its alpha", {0x81, 0x80, 0x05, 0, 0, 0, 0x40, 1}, 15},
      {"update whose transparency kind is cut", {0x81, 0x80, 0x05, 0, 0, 0}, 11},
      {"update without its entity", {0x80}, 2},
      {"client data without its mask's high byte", {0x0F, 0x01}, 19},  // mask 0xFF01: four optional bytes
      {"temp entity without its sub-type", {0x17}, 2},
      {"explosion 2 without its colours", {0x17, 12, 1, 0, 2, 0, 3, 0}, 10},
      {"beam without its end", {0x17, 13, 1, 0, 2, 0, 3, 0, 4, 0}, 16},
      {"server info cut in the model list", {0x0B, 15, 0, 0, 0, 8, 0, 'x', 0, 'm', 'a'}, 14},
      {"damage", {0x13, 1, 2, 3}, 9},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = DecodeMessage(SpanOf(c.bytes), 0, kDefaultProtocol);
    EXPECT_EQ(d.status, DecodeStatus::kCut);
    EXPECT_EQ(d.end, c.end);
    DecodeStatus status = DecodeStatus::kOk;
    // MessageEnd must agree with the decoder on both the end and the status.
    EXPECT_EQ(MessageEnd(SpanOf(c.bytes), 0, kDefaultProtocol, &status), c.end);
    EXPECT_EQ(status, DecodeStatus::kCut);
  }
  const Bytes cut = {0x08, 'a', 'b'};
  // A cut print still gives the text that was present.
  EXPECT_EQ(std::get<Print>(DecodeMessage(SpanOf(cut), 0, kDefaultProtocol).message).text, "ab");
}

TEST(MessageTest, ReportsTypeBytesThatNameNoMessage) {
  for (const uint8_t type : {uint8_t{0x23}, uint8_t{0x40}, uint8_t{0x7F}}) {
    SCOPED_TRACE(type);
    const Bytes bytes = {type, 0x01};
    const Decoded d = DecodeMessage(SpanOf(bytes), 0, kDefaultProtocol);
    EXPECT_EQ(d.status, DecodeStatus::kUnknown);
    // Only the type byte is counted, so a walker stops right at it.
    EXPECT_EQ(d.end, 1u);
    DecodeStatus status = DecodeStatus::kOk;
    EXPECT_EQ(MessageEnd(SpanOf(bytes), 0, kDefaultProtocol, &status), 1u);
    EXPECT_EQ(status, DecodeStatus::kUnknown);
  }
}

TEST(MessageTest, FindsNoMessageAtTheBlockEnd) {
  const Bytes bytes = test::Nop();
  const Decoded d = DecodeMessage(SpanOf(bytes), 1, kDefaultProtocol);
  // An offset at the block's end is a cut, and the end stays at that offset.
  EXPECT_EQ(d.status, DecodeStatus::kCut);
  EXPECT_EQ(d.end, 1u);
  const Decoded none = DecodeMessage(ByteSpan{}, 0, kDefaultProtocol);
  // The same holds for offset 0 in an empty block.
  EXPECT_EQ(none.status, DecodeStatus::kCut);
}

TEST(MessageTest, EncodesWhatAStructSays) {
  struct EncodeCase {
    const char* what;
    Message message;
    Bytes bytes;
  };
  const EncodeCase cases[] = {
      // Fields whose bit is clear are not written.
      {"absent update fields", EntityUpdate{0x80, 0x55, 7, 1, 2, 3, 4, 5, {1, 2, 3}, {4, 5, 6}}, {0x80, 0x07}},
      {"absent sound fields", Sound{0, 9, 9, 8, 1, {0, 0, 0}}, {0x06, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"absent stat value", UpdateStat{1, 99}, {0x03, 0x01}},
      // The marker bit is always written.
      {"type byte without its marker", EntityUpdate{0x00, 0, 7}, {0x80, 0x07}},
      // A string ends at its first zero, as it would when read back.
      {"zero inside a string", Print{std::string_view("ab\0cd", 5)}, {0x08, 'a', 'b', 0x00}},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes encoded;
    EncodeMessage(c.message, kDefaultProtocol, encoded);
    EXPECT_EQ(encoded, c.bytes);
  }
}

// In-place edits write a field at the bytes FindField gives: they must be
// the field's own bytes, wherever the conditions before it put it.
TEST(MessageTest, FindsWhereAFieldLiesInTheEncodedMessage) {
  struct FieldCase {
    const char* what;
    Message message;
    Protocol protocol;
    std::string_view name;
    bool found;
    size_t begin, end;
  };
  ClientData plain;
  // Three optional fields, each one byte here: view height, angle 1 and weapon model.
  plain.mask = kClientViewHeight | kClientAngle1 | kClientWeaponModel;
  ClientData bare;  // no optional field: health right after the items
  // Origin x and y are present and there is no second mask byte; the entity is 7.
  EntityUpdate update{static_cast<uint8_t>(0x80 | kUpdateOriginX | kUpdateOriginY), 0, 7};
  // A protocol with 32-bit coordinates, so each origin value takes four bytes.
  constexpr Protocol kWide{kProtocol999, kFlag32BitCoords};
  // In plain, the type byte is 0, the mask 1 and 2, view height 3, angle 1 4, items 5 to 8, weapon
  // model 9, and health starts at 10. Bare has no optional byte, so its items take 3 to 6 and
  // health starts at 7. The update's entity sits at byte 1, followed by x and y at 2 bytes each (y
  // at 4 to 6), or at 4 bytes each under kFlag32BitCoords (y at 6 to 10).
  const FieldCase cases[] = {
      {"client mask after the type byte", plain, kDefaultProtocol, "mask", true, 1, 3},
      {"the first optional byte", plain, kDefaultProtocol, "view_height", true, 3, 4},
      {"items after two optional bytes", plain, kDefaultProtocol, "items", true, 5, 9},
      {"health after the weapon model", plain, kDefaultProtocol, "health", true, 10, 12},
      {"the active weapon ends the fixed part", plain, kDefaultProtocol, "weapon", true, 17, 18},
      {"health with no optional byte", bare, kDefaultProtocol, "health", true, 7, 9},
      {"a field its bit leaves out", bare, kDefaultProtocol, "punch", false, 0, 0},
      {"a name no message has", plain, kDefaultProtocol, "no_such_field", false, 0, 0},
      {"update origin, 16-bit", update, kDefaultProtocol, "y", true, 4, 6},
      {"update origin, 32-bit", update, kWide, "y", true, 6, 10},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    FieldBytes at;
    // FindField returns false both for a field its mask leaves out and for a name that no message
    // has.
    ASSERT_EQ(FindField(c.message, c.protocol, c.name, &at), c.found);
    if (!c.found) continue;
    EXPECT_EQ(at.begin, c.begin);
    EXPECT_EQ(at.end, c.end);
  }
}

// The values a printer or an operation takes from stored fields are those
// the parser's field readers give for the same bytes.
TEST(MessageTest, StoredFieldsGiveTheParsersValues) {
  // The bits are fed little-endian to the parser's ReadFloat and compared as bits. This covers
  // denormals of both signs, negative zero, infinity and the most negative finite value.
  for (const uint32_t bits : {0x3FC00000u, 0x00000001u, 0x80000001u, 0x80000000u, 0x7F800000u, 0xFF7FFFFFu}) {
    SCOPED_TRACE(bits);
    codec::MemoryStream in(Bytes{static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                 static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)});
    const float want = codec::ReadFloat(in);
    EXPECT_EQ(std::bit_cast<uint32_t>(FloatValue(bits)), std::bit_cast<uint32_t>(want));
  }
  // A NaN pattern must still come out as a NaN.
  EXPECT_TRUE(std::isnan(FloatValue(0x7FC00001u)));
  for (const int16_t steps : {int16_t{0}, int16_t{1}, int16_t{-1}, int16_t{32767}, int16_t{-32768}}) {
    // Steps are little-endian int16 values, from 0 out to both extremes.
    codec::MemoryStream in(Bytes{static_cast<uint8_t>(steps & 0xFF), static_cast<uint8_t>((steps >> 8) & 0xFF)});
    EXPECT_EQ(CoordValue(steps), codec::ReadCoord(in));
  }
  for (int b = 0; b < 256; ++b) {
    codec::MemoryStream in(Bytes{static_cast<uint8_t>(b)});
    // All 256 angle bytes are compared.
    EXPECT_EQ(AngleValue(static_cast<uint8_t>(b)), codec::ReadAngle(in));
  }
}

// The one stepper over a protocol-15 block, decoding nothing it need not.
MessageWalk StepAll(ByteSpan block) {
  struct Passing {
    // Accepts every message it is handed.
    bool Take(size_t, const Decoded&) { return true; }
  } walker;
  Protocol protocol = kDefaultProtocol;
  return StepMessages(block, 0, protocol, kProtocolKinds, walker);
}

// The walkers' readers of whole messages, and the update's writer, against
// the decoder over every mask: the same length, fields and bytes. With bit
// 15 the transparency kind is once 2.0 (the fullbright float follows) and
// once not.
TEST(MessageTest, FastReadersAgreeWithTheDecoderForEveryMask) {
  std::vector<uint8_t> bytes;
  for (uint32_t type = 0x80; type <= 0xFF; ++type) {
    // The second mask byte exists only when the type carries kUpdateMoreBits, so every other type
    // runs once, with more set to 0.
    for (uint32_t moreBits = 0; moreBits <= ((type & kUpdateMoreBits) ? 0xFFu : 0u); ++moreBits) {
      const auto t = static_cast<uint8_t>(type);
      const auto more = static_cast<uint8_t>(moreBits);
      for (const bool fullbright : {false, true}) {
        // The fullbright run happens only where the transparency floats are present.
        if (fullbright && !HasTransparency(t, more)) continue;
        bytes.assign({t});
        if (type & kUpdateMoreBits) bytes.push_back(more);
        // The filler is distinct and non-zero, starting at 0x91 and rising by 7 up to 40 bytes. A
        // field read from the wrong place therefore shows up, and in the runs without fullbright
        // the kind can never be 2.0 by chance.
        for (uint8_t v = 0x91; bytes.size() < 40; v = static_cast<uint8_t>(v + 7)) bytes.push_back(v);
        const size_t least = EntityUpdateLength(t, more);
        // The kind is the four bytes ending 4 before the shortest end, just ahead of the alpha. It
        // is set little-endian to the fullbright value, so four more bytes follow.
        for (size_t k = 0; fullbright && k < 4; ++k)
          bytes[least - 8 + k] = static_cast<uint8_t>(kTransparencyFullbrightKind >> (8 * k));
        // The decoder is the reference that every fast reader below is checked against.
        const Decoded d = DecodeMessage({bytes.data(), bytes.size()}, 0, kDefaultProtocol);
        ASSERT_EQ(d.status, DecodeStatus::kOk);
        EntityUpdate fast;
        SCOPED_TRACE(::testing::Message() << "type " << type << " more " << moreBits << " fullbright " << fullbright);
        // The length is the mask's own length, plus the fullbright float when the kind is 2.0.
        EXPECT_EQ(d.end, least + (fullbright ? 4 : 0));
        EXPECT_EQ(UpdateLength(bytes.data(), bytes.size()), d.end);
        EXPECT_EQ(KnownLength(bytes.data(), bytes.size()), d.end);
        // The stepper, given exactly the update, must reach its end.
        EXPECT_EQ(StepAll({bytes.data(), d.end}).offset, d.end);
        DecodeStatus status = DecodeStatus::kCut;
        EXPECT_EQ(MessageEnd({bytes.data(), bytes.size()}, 0, kDefaultProtocol, &status), d.end);
        // DecodeEntityUpdate gets only a pointer and no size; here it is given a buffer holding
        // the whole update.
        EXPECT_EQ(DecodeEntityUpdate(bytes.data(), fast), d.end);
        EXPECT_EQ(fast, std::get<EntityUpdate>(d.message));
        std::vector<uint8_t> encoded(40, 0x00);
        // The writer's return value trims the zeroed 40-byte buffer to the bytes written.
        encoded.resize(EncodeEntityUpdate(fast, encoded.data()));
        EXPECT_EQ(encoded, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(d.end)));
        // With fewer bytes, the length is not known or is the whole one;
        // the stepper stops before the update.
        for (size_t available = 1; available < d.end; ++available) {
          const size_t known = UpdateLength(bytes.data(), available);
          // A partial update gives 0 (not known yet) or the full length, when the bytes present
          // already fix it; any other value fails.
          EXPECT_TRUE(known == 0 || known == d.end) << available;
          const MessageWalk cut = StepAll({bytes.data(), available});
          EXPECT_EQ(cut.offset, 0u) << available;
          // The stepper must not consume a partial update: it stays at offset 0 and reports a cut.
          EXPECT_EQ(cut.status, DecodeStatus::kCut) << available;
        }
      }
    }
  }
  for (uint32_t mask = 0; mask <= 0xFF; ++mask) {
    // The byte after the type serves as the sound's field mask and, once the type is changed, as
    // the temp entity's sub-type. The 0x42 filler gives the decoder bytes to read for whatever the
    // mask asks.
    bytes.assign({SOUND, static_cast<uint8_t>(mask)});
    bytes.resize(16, 0x42);
    const Decoded d = DecodeMessage({bytes.data(), bytes.size()}, 0, kDefaultProtocol);
    // ASSERT stops at the first mask that disagrees instead of reporting all 256.
    ASSERT_EQ(SoundLength(static_cast<uint8_t>(mask)), d.end) << mask;
    bytes[0] = TEMP_ENTITY;
    ASSERT_EQ(TempEntityLength(static_cast<uint8_t>(mask)),
              DecodeMessage({bytes.data(), bytes.size()}, 0, kDefaultProtocol).end)
        << mask;
  }
  // All 65536 client data masks, low byte first after the type, with filler up to 32 bytes.
  for (uint32_t mask = 0; mask <= 0xFFFF; ++mask) {
    bytes.assign({CLIENTDATA, static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8)});
    for (uint8_t v = 0xA3; bytes.size() < 32; v = static_cast<uint8_t>(v + 5)) bytes.push_back(v);
    const Decoded d = DecodeMessage({bytes.data(), bytes.size()}, 0, kDefaultProtocol);
    ClientData fast;
    ASSERT_EQ(ClientDataLength(static_cast<uint16_t>(mask)), d.end) << mask;
    ASSERT_EQ(DecodeClientData(bytes.data(), fast), d.end) << mask;
    ASSERT_EQ(fast, std::get<ClientData>(d.message)) << mask;
  }
}

}  // namespace
}  // namespace kel::msg
