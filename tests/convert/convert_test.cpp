/*
 * Tests converting demos between protocols 15, 666 and 999 with its flag variants: round trips
 * that must give back the exact bytes, values carried into each target's coordinate and angle
 * encodings, refusals that name the block, offset and field that does not fit, the counts --lossy
 * reports, and the command's handling of arguments and files. Demos are built in memory with
 * TinyDemo from encoded messages, converted through ConvertDemo into a string stream, and read
 * back with DemoReader and ForEachMessage. Command-level cases run ProtocolMain in a scratch
 * directory; the last cases run the built program and the fuzz property.
 */
#include "convert/convert.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../fuzz/check_convert.h"
#include "command_support.h"
#include "convert/protocol_command.h"
#include "message/fields.h"
#include "run_shell.h"
#include "scratch_dir.h"
#include "tiny_demo.h"

namespace kel::convert {
namespace {

using msg::Protocol;
using test::Bytes;
using test::TinyDemo;

// The usage line handed to RunCommand for ProtocolMain; each usage error in ArgumentsAndFiles must
// end with it after a "usage: " prefix.
constexpr char kUsage[] = "kel --protocol N IN.dem OUT.dem [--flags HEX] [--lossy] [--force]";

// Encodes one message in the given protocol into a fresh byte vector; most callers keep the
// default protocol.
Bytes Encode(const msg::Message& m, const Protocol& p = msg::kDefaultProtocol) {
  Bytes b;
  msg::EncodeMessage(m, p, b);
  return b;
}

// Explicit lengths keep the embedded nulls that separate the names and the extra null at the end;
// a view made from the literal alone would stop at the first null.
constexpr std::string_view kModels("maps/far.bsp\0progs/player.mdl\0\0", 31);
constexpr std::string_view kSounds("weapons/r_exp3.wav\0\0", 20);

// The message itself is always encoded in the default protocol; p reaches only its version and
// flags fields, which set the protocol the following messages decode with.
Bytes Info(const Protocol& p) {
  msg::ServerInfo info;
  info.version = p.version;
  info.flags = p.flags;
  info.maxclients = 4;
  info.multiplay = 1;
  info.level = "Far Away";
  info.models.raw = kModels;
  info.sounds.raw = kSounds;
  return Encode(info, msg::kDefaultProtocol);
}

// Raw IEEE bits of a float, for fields that carry float encodings as integers, such as float
// coordinates and the transparency floats.
uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// A protocol-15 demo holding every kind of message, coordinates at both ends
// of the range and angles at every width's edge.
Bytes EveryKindDemo() {
  const Protocol p15;
  msg::EntityUpdate update;
  update.typeByte = 0x80 | 0x7F;  // every bit of the type byte
  update.moreBits = 0x7F;         // every bit of the second byte but bit 15
  update.entity = 300;
  update.model = 2;
  update.frame = 7;
  update.colormap = 1;
  update.skin = 3;
  update.effects = 4;
  update.origin = {-32768, 32767, -1};
  update.angles = {0, 255, 128};
  msg::EntityUpdate small;
  small.typeByte = 0x80 | 0x02 | 0x10;
  small.entity = 5;
  small.origin = {13, 0, 0};
  small.angles = {0, 64, 0};
  msg::ClientData client;
  client.mask = msg::kClientViewHeight | msg::kClientPunch | msg::kClientAngle0 | msg::kClientVelocity2 | 0x0200 |
                msg::kClientWeaponFrame | msg::kClientArmor | msg::kClientWeaponModel;
  client.viewHeight = 22;
  client.punch = 0xF0;
  client.items = 0x4101;
  client.armor = 200;
  client.health = 100;
  client.shells = 25;
  msg::Sound sound;
  sound.mask = msg::kSoundVolume | msg::kSoundAttenuation;
  sound.volume = 200;
  sound.attenuation = 64;
  // Entity and channel share one short, the entity shifted left three bits above the channel:
  // entity 1, channel 2 gives 10, as 8191 and 7 give 0xFFFF in LargeSoundFormsNarrowWhenTheyFit.
  sound.channelEntity = static_cast<int16_t>(1 << 3 | 2);
  sound.sound = 1;
  sound.origin = {8, -8, 100};
  msg::SpawnBaseline2 baseline2;
  baseline2.entity = 9;
  baseline2.bits = msg::kBaselineLargeModel | msg::kBaselineAlpha | msg::kBaselineScale;
  baseline2.model = 2;
  baseline2.origin = {1, 2, 3};
  baseline2.angles = {4, 5, 6};
  baseline2.alpha = 128;
  baseline2.scale = 16;
  msg::SpawnStatic2 static2;
  static2.bits = msg::kBaselineLargeFrame;
  static2.frame = 2;
  static2.origin = {-5, 6, -7};
  static2.angles = {255, 1, 2};
  msg::TempEntity beam;
  beam.type = 5;
  beam.source = 1;
  beam.origin = {10, 20, 30};
  beam.endPos = {-10, -20, -30};
  msg::TempEntity explosion;
  explosion.type = 3;
  explosion.origin = {-32768, 0, 32767};
  msg::TempEntity explosion2{12, 0, {-32768, 8, 32767}, {}, 208, 8};
  msg::TempEntity beam13{13, 2, {1, 2, 3}, {-32768, 0, 32767}};
  msg::LocalSound local;
  local.mask = msg::kLocalSoundLarge;
  local.sound = 1;

  // Five blocks: the level start with the server info, the static and baseline messages, the
  // player setup, one block holding the remaining kinds, and a disconnect; the first three each
  // end with the next signon number.
  return TinyDemo()
      .AddBlock({0, 0, 0},
                {test::PrintMsg("hello"), Info(p15), test::CdTrack(2, 2), test::SetView(1), test::SignonNum(1)})
      .AddBlock({0, 0, 0}, {Encode(msg::SpawnStatic{2, 0, 0, 0, {16, -16, 24}, {0, 64, 192}}),
                            Encode(msg::SpawnStaticSound{{800, -800, 0}, 1, 255, 64}),
                            Encode(msg::SpawnBaseline{1, 2, 0, 1, 0, {0, 0, 200}, {0, 90, 0}}), Encode(baseline2),
                            Encode(static2), Encode(msg::SpawnStaticSound2{{-1, -2, -3}, 1, 100, 32}),
                            Encode(msg::SkyBox{"sky1"}), Encode(msg::Fog{10, 20, 30, 40, 100}), test::SignonNum(2)})
      .AddBlock({0, 0, 0}, {test::UpdateName(0, "player"), test::UpdateFrags(0, 3), test::UpdateColors(0, 0x12),
                            test::LightStyle(0, "m"), test::UpdateStat(3, 50), Encode(msg::SetAngle{{{1, 128, 255}}}),
                            test::SignonNum(3)})
      .AddBlock({1.5f, -2.25f, 0}, {test::Time(1.0f),
                                    Encode(client, p15),
                                    Encode(update, p15),
                                    Encode(small, p15),
                                    Encode(sound, p15),
                                    Encode(msg::Particle{{1, 2, 3}, {{-1, 0, 1}}, 8, 20}),
                                    Encode(msg::Damage{3, 4, {-100, 50, 25}}),
                                    Encode(beam),
                                    Encode(explosion),
                                    Encode(explosion2),
                                    Encode(beam13),
                                    test::StopSound(11),
                                    Encode(msg::BackgroundFlash{}),
                                    test::CenterPrint("hi"),
                                    test::KilledMonster(),
                                    test::FoundSecret(),
                                    test::SetPause(0),
                                    test::Finale("end"),
                                    Encode(msg::CutScene{""}),
                                    Encode(msg::Achievement{"a1"}),
                                    Encode(local),
                                    test::Intermission(),
                                    test::SellScreen(),
                                    test::Nop(),
                                    test::StuffText("bf\n"),
                                    test::Version(15)})
      .AddBlock({0, 0, 0}, {test::Disconnect()})
      .DemoBytes();
}

// Converts an in-memory demo into a string stream and copies its text into out as bytes; out is
// assigned whatever the stream holds even when the result is a refusal.
Result Convert(const Bytes& demo, const Protocol& target, Bytes* out, bool lossy = false) {
  msg::DemoReader in;
  in.OpenMemory(msg::ByteSpan{demo.data(), demo.size()});
  std::ostringstream stream;
  const Result r = ConvertDemo(in, stream, Options{target, lossy});
  const std::string s = stream.str();
  out->assign(s.begin(), s.end());
  return r;
}

// Every message of every block decodes, with the protocol each level announces.
std::vector<Protocol> LevelProtocols(const Bytes& demo) {
  msg::DemoReader in;
  in.OpenMemory(msg::ByteSpan{demo.data(), demo.size()});
  std::vector<Protocol> levels;
  Protocol p;
  msg::Block block;
  while (in.Next(&block)) {
    const msg::MessageWalk walk = msg::ForEachMessage(block, p, [&](size_t, const msg::Decoded& d) {
      // Only server-info messages add an entry, so the vector holds one protocol per level, in
      // order.
      if (std::holds_alternative<msg::ServerInfo>(d.message)) levels.push_back(msg::ProtocolAfter(p, d.message));
    });
    EXPECT_EQ(walk.status, msg::DecodeStatus::kOk) << "block " << block.index;
  }
  // The reader must also reach the end without a damaged tail.
  EXPECT_EQ(in.Result().status, msg::WalkStatus::kClean);
  return levels;
}

// Every coordinate and angle of a demo as values (units, degrees modulo a
// turn), in order, read through the messages' field lists.
class Values : public msg::PlacementVisitor {
 public:
  // Keeps its own copy of the protocol, whose coordinate and angle encodings decide how each raw
  // field is read.
  explicit Values(const Protocol& p) : protocol_(p) {}
  const Protocol& protocol() const { return protocol_; }
  void Coord(std::string_view name, int32_t& raw) {
    seen.push_back({std::string(name), msg::CoordValue(raw, protocol_.Coords())});
  }
  void Angle(std::string_view name, uint32_t& raw) {
    // Adding a turn before fmod maps negative readings into 0 to 360, so a signed -90 and an
    // unsigned 270 both become 270 and encodings of either kind compare equal.
    const double degrees = std::fmod(msg::AngleDegrees(raw, protocol_.Angles()) + 360.0, 360.0);
    seen.push_back({std::string(name), degrees});
  }
  std::vector<std::pair<std::string, double>> seen;

 private:
  Protocol protocol_;
};

// Flattens a demo into each message's name, with a 0 in place of a value, followed by its
// coordinates and angles; two demos then compare entry by entry, the names keeping the messages
// aligned.
std::vector<std::pair<std::string, double>> CoordsAndAngles(const Bytes& demo) {
  msg::DemoReader in;
  in.OpenMemory(msg::ByteSpan{demo.data(), demo.size()});
  std::vector<std::pair<std::string, double>> all;
  Protocol p;
  msg::Block block;
  while (in.Next(&block)) {
    msg::ForEachMessage(block, p, [&](size_t, const msg::Decoded& d) {
      Values values(p);
      // A copy, because the field visitor takes each raw field by non-const reference and the
      // decoded message is const.
      msg::Message m = d.message;
      std::visit([&values](auto& message) { msg::Fields(values, message); }, m);
      all.push_back({std::string(msg::MessageName(m)), 0});
      all.insert(all.end(), values.seen.begin(), values.seen.end());
    });
  }
  return all;
}

// Every target of the round trip, ending at 15 itself; each 999 flags word sets at most one of the
// coordinate bits 0x08, 0x10 and 0x80, as the command demands.
constexpr Protocol kTargets[] = {{666, 0},    {999, 0x82}, {999, 0x08 | 0x02}, {999, 0x10 | 0x04},
                                 {999, 0x80}, {999, 0x00}, {999, 0x20},        {15, 0}};

TEST(ConvertTest, RoundTripsThroughEveryProtocolGiveTheSameBytes) {
  const Bytes original = EveryKindDemo();
  for (const Protocol& target : kTargets) {
    SCOPED_TRACE(ProtocolText(target));
    Bytes there, back;
    const Result r = Convert(original, target, &there);
    ASSERT_TRUE(r.ok) << r.refusal;
    // The output has one level, as the source does, and it announces the target.
    EXPECT_EQ(LevelProtocols(there), std::vector<Protocol>{target});
    // Exact, but for 24-bit coordinates, which hold 255ths: the nearest one.
    const auto wide = CoordsAndAngles(there), narrow = CoordsAndAngles(original);
    ASSERT_EQ(wide.size(), narrow.size());
    // Example: the small update's x of 13 eighths is 1.625 units; 0.625 × 255 = 159.375 rounds to
    // 159, and 1 + 159/255 ≈ 1.62353 is 0.00147 away, inside 0.5/255 ≈ 0.00196.
    const double tolerance = target.Coords() == msg::CoordEncoding::k24 ? 0.5 / 255 : 0;
    for (size_t k = 0; k < wide.size(); ++k) {
      EXPECT_EQ(wide[k].first, narrow[k].first) << k;
      EXPECT_LE(std::abs(wide[k].second - narrow[k].second), tolerance) << wide[k].first << " at " << k;
    }
    // Back in 15 the bytes must equal the original, so each rounded 255th must return to the same
    // eighth it came from.
    const Result r2 = Convert(there, Protocol{15, 0}, &back);
    ASSERT_TRUE(r2.ok) << r2.refusal;
    EXPECT_EQ(back, original);
    // Without --lossy a successful conversion counts no loss of any kind.
    for (const int64_t n : r.losses) EXPECT_EQ(n, 0);
  }
}

// The values arrive in the target's encoding, not merely as bytes that come back.
TEST(ConvertTest, ValuesAreCarriedIntoTheTargetEncoding) {
  const Protocol p15;
  msg::EntityUpdate u;
  u.typeByte = 0x80 | 0x02 | 0x10;  // x and angle 1
  u.entity = 1;
  u.origin = {-12, 0, 0};  // -1.5 units
  u.angles = {0, 64, 0};   // 90 degrees
  const Bytes demo = TinyDemo().AddBlock({0, 0, 0}, {Info(p15), Encode(u, p15)}).DemoBytes();
  struct Expect {
    Protocol target;
    int32_t x;
    uint32_t angle;
  };
  // Under 0x82 x is in sixteenths (-1.5 × 16 = -24) and the angle in 65536ths of a turn (90 / 360
  // × 65536 = 16384); under 0x14 both carry float bits, and under 0x08 the angle stays the
  // source's byte.
  const Expect cases[] = {
      {{999, 0x82}, -24, 16384},
      {{999, 0x08}, -2 * 256 + 128, 64},  // whole -2, fraction 128/255 (0.502, the nearest step)
      {{999, 0x14}, static_cast<int32_t>(FloatBits(-1.5f)), FloatBits(90.0f)},
  };
  for (const Expect& c : cases) {
    SCOPED_TRACE(ProtocolText(c.target));
    Bytes out;
    ASSERT_TRUE(Convert(demo, c.target, &out).ok);
    msg::DemoReader in;
    in.OpenMemory(msg::ByteSpan{out.data(), out.size()});
    msg::Block block;
    ASSERT_TRUE(in.Next(&block));
    Protocol p;
    std::vector<msg::EntityUpdate> updates;
    msg::ForEachMessage(block, p, [&](size_t, const msg::Decoded& d) {
      if (const auto* e = std::get_if<msg::EntityUpdate>(&d.message)) updates.push_back(*e);
    });
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].origin[0], c.x);
    EXPECT_EQ(updates[0].angles[1], c.angle);
  }
}

// The 24-bit coordinate's fraction reaches 254/255 past its top whole
// number: 32767.9375 fits it, 32768 does not.
TEST(ConvertTest, TwentyFourBitCoordinatesReachPastTheirTopWholeNumber) {
  const Protocol p32{999, 0x80}, p24{999, 0x08};
  // The source holds 32-bit sixteenths: 16 × 32767 + 15 is 32767.9375 units, and 16 × 32768 is
  // 32768.
  for (const auto& [sixteenths, fits] : {std::pair{16 * 32767 + 15, true}, std::pair{16 * 32768, false}}) {
    SCOPED_TRACE(sixteenths);
    msg::EntityUpdate u;
    u.typeByte = 0x80 | 0x02;
    u.entity = 1;
    u.origin = {sixteenths, 0, 0};
    const Bytes demo = TinyDemo().AddBlock({0, 0, 0}, {Info(p32), Encode(u, p32)}).DemoBytes();
    Bytes out;
    EXPECT_EQ(Convert(demo, p24, &out).ok, fits);
  }
}

// Protocol 15's transparency variant widens to the alpha code a client
// makes of its alpha float; the kind and fullbright floats are not kept.
TEST(ConvertTest, TransparencyWidensToTheAlphaCode) {
  const Protocol p15;
  struct AlphaCase {
    float kind;
    uint32_t alphaBits;
    uint8_t code;
  };
  // Nonzero alphas map to alpha × 255 rounded and held within 1 to 255, and zero of either sign to
  // 0: 0.5 gives 127.5, so 128; 0.3 gives about 76.5, so 77; -1 and the smallest denormal give 1;
  // 3 and infinity give 255.
  const AlphaCase cases[] = {
      {0.0f, FloatBits(0.0f), 0},   {2.0f, FloatBits(0.5f), 128}, {1.0f, FloatBits(1.0f), 255},
      {0.0f, FloatBits(3.0f), 255}, {0.0f, FloatBits(-1.0f), 1},  {2.0f, 0x00000001, 1},  // a denormal is not 0
      {1.0f, FloatBits(0.3f), 77},  {0.0f, FloatBits(-0.0f), 0},  {0.0f, 0x7F800000, 255},
  };
  for (const AlphaCase& c : cases) {
    SCOPED_TRACE(c.alphaBits);
    msg::EntityUpdate u;
    u.typeByte = 0x80 | 0x01 | 0x02;  // x, and bit 15
    u.moreBits = 0x80;
    u.entity = 6;
    u.origin = {8, 0, 0};
    u.transparencyKind = FloatBits(c.kind);
    u.transparencyAlpha = c.alphaBits;
    u.fullbright = c.kind == 2.0f ? FloatBits(1.0f) : 0;
    const Bytes demo = TinyDemo().AddBlock({0, 0, 0}, {Info(p15), Encode(u, p15), test::Nop()}).DemoBytes();
    for (const Protocol& target : {Protocol{666, 0}, Protocol{999, 0x82}}) {
      SCOPED_TRACE(ProtocolText(target));
      Bytes out;
      ASSERT_TRUE(Convert(demo, target, &out).ok);
      msg::DemoReader in;
      in.OpenMemory(msg::ByteSpan{out.data(), out.size()});
      msg::Block block;
      ASSERT_TRUE(in.Next(&block));
      Protocol p;
      std::vector<msg::Message> messages;
      msg::ForEachMessage(block, p, [&](size_t, const msg::Decoded& d) { messages.push_back(d.message); });
      ASSERT_EQ(messages.size(), 3u);  // the nop after it still in step
      const auto& e = std::get<msg::EntityUpdate>(messages[1]);
      EXPECT_EQ(e.Mask(), 0x18003u);
      EXPECT_EQ(e.alpha, c.code);
      // 8 eighths is one unit: 16 sixteenths under 0x82, and unchanged under 666, which steps in
      // eighths like 15.
      EXPECT_EQ(e.origin[0], target.version == 999 ? 16 : 8);
      EXPECT_EQ(messages[2], msg::Message{msg::Nop{}});
    }
  }
}

TEST(ConvertTest, EveryLevelTakesTheTargetProtocol) {
  const Protocol wide{999, 0x80};
  msg::Particle far{{16 * 6000, -16 * 3, 0}, {}, 1, 1};  // 6000 units: fits 666 nowhere
  msg::Particle near{{16 * 100, 8, 0}, {}, 1, 1};
  const Bytes demo = TinyDemo()
                         .AddBlock({0, 0, 0}, {Info(Protocol{15, 0}), test::Time(1)})
                         .AddBlock({0, 0, 0}, {Info(wide), Encode(near, wide)})
                         .AddBlock({0, 0, 0}, {test::Disconnect()})
                         .DemoBytes();
  Bytes out;
  const Result r = Convert(demo, Protocol{666, 0}, &out);
  ASSERT_TRUE(r.ok) << r.refusal;
  // The level announced as 15 and the level announced as 999 both come out as 666, since 100 units
  // fits its range.
  EXPECT_EQ(LevelProtocols(out), (std::vector<Protocol>{{666, 0}, {666, 0}}));

  const Bytes farDemo = TinyDemo().AddBlock({0, 0, 0}, {Info(wide), Encode(far, wide)}).DemoBytes();
  const Result refused = Convert(farDemo, Protocol{666, 0}, &out);
  EXPECT_FALSE(refused.ok);
  // The offset counts the three bytes before block 0 and the 16 that open the block, then the info
  // message, landing on the particle itself.
  EXPECT_EQ(refused.refusal, "block 0 at offset " + std::to_string(3 + 16 + Info(wide).size()) +
                                 ", particle: x 6000 does not fit the coordinates of protocol 666 "
                                 "(-4096 to 4095.875)");
}

TEST(ConvertTest, AWideningPastABlocksLimitIsRefused) {
  std::vector<Bytes> updates;
  msg::EntityUpdate u;
  u.typeByte = 0x80 | 0x0E;                                     // x, y, z
  for (int k = 0; k < 8500; ++k) updates.push_back(Encode(u));  // 7 bytes each: 59,500
  updates.insert(updates.begin(), Info(Protocol{15, 0}));
  const Bytes demo = TinyDemo().AddBlock({0, 0, 0}, updates).DemoBytes();
  Bytes out;
  // 8500 updates of 7 bytes plus the info stay under 64000 for 666; doubled for flags 0x10 they
  // pass it, and the refusal names the block's start rather than a message.
  EXPECT_TRUE(Convert(demo, Protocol{666, 0}, &out).ok);
  const Result r = Convert(demo, Protocol{999, 0x10}, &out, true);  // 14 bytes each
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.refusal,
            "block 0 at offset 3: 119071 bytes in protocol 999 with flags 0x10, more than the 64000 a "
            "block may hold");
  // --lossy cannot shrink a block, so the refusal does not offer it.
  EXPECT_FALSE(r.lossyConverts);  // refused with --lossy too
}

// A source of each encoding and the message that does not fit the target.
struct FitCase {
  const char* name;
  Protocol source;
  Bytes message;
  Protocol target;
  std::string refusal;   // after "kel: in.dem: "
  std::string lossLine;  // after "kel: in.dem: --lossy: "
};

// Each case puts one message of its source protocol in a level of its own and converts it to a
// target where that message cannot be carried as it is.
std::vector<FitCase> FitCases() {
  const Protocol p666{666, 0}, p32{999, 0x80}, pFloat{999, 0x10};
  msg::EntityUpdate far;
  far.typeByte = 0x80 | 0x02;
  far.entity = 1;
  far.origin = {16 * 5000, 0, 0};
  msg::EntityUpdate far24 = far;
  far24.origin = {16 * 40000, 0, 0};
  msg::EntityUpdate model;
  model.typeByte = 0x80 | 0x01;
  model.moreBits = (msg::kUpdateModel | msg::kUpdateExtend1) >> 8;
  model.extend1 = msg::kUpdateModelHigh >> 16;
  model.entity = 2;
  model.model = 44;
  // 44 + 1 × 256 = 300, past the single byte of protocol 15.
  model.modelHigh = 1;  // 300
  msg::EntityUpdate alpha;
  alpha.typeByte = 0x80 | 0x01;
  alpha.moreBits = msg::kUpdateExtend1 >> 8;
  alpha.extend1 = msg::kUpdateAlpha >> 16;
  alpha.entity = 3;
  alpha.alpha = 128;
  // Under 0x10 coordinates are float bits, so a quiet NaN is a coordinate that no fixed range
  // holds.
  msg::Particle nan{{static_cast<int32_t>(FloatBits(std::numeric_limits<float>::quiet_NaN())), 0, 0}, {}, 1, 1};
  msg::Damage fine{1, 2, {1, 16 * 8, 0}};  // 1/16 unit: no step of protocol 15
  // With 0x02 the SetAngle value 1 is 360 / 65536 ≈ 0.00549 degrees, no multiple of protocol 15's
  // step of 360 / 256 (64 of those make 90 degrees above).
  const Protocol pShort{999, 0x02};
  // The transparency variant's alpha has no alpha code when it is not a number.
  msg::EntityUpdate undefined;
  undefined.typeByte = 0x80 | 0x01;
  undefined.moreBits = 0x80;
  undefined.entity = 4;
  undefined.transparencyKind = FloatBits(1.0f);
  undefined.transparencyAlpha = 0x7FC00000;
  msg::Sound loud;
  loud.mask = msg::kSoundLargeEntity;
  // With the channel in the low three bits of a short, protocol 15 holds entities up to 2^13 − 1 =
  // 8191.
  loud.entity = 9000;
  loud.channel = 1;
  return {
      {"coordinate beyond 4096 to 15",
       p32,
       Encode(far, p32),
       {15, 0},
       ", entity_update: x 5000 does not fit the coordinates of protocol 15 (-4096 to 4095.875)",
       "1 coordinates clamped to the target's range"},
      {"coordinate beyond 32768 to 24-bit",
       p32,
       Encode(far24, p32),
       {999, 0x08},
       ", entity_update: x 40000 does not fit the coordinates of protocol 999 with flags 0x8 (-32768 to 32767.99)",
       "1 coordinates clamped to the target's range"},
      {"model 300 to 15",
       p666,
       Encode(model, p666),
       {15, 0},
       ", entity_update: model 300 does not fit protocol 15 (at most 255)",
       "1 model and frame numbers past 255 dropped"},
      {"alpha to 15",
       p666,
       Encode(alpha, p666),
       {15, 0},
       ", entity_update: alpha has no place in protocol 15",
       "1 extension fields dropped (alpha, scale, lerp finish, weapon alpha)"},
      {"NaN float coordinate to 32-bit",
       pFloat,
       Encode(nan, pFloat),
       {999, 0x80},
       ", particle: x nan does not fit the coordinates of protocol 999 with flags 0x80 "
       "(-134217728 to 134217727.9375)",
       "1 coordinates clamped to the target's range"},
      {"a sixteenth of a unit to 15",
       p32,
       Encode(fine, p32),
       {15, 0},
       ", damage: x 0.0625 is not a step of the coordinates of protocol 15",
       "1 coordinates rounded to the target's steps"},
      {"sound entity 9000 to 15",
       p666,
       Encode(loud, p666),
       {15, 0},
       ", sound: entity 9000 does not fit the sounds of protocol 15 (at most 8191)",
       "1 sounds dropped (entity past 8191 or sound past 255)"},
      {"a step of a short angle to 15",
       pShort,
       Encode(msg::SetAngle{{{1, 0, 0}}}, pShort),
       {15, 0},
       ", set_angle: angle0 0.00549316406 is not a step of the angles of protocol 15",
       "1 angles rounded to the target's steps"},
      {"a transparency whose alpha is not a number to 666",
       {15, 0},
       Encode(undefined),
       {666, 0},
       ", entity_update: transparency_alpha is not a number, which has no alpha code in protocol 666",
       "1 extension fields dropped (alpha, scale, lerp finish, weapon alpha)"},
      {"unknown type byte",
       p666,
       Bytes{0x23, 1, 2},
       {15, 0},
       ": type byte 0x23 names no message",
       "1 blocks with undecodable bytes kept as they were"},
  };
}

// The message goes in block 1, after the info block, so its place is offset 3 + 16 + info size +
// 16.
Bytes FitDemo(const FitCase& c) {
  return TinyDemo()
      .AddBlock({0, 0, 0}, {Info(c.source)})
      .AddBlock({0, 0, 0}, {c.message})
      .AddBlock({0, 0, 0}, {test::Disconnect()})
      .DemoBytes();
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  // Binary mode, so no byte is translated on the way out.
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Builds ProtocolMain's arguments: the version, the given arguments, and for 999 --flags in bare
// lowercase hex, so flags 0x80 becomes "80".
std::vector<std::string> Args(const Protocol& target, std::vector<std::string> rest) {
  std::vector<std::string> args{std::to_string(target.version)};
  args.insert(args.end(), rest.begin(), rest.end());
  if (target.version == 999) {
    char flags[16];
    std::snprintf(flags, sizeof flags, "%x", target.flags);
    args.insert(args.end(), {"--flags", flags});
  }
  return args;
}

TEST(ConvertTest, WhatDoesNotFitIsRefusedAndNothingIsWritten) {
  for (const FitCase& c : FitCases()) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    WriteFile("in.dem", FitDemo(c));
    const test::CommandResult r = test::RunCommand(&ProtocolMain, Args(c.target, {"in.dem", "out.dem"}), kUsage);
    EXPECT_EQ(r.code, 1);
    // Nothing goes to standard output; both lines go to standard error.
    EXPECT_EQ(r.out, "");
    // Block 0 starts after three bytes and holds 16 bytes, then the info; block 1 begins there and
    // its message 16 bytes later.
    const std::string place = "block 1 at offset " + std::to_string(3 + 16 + Info(c.source).size() + 16);
    EXPECT_EQ(r.err, "kel: in.dem: " + place + c.refusal +
                         "\nkel: in.dem: --lossy converts it anyway, changing what does not fit and counting it\n");
    EXPECT_FALSE(std::filesystem::exists("out.dem"));
    // Only in.dem remains: a refusal leaves no output or partial file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
  }
}

TEST(ConvertTest, LossyDropsOrClampsAndCounts) {
  for (const FitCase& c : FitCases()) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    WriteFile("in.dem", FitDemo(c));
    const test::CommandResult r =
        test::RunCommand(&ProtocolMain, Args(c.target, {"in.dem", "out.dem", "--lossy"}), kUsage);
    EXPECT_EQ(r.code, 0);
    // Each loss is reported on a single line that names its count and kind.
    EXPECT_EQ(r.err, "kel: in.dem: --lossy: " + c.lossLine + "\n");
    EXPECT_TRUE(std::filesystem::exists("out.dem"));
  }
}

TEST(ConvertTest, LossyCountsEachKind) {
  const Protocol p666{666, 0};
  msg::EntityUpdate u;
  u.typeByte = 0x80 | 0x01 | 0x02;
  u.moreBits = (msg::kUpdateModel | msg::kUpdateExtend1) >> 8;
  u.extend1 = (msg::kUpdateModelHigh | msg::kUpdateAlpha | msg::kUpdateScale) >> 16;
  u.entity = 1;
  u.model = 1;
  u.modelHigh = 2;
  u.origin = {100, 0, 0};
  msg::ClientData client;
  client.mask = msg::kClientExtend1 | msg::kClientArmorHigh | msg::kClientShellsHigh;
  client.armorHigh = 1;
  client.shellsHigh = 1;
  Bytes out;
  const Bytes demo = TinyDemo()
                         .AddBlock({0, 0, 0}, {Info(p666), Encode(u, p666), Encode(u, p666), Encode(client, p666)})
                         .AddTail({1, 2})
                         .DemoBytes();
  const Result r = Convert(demo, Protocol{15, 0}, &out, true);
  ASSERT_TRUE(r.ok);
  // Each update loses alpha and scale (2 × 2 = 4 extension fields) and its model, 1 + 2 × 256 =
  // 513 (2 numbers dropped); the client's armor and shells highs clamp to 255 (2); the tail is
  // dropped (1).
  EXPECT_EQ(r.losses[static_cast<size_t>(Loss::kExtensionDropped)], 4);
  EXPECT_EQ(r.losses[static_cast<size_t>(Loss::kNumberDropped)], 2);
  EXPECT_EQ(r.losses[static_cast<size_t>(Loss::kNumberClamped)], 2);
  EXPECT_EQ(r.losses[static_cast<size_t>(Loss::kTailDropped)], 1);
  // What is left is plain protocol 15: a model-less update and statistics of 255.
  Protocol p;
  msg::DemoReader in;
  in.OpenMemory(msg::ByteSpan{out.data(), out.size()});
  msg::Block block;
  ASSERT_TRUE(in.Next(&block));
  // The tail is gone: one block, then a clean end.
  EXPECT_FALSE(in.Next(&block));
  EXPECT_EQ(in.Result().status, msg::WalkStatus::kClean);
  // A second reader, since the failed second Next used the same block variable.
  msg::DemoReader again;
  again.OpenMemory(msg::ByteSpan{out.data(), out.size()});
  ASSERT_TRUE(again.Next(&block));
  std::vector<msg::Message> messages;
  msg::ForEachMessage(block, p, [&](size_t, const msg::Decoded& d) { messages.push_back(d.message); });
  // The info, both updates and the client data.
  ASSERT_EQ(messages.size(), 4u);
  const auto& e = std::get<msg::EntityUpdate>(messages[1]);
  EXPECT_EQ(e.Mask(), 0x03u);
  EXPECT_EQ(e.origin[0], 100);
  const auto& c = std::get<msg::ClientData>(messages[3]);
  // Only the armor bit is left of the client mask, and both values clamp to the 255 that one byte
  // holds.
  EXPECT_EQ(c.mask, msg::kClientArmor);
  EXPECT_EQ(c.armor, 255);
  EXPECT_EQ(c.shells, 255);
}

// A level kel does not decode and a damaged tail: refused, or with --lossy
// the level kept as it is and the tail dropped.
TEST(ConvertTest, UndecodableLevelsAndTails) {
  // Flags 0x40 is a bit kel does not know, so this level cannot be decoded; the second block is
  // two arbitrary bytes.
  const Bytes unknown = TinyDemo()
                            .AddBlock({0, 0, 0}, {Info(Protocol{999, 0x40}), Bytes{0x80, 1}})
                            .AddBlock({0, 0, 0}, {Bytes{0x42, 0x42}})
                            .DemoBytes();
  Bytes out;
  Result r = Convert(unknown, Protocol{666, 0}, &out);
  EXPECT_FALSE(r.ok);
  // Offset 19 is 3 + 16: the server info itself, the first message of block 0.
  EXPECT_EQ(r.refusal,
            "block 0 at offset 19, server_info: announces protocol 999 with flags 0x40, which kel does not "
            "convert");
  // Unlike an over-full block, this refusal can be overridden with --lossy.
  EXPECT_TRUE(r.lossyConverts);
  r = Convert(unknown, Protocol{666, 0}, &out, true);
  ASSERT_TRUE(r.ok);
  // With --lossy the level passes through untouched, both blocks counted as kept bytes.
  EXPECT_EQ(out, unknown);
  EXPECT_EQ(r.losses[static_cast<size_t>(Loss::kBytesKept)], 2);

  const Bytes level = TinyDemo().AddBlock({0, 0, 0}, {Info(Protocol{15, 0}), test::Time(1)}).DemoBytes();
  // Three bytes after the level, fewer than the 16 that precede a block's messages.
  const Bytes tailed = test::Cat({level, Bytes{9, 0, 0}});
  r = Convert(tailed, Protocol{666, 0}, &out);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.refusal,
            "block 1 at offset " + std::to_string(level.size()) + ": a damaged tail (kel --repair mends it)");
  EXPECT_TRUE(r.lossyConverts);
  // Converting 15 to 15 with --lossy drops only the tail, leaving exactly the level.
  r = Convert(tailed, Protocol{15, 0}, &out, true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(out, level);
  EXPECT_EQ(r.losses[static_cast<size_t>(Loss::kTailDropped)], 1);
}

// Sounds keep their entity and number under 15 when they fit a byte and the
// packed short, whatever form the source used.
TEST(ConvertTest, LargeSoundFormsNarrowWhenTheyFit) {
  const Protocol p666{666, 0};
  msg::Sound s;
  // The largest values the narrow form holds: 8191 << 3 | 7 = 0xFFFF in the packed short and 255
  // in the sound byte.
  s.mask = msg::kSoundLargeEntity | msg::kSoundLargeSound;
  s.entity = 8191;
  s.channel = 7;
  s.sound = 255;
  s.origin = {1, 2, 3};
  const Bytes demo = TinyDemo().AddBlock({0, 0, 0}, {Info(p666), Encode(s, p666)}).DemoBytes();
  Bytes out;
  ASSERT_TRUE(Convert(demo, Protocol{15, 0}, &out).ok);
  msg::Sound narrow;
  narrow.channelEntity = static_cast<int16_t>(0xFFFF);
  narrow.sound = 255;
  narrow.origin = {1, 2, 3};
  // The expected demo is encoded without the large flags, so equal bytes show the narrow form was
  // chosen.
  const Bytes expected = TinyDemo().AddBlock({0, 0, 0}, {Info(Protocol{15, 0}), Encode(narrow)}).DemoBytes();
  EXPECT_EQ(out, expected);
}

TEST(ConvertTest, ArgumentsAndFiles) {
  test::ScratchDir dir;
  WriteFile("in.dem", EveryKindDemo());
  WriteFile("old.dem", Bytes{'1', '\n'});
  struct ArgCase {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  const std::string usage = std::string("usage: ") + kUsage + "\n";
  // Usage mistakes exit 2 with the usage line, file problems exit 1 without it; --flags is read as
  // hex with or without 0x, and 0x41 has bits outside the known list.
  const ArgCase cases[] = {
      {{"14", "in.dem", "out.dem"}, 2, "kel --protocol: protocol 14: kel writes 15, 666 or 999\n" + usage},
      {{"666", "in.dem", "out.dem", "--flags", "82"}, 2, "kel --protocol: --flags is for protocol 999 only\n" + usage},
      {{"999", "in.dem", "out.dem", "--flags", "0x18"},
       2,
       "kel --protocol: --flags 0x18 sets more than one coordinate bit (0x08, 0x10, 0x80)\n" + usage},
      {{"999", "in.dem", "out.dem", "--flags", "41"},
       2,
       "kel --protocol: --flags 41 has bits kel does not know (known: 0x02 0x04 0x08 0x10 0x20 0x80)\n" + usage},
      {{"999", "in.dem", "out.dem", "--flags", "zz"},
       2,
       "kel --protocol: --flags zz: not a hexadecimal number\n" + usage},
      {{"666", "in.dem", "old.dem"}, 1, "kel: old.dem: already exists (--force replaces it)\n"},
      {{"666", "in.dem", "in.dem", "--force"}, 1, ""},
      {{"666", "none.dem", "out.dem"}, 1, ""},
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const test::CommandResult r = test::RunCommand(&ProtocolMain, c.args, kUsage);
    EXPECT_EQ(r.code, c.code);
    // An empty message checks only the exit code.
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(std::filesystem::exists("out.dem"));
  }
  // With --force the existing old.dem is replaced.
  const test::CommandResult forced = test::RunCommand(&ProtocolMain, {"666", "in.dem", "old.dem", "--force"}, kUsage);
  EXPECT_EQ(forced.code, 0) << forced.err;
}

// The flags of the first level of protocol 999 (after a version message,
// which names none), or 0.
TEST(ConvertTest, FirstFlagsComeFromTheFirstLevelOf999) {
  struct Case {
    const char* name;
    Bytes demo;
    uint32_t flags;
  };
  const Bytes level15 = TinyDemo().AddBlock({0, 0, 0}, {Info(Protocol{15, 0}), test::Time(1)}).DemoBytes();
  // The last two cases check that only the first 999 level counts (0x14, not 0x08) and that a
  // block that does not decode does not end the search.
  const Case cases[] = {
      {"15", level15, 0},
      {"666", TinyDemo().AddBlock({0, 0, 0}, {Info(Protocol{666, 0})}).DemoBytes(), 0},
      {"999 after a version message",
       TinyDemo().AddBlock({0, 0, 0}, {test::Version(999), Info(Protocol{999, 0x82})}).DemoBytes(), 0x82},
      {"15, then two levels of 999",
       TinyDemo()
           .AddBlock({0, 0, 0}, {Info(Protocol{15, 0}), test::Time(1)})
           .AddBlock({0, 0, 0}, {test::Time(2)})
           .AddBlock({0, 0, 0}, {Info(Protocol{999, 0x14})})
           .AddBlock({0, 0, 0}, {Info(Protocol{999, 0x08})})
           .DemoBytes(),
       0x14},
      {"999 after a block out of step",
       TinyDemo().AddBlock({0, 0, 0}, {Bytes{0x23, 1}}).AddBlock({0, 0, 0}, {Info(Protocol{999, 0x80})}).DemoBytes(),
       0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    msg::DemoReader in;
    in.OpenMemory(msg::ByteSpan{c.demo.data(), c.demo.size()});
    EXPECT_EQ(FirstFlags(in), c.flags);
  }
}

// Without --flags a conversion to 999 keeps the input's flags word: a 999
// demo converts to its own bytes.
TEST(ConvertTest, FlagsDefaultToTheInputs) {
  struct Case {
    const char* name;
    Protocol input;
    std::vector<std::string> flags;
    uint32_t written;
    int code;
    std::string err;
  };
  // 0x18 sets two coordinate bits, so the input's flags cannot serve as the default; it is refused
  // with code 1, not as a usage error.
  const Case cases[] = {
      {"999 0x82", {999, 0x82}, {}, 0x82, 0, ""},
      {"999 0x08", {999, 0x08}, {}, 0x08, 0, ""},
      {"999 0x82 told 0x80", {999, 0x82}, {"--flags", "80"}, 0x80, 0, ""},
      {"15", {15, 0}, {}, 0, 0, ""},
      {"666", {666, 0}, {}, 0, 0, ""},
      {"999 0x18",
       {999, 0x18},
       {},
       0,
       1,
       "kel: in.dem: its protocol 999 with flags 0x18 sets more than one coordinate bit (0x08, 0x10, 0x80); give "
       "--flags\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    const Bytes demo = TinyDemo()
                           .AddBlock({0, 0, 0}, {Info(c.input), test::Time(1)})
                           .AddBlock({0, 0, 0}, {Encode(msg::Damage{1, 2, {3, 4, 5}}, c.input)})
                           .AddBlock({0, 0, 0}, {test::Disconnect()})
                           .DemoBytes();
    WriteFile("in.dem", demo);
    std::vector<std::string> args{"999", "in.dem", "out.dem"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const test::CommandResult r = test::RunCommand(&ProtocolMain, args, kUsage);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
    if (c.code != 0) {
      EXPECT_FALSE(std::filesystem::exists("out.dem"));
      continue;
    }
    const Bytes out = ReadFile("out.dem");
    msg::DemoReader written;
    written.OpenMemory(msg::ByteSpan{out.data(), out.size()});
    // FirstFlags reads the written demo, so this checks the flags actually written.
    EXPECT_EQ(FirstFlags(written), c.written);
    // Unchanged protocol and flags must reproduce the input byte for byte.
    if (c.input.version == 999 && c.flags.empty()) {
      EXPECT_EQ(out, demo);
    }
  }
}

// A failed write is said once.
TEST(ConvertTest, AFullDiskIsOneWriteError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  test::ScratchDir dir;
  WriteFile("in.dem", EveryKindDemo());
  // /dev/full accepts the open but fails every write with ENOSPC; the message must come once, in
  // strerror's words.
  const test::CommandResult r = test::RunCommand(&ProtocolMain, {"666", "in.dem", "/dev/full"}, kUsage);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "kel: /dev/full: write error: No space left on device\n");
}

// The built program, end to end: there and back, and --info of the result.
TEST(ConvertTest, ThroughTheProgram) {
  test::ScratchDir dir;
  const Bytes original = EveryKindDemo();
  WriteFile("in.dem", original);
  const std::string kel = KEL_BINARY;
  // Standard error goes into the captured output, so an empty out means the program said nothing
  // at all.
  const test::Outcome there = test::RunShell(kel + " --protocol 999 in.dem wide.dem --flags 0x82 2>&1");
  EXPECT_EQ(there.status, 0);
  EXPECT_EQ(there.out, "");
  const test::Outcome info = test::RunShell(kel + " --info wide.dem --json");
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("\"plays\":true"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("999"), std::string::npos) << info.out;
  EXPECT_EQ(test::RunShell(kel + " --protocol 15 wide.dem back.dem").status, 0);
  // cmp -s exits 0 only when the files are the same byte for byte.
  EXPECT_EQ(test::RunShell("cmp -s in.dem back.dem").status, 0);
}

// The fuzz property (converting there and back gives the same bytes) on the
// demo of every kind and on the saved inputs of the repair target, whose
// fuzzer runs it.
TEST(ConvertTest, FuzzPropertyHoldsOnSavedInputs) {
  const Bytes every = EveryKindDemo();
  // An empty string means the property held.
  EXPECT_EQ(fuzz::CheckConvert(every.data(), every.size()), "");
  int files = 0;
  for (const char* folder : {"/corpus/repair", "/regressions/repair"}) {
    const std::filesystem::path dir = std::string(KEL_FUZZ_DIR) + folder;
    // A missing folder is skipped, but at least one file must be found across both.
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::ifstream f(entry.path(), std::ios::binary);
      const Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      EXPECT_EQ(fuzz::CheckConvert(bytes.data(), bytes.size()), "") << entry.path();
      ++files;
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace kel::convert
