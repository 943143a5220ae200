/*
 * Tests the text form of single messages in both directions. WriteMessageLines prints a message's
 * bytes as one line of a name and field=value pairs, and ReadMessageLine parses such a line back
 * into bytes. The tables pair hex bytes with the exact line, first under the default protocol and
 * then under others, and each pair is checked both ways. Every line is read twice, in one pass and
 * field by field, and both reads must give the same bytes and the same fault. Further tests cover
 * faults and their columns, out-of-range values, field order and truncation, and bytes that do not
 * decode, which come out as raw lines.
 */
#include "textform/message_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kel::textform {
namespace {

// Turns whitespace-separated hex pairs into bytes, so "0a ff" gives {0x0a, 0xff} and an empty
// string gives no bytes; a token that is not hex makes std::stoi throw.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::istringstream in(text);
  std::string pair;
  while (in >> pair) bytes.push_back(static_cast<uint8_t>(std::stoi(pair, nullptr, 16)));
  return bytes;
}

// Prints the bytes through an OutputBuffer and returns the text; the flush moves whatever the
// buffer still holds into out before out is read. A default Protocol is used unless a case gives
// one.
std::string LinesOf(const std::vector<uint8_t>& bytes, msg::Protocol protocol = {}) {
  std::ostringstream out;
  OutputBuffer buffer(out, 16);
  WriteMessageLines(bytes, protocol, buffer);
  buffer.Flush();
  return out.str();
}

// Reads one line into bytes under the given protocol, with inOrder choosing between the two
// reading styles that BytesOf compares; any TextFault becomes "COLUMN: what".
std::vector<uint8_t> ReadLine(const std::string& line, std::string* fault, msg::Protocol protocol, bool inOrder) {
  std::vector<uint8_t> bytes;
  // Cleared first because callers reuse one fault string across lines, and a clean read would
  // otherwise leave an earlier fault in place.
  fault->clear();
  try {
    LineScanner scan(line, 1);
    // The first word is the message name; ReadMessageLine reports an unknown name by returning
    // false rather than by throwing, so that fault carries no column.
    const std::string_view name = scan.Word();
    if (!ReadMessageLine(name, scan, protocol, bytes, inOrder)) *fault = "unknown message";
  } catch (const TextFault& f) {
    *fault = std::to_string(f.error.column) + ": " + f.error.what;
  }
  // Returned even after a fault, holding whatever had been appended; BytesOf compares these bytes
  // between the two reads as well, so partial output must agree too.
  return bytes;
}

// The bytes of one message line; on a fault, "COLUMN: what". Read in one
// pass and field by field, with the same outcome.
std::vector<uint8_t> BytesOf(const std::string& line, std::string* fault, msg::Protocol protocol = {}) {
  std::vector<uint8_t> bytes = ReadLine(line, fault, protocol, true);
  std::string slowFault;
  // EXPECT rather than ASSERT, so a disagreement is reported and the one-pass result still goes
  // back to the caller's own checks.
  EXPECT_EQ(ReadLine(line, &slowFault, protocol, false), bytes) << line;
  EXPECT_EQ(slowFault, *fault) << line;
  return bytes;
}

// A message as hex pairs for Hex, and the line it prints as, without the newline that LinesOf
// adds.
struct Case {
  const char* bytes;
  const char* text;
};
// One or more cases per message kind, bytes and text both ways.
constexpr Case kMessages[] = {
    {"00", "bad"},
    {"01", "nop"},
    {"02", "disconnect"},
    {"03 00 64 00 00 00", "update_stat index=0 value=100"},
    {"03 01", "update_stat index=1"},
    {"03 0e ff ff ff ff", "update_stat index=14 value=-1"},
    {"04 0f 00 00 00", "version version=15"},
    {"05 01 00", "set_view entity=1"},
    {"06 03 c8 40 3a 00 09 0c 00 f0 ff 1a 00",
     "sound mask=0x3 volume=200 attenuation=64 channel=2 entity=7 sound=9 x=1.5 y=-2 z=3.25"},
    {"06 00 ff ff 01 00 00 00 00 00 80", "sound mask=0x0 channel=7 entity=8191 sound=1 x=0 y=0 z=-4096"},
    {"06 fc 3a 00 09 00 00 00 00 00 00", "sound mask=0xfc channel=2 entity=7 sound=9 x=0 y=0 z=0"},
    {"07 00 00 c0 3f", "time seconds=1.5"},
    {"07 00 00 00 00", "time seconds=0"},
    {"07 00 00 00 80", "time seconds=-0"},
    {"07 01 00 00 00", "time seconds=1e-45"},
    {"07 ff ff 7f 7f", "time seconds=3.4028235e+38"},
    {"07 00 00 80 7f", "time seconds=inf"},
    {"07 00 00 80 ff", "time seconds=-inf"},
    {"07 01 00 c0 7f", "time seconds=nan:0x7fc00001"},
    {"07 00 00 c0 ff", "time seconds=nan:0xffc00000"},
    {"08 41 01 02 1f 20 7e 7f 80 a2 ff 22 5c 0a 00", R"(print text="A\x01\x02\x1f ~\x7f\x80\xa2\xff\"\\\n")"},
    {"08 00", R"(print text="")"},
    {"09 62 66 0a 00", R"(stuff_text text="bf\n")"},
    {"0a 00 80 ff", "set_angle angle0=0 angle1=180 angle2=358.59375"},
    {"0b 0f 00 00 00 08 01 41 00 61 00 62 2e 6d 64 6c 00 00 00",
     R"(server_info version=15 maxclients=8 multiplay=1 level="A" models=["a","b.mdl"] sounds=[])"},
    {"0b ff ff ff ff 00 00 00 00 01 ff 00 00",
     R"(server_info version=-1 maxclients=0 multiplay=0 level="" models=[] sounds=["\x01\xff"])"},
    {"0c 00 6d 00", R"(light_style style=0 value="m")"},
    {"0d 00 50 80 ff 1b 00", R"(update_name client=0 name="P\x80\xff\x1b")"},
    {"0e 01 fd ff", "update_frags client=1 frags=-3"},
    {"0f ff 7c 16 05 01 02 03 04 05 06 01 00 00 00 07 08 09 64 00 0a 0b 0c 0d 0e 01",
     "client_data mask=0x7cff view_height=22 punch=5 angle0=1 angle1=2 angle2=3 velocity0=4 velocity1=5 velocity2=6 "
     "items=0x1 weapon_frame=7 armor=8 weapon_model=9 health=100 current_ammo=10 shells=11 nails=12 rockets=13 "
     "cells=14 weapon=1"},
    {"0f 00 83 00 00 00 80 9c ff 00 00 00 00 00 00",
     "client_data mask=0x8300 items=0x80000000 health=-100 current_ammo=0 shells=0 nails=0 rockets=0 cells=0 "
     "weapon=0"},
    {"10 11 00", "stop_sound value=17"},
    {"11 01 4f", "update_colors player=1 colors=0x4f"},
    {"12 08 00 10 00 18 00 f0 00 7f 49 14",
     "particle x=1 y=2 z=3 velocity0=-16 velocity1=0 velocity2=127 color=73 count=20"},
    {"13 03 04 08 00 10 00 18 00", "damage armor=3 health=4 x=1 y=2 z=3"},
    {"14 01 00 00 00 08 00 02 10 00 80 18 00 ff",
     "spawn_static model=1 frame=0 colormap=0 skin=0 x=1 angle0=2.8125 y=2 angle1=180 z=3 angle2=358.59375"},
    {"15", "spawn_binary"},
    {"16 bf 01 02 00 01 00 f8 ff 00 f0 ff 40 e8 ff ff",
     "spawn_baseline entity=447 model=2 frame=0 colormap=1 skin=0 x=-1 angle0=0 y=-2 angle1=90 z=-3 "
     "angle2=358.59375"},
    {"17 03 08 00 10 00 18 00", "temp_entity type=3 x=1 y=2 z=3"},
    {"17 05 01 00 08 00 10 00 18 00 00 01 00 02 00 03",
     "temp_entity type=5 source=1 x=1 y=2 z=3 end_x=32 end_y=64 end_z=96"},
    {"17 0c 08 00 10 00 18 00 d0 08", "temp_entity type=12 x=1 y=2 z=3 color_start=208 color_length=8"},
    {"17 0d 01 00 08 00 10 00 18 00 00 01 00 02 00 03",
     "temp_entity type=13 source=1 x=1 y=2 z=3 end_x=32 end_y=64 end_z=96"},
    {"17 0e", "temp_entity type=14"},
    {"18 01", "set_pause state=1"},
    {"19 02", "signon_num stage=2"},
    {"1a 42 00", R"(center_print text="B")"},
    {"1b", "killed_monster"},
    {"1c", "found_secret"},
    {"1d 08 00 10 00 18 00 04 ff 02", "spawn_static_sound x=1 y=2 z=3 sound=4 volume=255 attenuation=2"},
    {"1e", "intermission"},
    {"1f 65 00", R"(finale text="e")"},
    {"20 02 03", "cd_track from=2 to=3"},
    {"21", "sell_screen"},
    // Entity updates: no field, each field alone, all of them, and odd masks.
    {"80 05", "entity_update mask=0x0 entity=5"},
    {"a0 05", "entity_update mask=0x20 entity=5"},
    {"81 00 05", "entity_update mask=0x1 entity=5"},
    {"81 80 05 00 00 80 3f 00 00 00 3f",
     "entity_update mask=0x8001 entity=5 transparency_kind=1 transparency_alpha=0.5"},
    {"81 80 05 00 00 00 40 00 00 00 3f 00 00 80 3f",
     "entity_update mask=0x8001 entity=5 transparency_kind=2 transparency_alpha=0.5 fullbright=1"},
    {"81 04 05 07", "entity_update mask=0x401 entity=5 model=7"},
    {"c0 05 07", "entity_update mask=0x40 entity=5 frame=7"},
    {"81 08 05 03", "entity_update mask=0x801 entity=5 colormap=3"},
    {"81 10 05 03", "entity_update mask=0x1001 entity=5 skin=3"},
    {"81 20 05 03", "entity_update mask=0x2001 entity=5 effects=3"},
    {"82 05 08 00", "entity_update mask=0x2 entity=5 x=1"},
    {"84 05 10 00", "entity_update mask=0x4 entity=5 y=2"},
    {"88 05 18 00", "entity_update mask=0x8 entity=5 z=3"},
    {"81 01 05 40", "entity_update mask=0x101 entity=5 angle0=90"},
    {"90 05 40", "entity_update mask=0x10 entity=5 angle1=90"},
    {"81 02 05 40", "entity_update mask=0x201 entity=5 angle2=90"},
    {"81 40 ff ff", "entity_update mask=0x4001 entity=-1"},
    {"81 40 b8 01", "entity_update mask=0x4001 entity=440"},
    {"ff 7f 2c 01 01 02 03 04 05 ac ff 01 a1 00 80 ff 7f ff",
     "entity_update mask=0x7f7f entity=300 model=1 frame=2 colormap=3 skin=4 effects=5 x=-10.5 angle0=1.40625 "
     "y=20.125 angle1=180 z=4095.875 angle2=358.59375"},
};

// Printing the bytes must give exactly the line, and reading the line must give exactly the bytes
// with no fault. The float rows show that the printed form keeps the stored value: -0, inf and
// 1e-45 come back unchanged, and a NaN is written with its bits, so its payload survives the trip.
TEST(MessageTextTest, EveryMessageBothWays) {
  for (const Case& c : kMessages) {
    SCOPED_TRACE(c.text);
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    EXPECT_EQ(LinesOf(bytes), std::string(c.text) + "\n");
    std::string fault;
    EXPECT_EQ(BytesOf(c.text, &fault), bytes);
    EXPECT_EQ(fault, "");
  }
}

// Like Case, plus the protocol to print and read under; the same message can take different bytes
// from one protocol to another.
struct ProtocolCase {
  msg::Protocol protocol;
  const char* bytes;
  const char* text;
};
// The kinds past the original table, the extension fields, and coordinates
// and angles in every width, each as its exact stored value.
const ProtocolCase kProtocolMessages[] = {
    {{15, 0}, "22 00", "cut_scene text=\"\""},
    {{15, 0}, "25 73 6b 79 00", "sky_box name=\"sky\""},
    {{666, 0}, "28", "background_flash"},
    {{666, 0}, "29 0a 14 1e 28 64 00", "fog density=10 red=20 green=30 blue=40 time=100"},
    {{666, 0},
     "2a 05 00 0f 2c 01 02 01 03 04 10 00 00 20 00 40 30 00 80 7f 10",
     "spawn_baseline2 entity=5 bits=0xf model=300 frame=258 colormap=3 skin=4 x=2 angle0=0 y=4 angle1=90 z=6 "
     "angle2=180 alpha=127 scale=16"},
    {{666, 0},
     "2b 00 05 06 00 00 08 00 00 10 00 00 18 00 00",
     "spawn_static2 bits=0x0 model=5 frame=6 colormap=0 skin=0 x=1 angle0=0 y=2 angle1=0 z=3 angle2=0"},
    {{666, 0},
     "2c 08 00 10 00 18 00 2c 01 ff 40",
     "spawn_static_sound2 x=1 y=2 z=3 sound=300 volume=255 attenuation=64"},
    {{15, 0}, "34 41 00", "achievement id=\"A\""},
    {{666, 0}, "38 10 2c 01", "local_sound mask=0x10 sound=300"},
    {{666, 0},
     "06 18 10 27 03 2c 01 08 00 10 00 18 00",
     "sound mask=0x18 entity=10000 channel=3 sound=300 x=1 y=2 z=3"},
    {{666, 0},
     "0f 00 82 81 03 00 00 00 00 64 00 01 02 03 04 05 06 01 07 08",
     "client_data mask=0x3818200 items=0x0 health=100 current_ammo=1 shells=2 nails=3 rockets=4 cells=5 weapon=6 "
     "weapon_model_high=1 weapon_frame_high=7 weapon_alpha=8"},
    {{666, 0},
     "81 80 1f 07 32 02 03 04 05",
     "entity_update mask=0x1f8001 entity=7 alpha=50 scale=2 frame_high=3 "
     "model_high=4 lerp_finish=5"},
    {{15, 0},
     "81 80 07 00 00 00 00 00 00 00 00",
     "entity_update mask=0x8001 entity=7 transparency_kind=0 transparency_alpha=0"},
    {{666, 0}, "17 0c 08 00 10 00 18 00 d0 08", "temp_entity type=12 x=1 y=2 z=3 color_start=208 color_length=8"},
    {{999, 0x82},
     "17 0c 10 00 00 00 20 00 00 00 30 00 00 00 d0 08",
     "temp_entity type=12 x=1 y=2 z=3 color_start=208 color_length=8"},
    {{999, 0x0A},
     "17 0d 01 00 01 00 00 02 00 00 03 00 00 04 00 80 05 00 00 06 00 00",
     "temp_entity type=13 source=1 x=1 y=2 z=3 end_x=4.5 end_y=5 end_z=6"},
    {{15, 0},
     "0b e7 03 00 00 82 00 00 00 01 00 48 00 00 00",
     "server_info version=999 flags=0x82 maxclients=1 multiplay=0 level=\"H\" models=[] sounds=[]"},
    {{999, 0x82}, "83 01 07 a8 86 01 00 01 40", "entity_update mask=0x103 entity=7 x=6250.5 angle0=90.0054931640625"},
    {{999, 0x82}, "83 01 07 f8 ff ff ff ff ff", "entity_update mask=0x103 entity=7 x=-0.5 angle0=359.9945068359375"},
    {{999, 0x0A}, "83 01 07 fe ff 80 00 40", "entity_update mask=0x103 entity=7 x=-1.5 angle0=90"},
    {{999, 0x14}, "83 01 07 00 00 c0 7f 00 00 b4 42", "entity_update mask=0x103 entity=7 x=nan:0x7fc00000 angle0=90"},
    {{999, 0x14}, "0a 00 00 00 80 cd cc cc 3d 00 00 80 ff", "set_angle angle0=-0 angle1=0.1 angle2=-inf"},
};

// The same two-way check as above, under each case's protocol. The temp_entity type=12 rows print
// the same line from ten bytes under one protocol and from sixteen under another, so reading must
// take the width from the protocol, not from the text.
TEST(MessageTextTest, EveryProtocolsFieldsBothWays) {
  for (const ProtocolCase& c : kProtocolMessages) {
    SCOPED_TRACE(c.text);
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    EXPECT_EQ(LinesOf(bytes, c.protocol), std::string(c.text) + "\n");
    std::string fault;
    EXPECT_EQ(BytesOf(c.text, &fault, c.protocol), bytes);
    EXPECT_EQ(fault, "");
  }
}

// Values that do not fit the width stored under the protocol are refused rather than wrapped. The
// column is the first character of the bad value: "damage armor=1 health=1 x=" is 26 characters
// long, so x's value starts at column 27, and "entity_update mask=" is 19 long, so the mask's
// value is at 20.
TEST(MessageTextTest, WideValuesThatDoNotFitAreRefused) {
  struct Fault {
    msg::Protocol protocol;
    const char* line;
    const char* fault;
  };
  // The same mask can fit under one protocol and not under another: the {666, 0} row accepts bits
  // from 0x10000 up only together with bit 0x8000, while {15, 0} limits the mask to 65535.
  const Fault faults[] = {
      {{999, 0x0A}, "damage armor=1 health=1 x=40000 y=0 z=0", "27: x: out of range"},
      {{999, 0x82}, "damage armor=1 health=1 x=1e12 y=0 z=0", "27: x: out of range"},
      {{999, 0x82}, "damage armor=1 health=1 x=nan y=0 z=0", "27: x: not a valid coordinate (sixteenths in 32 bits)"},
      {{666, 0},
       "entity_update mask=0x10001 entity=1 alpha=1",
       "20: mask bits 0x10000 and up need bit 0x8000 (a third mask byte)"},
      {{15, 0}, "entity_update mask=0x18001 entity=1 alpha=1", "20: mask: out of range (0 to 65535)"},
      {{15, 0}, "sky_box name=\"a\" x=1", "18: no field 'x' in sky_box"},
      {{15, 0},
       "server_info version=15 flags=0x2 maxclients=1 multiplay=0 level=\"\" models=[] sounds=[]",
       "24: field 'flags' is not stored with these values (its mask bit, index or type leaves it out)"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.line);
    std::string fault;
    // Only the fault is checked here; the bytes left by a failed read are ignored.
    BytesOf(f.line, &fault, f.protocol);
    EXPECT_EQ(fault, f.fault);
  }
}

TEST(MessageTextTest, FieldsMayComeInAnyOrderAndValuesBetweenStepsTruncate) {
  std::string fault;
  // Fields may come in any order, and armor may be written in hex. y=2.1 and x=1.1 give the same
  // bytes as y=2 and x=1 in the damage row of kMessages, because a value between steps truncates.
  EXPECT_EQ(BytesOf("damage z=3 y=2.1 x=1.1 health=4 armor=0x3", &fault), Hex("13 03 04 08 00 10 00 18 00"));
  EXPECT_EQ(fault, "");
  // Angles wrap and truncate too: 360 gives the byte that 0 gives in the set_angle row of
  // kMessages, and 359.9 gives the byte that 358.59375 gives.
  EXPECT_EQ(BytesOf("set_angle angle0=-90 angle1=360 angle2=359.9", &fault), Hex("0a c0 00 ff"));
  EXPECT_EQ(fault, "");
}

// Once a message fails to decode, it and every byte after it up to the end of the block print as
// one raw line of hex pairs, while messages decoded before it stay as they are.
TEST(MessageTextTest, WhatDoesNotDecodeStaysRawToTheBlocksEnd) {
  EXPECT_EQ(LinesOf(Hex("01 22 01 01")), "nop\nraw 22 01 01\n");
  EXPECT_EQ(LinesOf(Hex("07 00 00 c0 3f 06 03 c8")), "time seconds=1.5\nraw 06 03 c8\n");
  // A print whose text lacks the closing zero byte seen in the table's print rows also goes raw,
  // starting at its type byte.
  EXPECT_EQ(LinesOf(Hex("08 61 62")), "raw 08 61 62\n");
  EXPECT_EQ(LinesOf(Hex("83 05")), "raw 83 05\n");
  // No bytes print no lines at all, not even an empty one.
  EXPECT_EQ(LinesOf({}), "");
}

// Columns count from 1. A missing field points one past the end of the line: "time" is 4
// characters and the fault is at 5. A repeated field points at its second name: "time seconds=1 "
// is 15 characters and the fault is at 16. An unknown message name has no column, because ReadLine
// writes that text itself.
TEST(MessageTextTest, FaultsSayWhichFieldAndWhere) {
  struct Fault {
    const char* line;
    const char* fault;
  };
  const Fault faults[] = {
      {"frob x=1", "unknown message"},
      {"time", "5: field 'seconds' missing"},
      {"time secs=1", "6: no field 'secs' in time"},
      {"time seconds=x", "14: seconds: not a valid float"},
      {"time seconds=1e99", "14: seconds: out of range"},
      {"time seconds=1 seconds=2", "16: field 'seconds' given twice"},
      {"time seconds=\"1\"", "14: seconds: not a valid float"},
      {"time seconds", "13: '=' expected after field name"},
      {"time seconds=", "14: value missing"},
      {"time seconds=1,", "15: unexpected ','"},
      {"nop x=1", "5: no field 'x' in nop"},
      {"update_stat index=256", "19: index: out of range (0 to 255)"},
      {"update_stat index=1 value=5",
       "21: field 'value' is not stored with these values (its mask bit, index or "
       "type leaves it out)"},
      {"update_stat index=2", "20: field 'value' missing"},
      {"sound mask=0x0 volume=3 channel=0 entity=1 sound=1 x=0 y=0 z=0",
       "16: field 'volume' is not stored with these values (its mask bit, index or type leaves it out)"},
      {"sound mask=0x0 channel=8 entity=1 sound=1 x=0 y=0 z=0", "24: channel: out of range (0 to 7)"},
      {"sound mask=0x0 channel=0 entity=8192 sound=1 x=0 y=0 z=0", "33: entity: out of range (0 to 8191)"},
      {"damage armor=1 health=1 x=4096 y=0 z=0", "27: x: out of range"},
      {"damage armor=1 health=1 x=1 y=0 z=-4096.5", "35: z: out of range"},
      {"set_angle angle0=720 angle1=0 angle2=0", "18: angle0: out of range"},
      {"print text=hello", "12: a quoted string expected"},
      {"print text=\"a", "14: string not closed (a '\"' is missing)"},
      {"print text=\"a\"b", "15: unexpected 'b'"},
      {"print text=\"a\\x00\"", "14: a string cannot hold a zero byte"},
      {"print text=[\"a\"]", "12: a quoted string expected"},
      {"light_style style=0 value=\"m\" value=\"n\"", "31: field 'value' given twice"},
      {"server_info version=1 maxclients=1 multiplay=0 level=\"\" models=[\"a\",] sounds=[]",
       "69: a quoted name expected in the list"},
      {"server_info version=1 maxclients=1 multiplay=0 level=\"\" models=[\"a\" \"b\"] sounds=[]",
       "68: ',' or ']' expected in the list"},
      {"server_info version=1 maxclients=1 multiplay=0 level=\"\" models=[\"\"] sounds=[]",
       "65: a name in a list cannot be empty"},
      {"server_info version=1 maxclients=1 multiplay=0 level=\"\" models=\"a\" sounds=[]",
       "64: a list of names expected, [\"a\",\"b\"]"},
      {"entity_update mask=0x80 entity=1", "20: mask bit 0x80 marks the message; it is not a field bit"},
      {"entity_update mask=0x400 entity=1 model=1", "20: mask bits 0x100 and up need bit 0x1 (a second mask byte)"},
      {"entity_update mask=0x10000 entity=1", "20: mask: out of range (0 to 65535)"},
      {"entity_update mask=0x0 entity=256", "31: entity: out of range (0 to 255)"},
      {"entity_update mask=0x4001 entity=32768", "34: entity: out of range (-32768 to 32767)"},
      {"entity_update mask=0x0 entity=1 model=2",
       "33: field 'model' is not stored with these values (its mask bit, index or type leaves it out)"},
      {"update_frags client=1 frags=-32769", "29: frags: out of range (-32768 to 32767)"},
  };
  // BytesOf also checks that the one-pass read and the field-by-field read give the same fault
  // text for each line.
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.line);
    std::string fault;
    BytesOf(f.line, &fault);
    EXPECT_EQ(fault, f.fault);
  }
}

}  // namespace
}  // namespace kel::textform
