/*
 * Tests the message protocol layer by checking that decoding, re-encoding, the fast length
 * functions and the message walk all agree for each protocol version and flag word. A table of
 * messages written as hex pairs drives one round-trip test per case. Other tests sweep every
 * extension mask byte, check how the 999 flag word picks coordinate and angle encodings, and check
 * that ForEachMessage switches protocol at server info and version messages. Hex turns the table
 * strings into bytes, and the Protocol constants name the version and flag pairs the cases share.
 */
#include "message/protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "message/demo_reader.h"
#include "message/message.h"
#include "tiny_demo.h"

namespace kel::msg {
namespace {

using test::Bytes;

// Reads whitespace-separated hex tokens into bytes, so "22 00" yields {0x22, 0x00}. std::stoul
// throws on a token that starts with no hex digit, which fails the test instead of dropping a
// byte.
Bytes Hex(const std::string& text) {
  Bytes bytes;
  std::istringstream in(text);
  std::string pair;
  while (in >> pair) bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
  return bytes;
}

// Version and flag word pairs shared by the cases. Under 999 the flag word picks coordinate and
// angle widths, as the precedence test below checks, while 15 and 666 use zero.
constexpr Protocol k15{kProtocol15, 0};
constexpr Protocol k666{kProtocol666, 0};
constexpr Protocol k999Default{kProtocol999, 0};
constexpr Protocol k999Wide{kProtocol999, 0x82};     // 32-bit coordinates, short angles
constexpr Protocol k999Float{kProtocol999, 0x14};    // float coordinates and angles
constexpr Protocol k999Medium{kProtocol999, 0x0A};   // 24-bit coordinates, short angles
// IsDecodable rejects this pair, yet the spawn baseline case still decodes and re-encodes under
// it, so DecodeMessage itself does not refuse these bits.
constexpr Protocol k999Unknown{kProtocol999, 0x41};  // bits of no known meaning

// One table row. what labels failures through SCOPED_TRACE, bytes holds exactly one whole message
// as hex for Hex, and name is what MessageName must return for the decoded message.
struct ProtocolCase {
  const char* what;
  Protocol protocol;
  const char* bytes;
  std::string_view name;
};

// Every kind and field whose layout the protocol changes, in each width.
constexpr ProtocolCase kCases[] = {
    {"cut scene, protocol 15", k15, "22 00", "cut_scene"},
    {"cut scene with text", k666, "22 61 62 00", "cut_scene"},
    {"sky box", k15, "25 73 6b 79 00", "sky_box"},
    {"background flash", k666, "28", "background_flash"},
    {"fog", k666, "29 0a 14 1e 28 64 00", "fog"},
    {"spawn baseline 2, small", k666, "2a 05 00 00 01 02 03 04 10 00 00 20 00 40 30 00 80", "spawn_baseline2"},
    {"spawn baseline 2, every bit", k666, "2a 05 00 0f 2c 01 02 01 03 04 10 00 00 20 00 40 30 00 80 7f 10",
     "spawn_baseline2"},
    {"spawn static 2", k999Wide, "2b 03 2c 01 02 01 03 04 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
     "spawn_static2"},
    {"static sound 2", k666, "2c 08 00 10 00 18 00 2c 01 ff 40", "spawn_static_sound2"},
    {"achievement", k15, "34 41 43 48 00", "achievement"},
    {"local sound, byte", k666, "38 00 05", "local_sound"},
    {"local sound, short", k666, "38 10 2c 01", "local_sound"},
    {"sound, large entity and sound", k666, "06 18 10 27 03 2c 01 08 00 10 00 18 00", "sound"},
    {"sound, large bits in 15 are no fields", k15, "06 18 3a 00 09 08 00 10 00 18 00", "sound"},
    {"client data, third mask byte", k666, "0f 01 82 01 16 00 00 00 00 64 00 01 02 03 04 05 06 01", "client_data"},
    {"client data, fourth mask byte", k666, "0f 00 82 81 03 00 00 00 00 64 00 01 02 03 04 05 06 01 07 08",
     "client_data"},
    {"client data, bit 15 in 15 is a flag", k15, "0f 00 82 00 00 00 00 64 00 01 02 03 04 05 06", "client_data"},
    {"update, third mask byte", k666, "81 80 01 07 32", "entity_update"},
    {"update, scale before the high bytes", k666, "81 80 9f 07 32 02 03 04 05 06", "entity_update"},
    {"update, fourth mask byte", k666, "81 80 80 00 07", "entity_update"},
    // Under 15 bit 15 brings the transparency floats: kind, alpha, and fullbright for kind 2.
    {"update, bit 15 in 15, kind 1", k15, "81 80 07 00 00 80 3f 00 00 00 3f", "entity_update"},
    {"update, bit 15 in 15, kind 2", k15, "81 80 07 00 00 00 40 00 00 00 3f 00 00 80 3f", "entity_update"},
    {"update, 32-bit origin, short angles", k999Wide, "83 01 07 a0 86 01 00 00 40", "entity_update"},
    {"update, 24-bit origin", k999Medium, "83 01 07 ff ff 80 00 40", "entity_update"},
    {"update, float origin and angle", k999Float, "83 01 07 00 00 c0 7f 00 00 b4 42", "entity_update"},
    {"server info of 999 with its flags", k15, "0b e7 03 00 00 82 00 00 00 01 00 48 00 00 00", "server_info"},
    {"set angle, short", k999Wide, "0a 00 40 00 80 ff ff", "set_angle"},
    {"set angle, float", k999Float, "0a 00 00 b4 42 00 00 00 00 00 00 80 bf", "set_angle"},
    {"particle, 32-bit", k999Wide, "12 10 00 00 00 20 00 00 00 30 00 00 00 f0 10 00 49 14", "particle"},
    {"damage, 24-bit", k999Medium, "13 03 04 01 00 80 02 00 00 fd ff ff", "damage"},
    {"temp entity beam, float", k999Float,
     "17 05 07 00 00 00 80 3f 00 00 00 40 00 00 40 40 00 00 80 40 00 00 a0 40 00 00 c0 40", "temp_entity"},
    {"temp entity explosion 2, 666", k666, "17 0c 08 00 10 00 18 00 d0 08", "temp_entity"},
    {"temp entity explosion 2, 32-bit", k999Wide, "17 0c 10 00 00 00 20 00 00 00 30 00 00 00 d0 08", "temp_entity"},
    {"temp entity explosion 2, float", k999Float, "17 0c 00 00 80 3f 00 00 00 40 00 00 40 40 f0 10", "temp_entity"},
    {"temp entity beam 13, 666", k666, "17 0d 07 00 08 00 10 00 18 00 20 00 28 00 30 00", "temp_entity"},
    {"temp entity beam 13, 24-bit", k999Medium, "17 0d 07 01 01 00 80 02 00 00 03 00 ff 04 00 00 05 00 00 fa ff 10",
     "temp_entity"},
    {"temp entity beam 13, 32-bit", k999Wide,
     "17 0d 07 00 10 00 00 00 20 00 00 00 30 00 00 00 40 00 00 00 50 00 00 00 60 00 00 00", "temp_entity"},
    {"temp entity 14 carries nothing, 999", k999Wide, "17 0e", "temp_entity"},
    {"static sound, 32-bit", k999Wide, "1d 10 00 00 00 20 00 00 00 30 00 00 00 02 ff 40", "spawn_static_sound"},
    {"spawn baseline, flags without a layout change", k999Unknown, "16 01 00 02 00 01 00 08 00 10 10 00 20 18 00 30",
     "spawn_baseline"},
    {"update, default widths of 999", k999Default, "83 01 07 08 00 40", "entity_update"},
};

// Each case must be consumed exactly to its last byte by DecodeMessage, MessageEnd, StepMessage
// and, when it answers, KnownLength. Re-encoding the decoded message must give back the same
// bytes.
TEST(ProtocolTest, EveryWidthAndExtensionRoundTrips) {
  for (const ProtocolCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = Hex(c.bytes);
    const ByteSpan span{bytes.data(), bytes.size()};
    const Decoded d = DecodeMessage(span, 0, c.protocol);
    ASSERT_EQ(d.status, DecodeStatus::kOk);
    EXPECT_EQ(d.end, bytes.size());
    EXPECT_EQ(MessageName(d.message), c.name);
    // Status starts at kCut so the next check proves MessageEnd wrote kOk rather than leaving the
    // initial value in place.
    DecodeStatus status = DecodeStatus::kCut;
    EXPECT_EQ(MessageEnd(span, 0, c.protocol, &status), bytes.size());
    EXPECT_EQ(status, DecodeStatus::kOk);
    Bytes encoded;
    EncodeMessage(d.message, c.protocol, encoded);
    // Byte-exact equality means the decoder must keep every mask bit and width choice it read, not
    // just the field values.
    EXPECT_EQ(encoded, bytes);
    // The fast lengths know it whole or not at all.
    const size_t known = KnownLength(bytes.data(), bytes.size(), c.protocol);
    EXPECT_TRUE(known == 0 || known == bytes.size()) << known;
    EXPECT_EQ(StepMessage(span, 0, c.protocol, &status), bytes.size());
    // One byte less is a cut message in every protocol.
    const ByteSpan shorter{bytes.data(), bytes.size() - 1};
    // Every case has at least one byte, so the size minus one cannot wrap; the one-byte case
    // becomes an empty span.
    EXPECT_EQ(DecodeMessage(shorter, 0, c.protocol).status, DecodeStatus::kCut);
  }
}

// The stored raw values must convert through CoordValue and AngleDegrees according to the width
// the protocol flags select.
TEST(ProtocolTest, WideValuesReadAsTheirEncodingSays) {
  const Bytes wide = Hex("83 01 07 a0 86 01 00 00 40");
  const auto update = std::get<EntityUpdate>(DecodeMessage({wide.data(), wide.size()}, 0, k999Wide).message);
  // The expected value 100000/16 shows that a 32-bit coordinate is read as sixteenths of a unit.
  EXPECT_EQ(CoordValue(update.origin[0], k999Wide.Coords()), 100000.0 / 16);
  EXPECT_EQ(AngleDegrees(update.angles[0], k999Wide.Angles()), 90.0);

  const Bytes medium = Hex("83 01 07 ff ff 80 00 40");  // -1 whole, 128/255
  const auto m = std::get<EntityUpdate>(DecodeMessage({medium.data(), medium.size()}, 0, k999Medium).message);
  // EXPECT_NEAR is used because 128/255 has no exact binary form.
  EXPECT_NEAR(CoordValue(m.origin[0], k999Medium.Coords()), -1 + 128.0 / 255, 1e-9);

  const Bytes floats = Hex("83 01 07 00 00 c0 7f 00 00 b4 42");  // a NaN coordinate, 90 degrees
  const auto f = std::get<EntityUpdate>(DecodeMessage({floats.data(), floats.size()}, 0, k999Float).message);
  // A NaN never compares equal, even to itself, so std::isnan is checked instead of EXPECT_EQ.
  EXPECT_TRUE(std::isnan(CoordValue(f.origin[0], k999Float.Coords())));
  EXPECT_EQ(AngleDegrees(f.angles[0], k999Float.Angles()), 90.0);
}

TEST(ProtocolTest, EncodingsFollowThePrecedenceOfTheFlags) {
  struct FlagCase {
    uint32_t flags;
    CoordEncoding coords;
    AngleEncoding angles;
  };
  // Read off the table: 0x08 alone gives 24-bit coordinates but 0x88 gives 32-bit, so the 0x80 bit
  // outranks 0x08, and adding 0x10 gives float, which outranks both. 0x88 keeps byte angles while
  // 0x82 gives short ones, 0x06 gives float angles, and 0x20 changes nothing.
  constexpr FlagCase kFlags[] = {
      {0x00, CoordEncoding::k16, AngleEncoding::k8},    {0x82, CoordEncoding::k32, AngleEncoding::k16},
      {0x08, CoordEncoding::k24, AngleEncoding::k8},    {0x88, CoordEncoding::k32, AngleEncoding::k8},
      {0x98, CoordEncoding::kFloat, AngleEncoding::k8}, {0x06, CoordEncoding::k16, AngleEncoding::kFloat},
      {0x20, CoordEncoding::k16, AngleEncoding::k8},
  };
  for (const FlagCase& c : kFlags) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ((Protocol{kProtocol999, c.flags}.Coords()), c.coords);
    EXPECT_EQ((Protocol{kProtocol999, c.flags}.Angles()), c.angles);
    // The flags word means nothing outside 999.
    EXPECT_EQ((Protocol{kProtocol666, c.flags}.Coords()), CoordEncoding::k16);
  }
  // Known flag bits pass, while unknown bits, a high bit and an unknown version fail.
  EXPECT_TRUE(IsDecodable({kProtocol999, 0x82}));
  EXPECT_FALSE(IsDecodable({kProtocol999, 0x41}));
  EXPECT_FALSE(IsDecodable({kProtocol999, 0x80000000u}));
  EXPECT_FALSE(IsDecodable({42, 0}));
}

// Every third and fourth mask byte of an update and of client data decodes,
// encodes back and ends where the fields say.
TEST(ProtocolTest, EveryExtensionMaskRoundTrips) {
  for (uint32_t third = 0; third < 256; ++third) {
    for (const uint32_t fourth : {0u, 0x01u, 0x02u, 0x03u, 0xFFu}) {
      // A fourth mask byte is present only when the third has its 0x80 bit, so nonzero fourth
      // values are tried only then.
      if (fourth != 0 && !(third & 0x80)) continue;
      Bytes update = {0x81, 0x80, static_cast<uint8_t>(third)};
      if (third & 0x80) update.push_back(static_cast<uint8_t>(fourth));
      update.push_back(7);  // entity
      Bytes client = {0x0F, 0x00, 0x82, static_cast<uint8_t>(third)};
      if (third & 0x80) client.push_back(static_cast<uint8_t>(fourth));
      // The same client data prefix the table's client data cases use, placed ahead of the filler.
      client.insert(client.end(), {0, 0, 0, 0, 100, 0, 1, 2, 3, 4, 5, 6});
      // Twelve filler bytes give the extension fields something to read; the filler values 1 to 12
      // are arbitrary.
      for (int k = 0; k < 12; ++k) {
        update.push_back(static_cast<uint8_t>(k + 1));
        client.push_back(static_cast<uint8_t>(k + 1));
      }
      for (const Bytes* bytes : {&update, &client}) {
        const ByteSpan span{bytes->data(), bytes->size()};
        const Decoded d = DecodeMessage(span, 0, k666);
        ASSERT_NE(d.status, DecodeStatus::kUnknown);
        if (d.status != DecodeStatus::kOk) continue;  // fewer fields than the filler: cut is not possible here
        Bytes encoded;
        EncodeMessage(d.message, k666, encoded);
        // Only the decoded prefix is compared, since the filler after d.end is not part of the
        // message.
        ASSERT_EQ(encoded, Bytes(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(d.end)))
            << third << " " << fourth;
        DecodeStatus status = DecodeStatus::kCut;
        // MessageEnd must stop exactly where the full decode stopped for every mask combination.
        ASSERT_EQ(MessageEnd(span, 0, k666, &status), d.end);
      }
    }
  }
}

// The lengths the masks give equal the field lists' in every width, for
// every type byte, second mask byte and a choice of extension bytes.
TEST(ProtocolTest, EveryUpdateMaskHasItsFieldListsLengthInEveryWidth) {
  // MessageEnd must match DecodeMessage in both end and status for every update type byte and
  // every second mask byte, under three choices of third byte and five width settings.
  for (const Protocol& protocol : {k666, k999Default, k999Wide, k999Float, k999Medium}) {
    for (uint32_t type = 0x80; type < 0x100; ++type) {
      for (uint32_t more = 0; more < 256; ++more) {
        for (const uint32_t third : {0x00u, 0x1Fu, 0x9Fu}) {
          // Sixty-four bytes of 0x01 give each field nonzero filler. Byte 3 holds 0x03, which
          // serves as the fourth mask byte when the third byte is 0x9F.
          Bytes bytes(64, 0x01);
          bytes[0] = static_cast<uint8_t>(type);
          bytes[1] = static_cast<uint8_t>(more);
          bytes[2] = static_cast<uint8_t>(third);
          bytes[3] = 0x03;
          const ByteSpan span{bytes.data(), bytes.size()};
          DecodeStatus status = DecodeStatus::kCut;
          const size_t end = MessageEnd(span, 0, protocol, &status);
          const Decoded d = DecodeMessage(span, 0, protocol);
          ASSERT_EQ(end, d.end) << protocol.version << " " << protocol.flags << " " << type << " " << more << " "
                                << third;
          // Status is compared as well, so a mask whose fields run past the 64 bytes must be
          // reported the same way by both readers.
          ASSERT_EQ(status, d.status);
        }
      }
    }
  }
}

// The walk follows each server info and version message, and each level is
// read in its own protocol.
TEST(ProtocolTest, TheWalkCarriesTheProtocolFromLevelToLevel) {
  // Builds one block: a server info under 15 that announces 999 with flags 0x82, an update in that
  // wide layout, a version message back to 15, and then an update in the layout of 15.
  Bytes block;
  ServerInfo info;
  info.version = kProtocol999;
  info.flags = 0x82;
  EncodeMessage(info, k15, block);
  // The offsets are recorded before each update is appended, so the positions the walk reports can
  // be checked.
  const size_t update999 = block.size();
  EncodeMessage(EntityUpdate{.typeByte = 0x83, .moreBits = 0x01, .entity = 7, .origin = {100000, 0, 0}}, k999Wide,
                block);
  EncodeMessage(Version{15}, k999Wide, block);  // keeps the flags, which mean nothing under 15
  const size_t update15 = block.size();
  EncodeMessage(EntityUpdate{.typeByte = 0x83, .moreBits = 0x01, .entity = 7, .origin = {800, 0, 0}}, k15, block);
  // ForEachMessage changes this in place as it passes info and version messages, so its final
  // value is checked after the walk.
  Protocol protocol;
  std::vector<std::pair<size_t, int32_t>> origins;
  const MessageWalk walk =
      ForEachMessage(ByteSpan{block.data(), block.size()}, protocol, [&](size_t at, const Decoded& d) {
        if (const auto* u = std::get_if<EntityUpdate>(&d.message)) origins.emplace_back(at, u->origin[0]);
      });
  EXPECT_EQ(walk.status, DecodeStatus::kOk);
  // Both updates appear at their own offsets with their own origins, so each one was read in the
  // protocol in force at that point.
  EXPECT_EQ(origins, (std::vector<std::pair<size_t, int32_t>>{{update999, 100000}, {update15, 800}}));
  // The flags 0x82 survive the switch to 15, yet Coords() still gives 16-bit, so the flags have no
  // effect outside 999.
  EXPECT_EQ(protocol, (Protocol{kProtocol15, 0x82}));
  EXPECT_EQ(protocol.Coords(), CoordEncoding::k16);
}

// A server info cut before its flags word is a cut message, not a guess.
TEST(ProtocolTest, AServerInfoCutBeforeItsFlagsIsCut) {
  // The bytes stop partway through the flags word, so the decoder must report kCut instead of
  // returning an info with its flags missing.
  const Bytes bytes = Hex("0b e7 03 00 00 82 00");
  EXPECT_EQ(DecodeMessage({bytes.data(), bytes.size()}, 0, k15).status, DecodeStatus::kCut);
}

}  // namespace
}  // namespace kel::msg
