// The parser frame: modes, the position line, dispatch, and walks that stay
// inside their blocks.
#include "parser/parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "parse_harness.h"
#include "switches/modes.h"

namespace kel::test {
namespace {

// One table row: the search and mode to pass, the message to parse, the exact text expected and
// the value the call must return.
struct ModeCase {
  const char* name;
  int searchedType, entityNumber;
  Bytes message;
  std::string text;
  int result;
};

// Removal modes print the position line when the searched type matches the message: BlankDamage on
// DAMAGE, CleanClientData on CLIENTDATA, and CleanAll even on PRINT. A type mismatch or
// kModePlaceCamera prints nothing. Only the damage and client data removals return 1. With
// kShowAll, the message's own line follows the position line.
const ModeCase kModes[] = {
    {"damage removal", msg::DAMAGE, parser::kModeBlankDamage, Damage(1, 2, 0, 0, 0),
     "Posici"
     "\xA2"
     "n 20.\n\r",
     1},
    {"damage removal on client data", msg::DAMAGE, parser::kModeBlankDamage,
     ClientData(0, {}, 0, {}, 1, 0, 0, 0, 0, 0, 0), "", 0},
    {"client data search without removal", msg::CLIENTDATA, 0, ClientData(0, {}, 0, {}, 1, 0, 0, 0, 0, 0, 0), "", 0},
    {"client data removal", msg::CLIENTDATA, parser::kModeCleanClientData,
     ClientData(0, {}, 0, {}, 1, 0, 0, 0, 0, 0, 0),
     "Posici"
     "\xA2"
     "n 20.\n",
     1},
    {"any searched type in removal mode", msg::PRINT, parser::kModeCleanAll, PrintMsg("x"),
     "Posici"
     "\xA2"
     "n 20.\n",
     0},
    {"camera mode is no removal", msg::DAMAGE, parser::kModePlaceCamera, Damage(1, 2, 0, 0, 0), "", 0},
    {"show value names the obsolete spawn", parser::kShowAll, parser::kModeBlankDamage, SpawnBinary(),
     "Posici"
     "\xA2"
     "n 20.\n\n0x15 -> Spawn Binary:MENSAJE OBSOLETO\n",
     0},
};

// Each row gets a fresh RunState so one row's state cannot change the next row's output. The
// consumed check requires every mode to move past exactly the whole message, whatever it prints or
// edits.
TEST(ParserFrameTest, ModesAndThePositionLine) {
  for (const ModeCase& c : kModes) {
    SCOPED_TRACE(c.name);
    parser::RunState run;
    const Parsed p = ParseFirst(run, {c.message}, c.searchedType, c.entityNumber);
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.consumed, static_cast<int64_t>(c.message.size()));
  }
}

// Type bytes 0x22 to 0x7F that are not message codes are read as one byte. The 0x07 0x00 after
// each one would make consumed larger if the parser read on. Each byte is tried under three
// searches: show all, its own type and compress. Only the search for its own type prints the
// position line, and every call returns 0.
TEST(ParserFrameTest, TypeBytesWithoutAMessageAreOneByteLong) {
  for (int type = 0x22; type <= 0x7F; ++type) {
    if (msg::IsMessageCode(static_cast<uint8_t>(type))) continue;  // the later kinds have their length
    SCOPED_TRACE(type);
    for (const int search : {parser::kShowAll, type, parser::kModeCompress}) {
      const Parsed p = ParseOne(Bytes{static_cast<uint8_t>(type), 0x07, 0x00}, search, parser::kModeBlankDamage);
      EXPECT_EQ(p.consumed, 1);
      EXPECT_EQ(p.result, 0);
      EXPECT_EQ(p.text, search == type ? "Posici"
                                         "\xA2"
                                         "n 20.\n"
                                       : "");
    }
  }
}

// A type byte with bit 7 set starts an entity update, whose length follows from its mask: 0x80
// followed by one byte reads two bytes, while 0xFF reads eleven.
TEST(ParserFrameTest, EveryTypeByteWithBit7IsAnEntityUpdate) {
  EXPECT_EQ(ParseOne(Bytes{0x80, 7}, parser::kNoSearch, 0).consumed, 2);
  // 0xFF: second mask byte 0, then frame, origin x, angle 1, origin y, origin z.
  EXPECT_EQ(ParseOne(Bytes{0xFF, 0x00, 7, 1, 8, 0, 64, 8, 0, 8, 0}, parser::kNoSearch, 0).consumed, 11);
}

// Block 0 holds only a Nop, so the first call prints it and the second finds the block used up.
// The second call must return 0 without reaching block 1's DAMAGE, even though that message
// matches its search and removal mode.
TEST(ParserFrameTest, NothingLeftToReadAnswersZero) {
  parser::RunState run;
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {Nop()}).AddBlock({0, 0, 0}, {Damage(1, 1, 1, 1, 1)});
  codec::MemoryStream in(demo.DemoBytes());
  const std::vector<int32_t> blockOffsets = demo.Offsets();
  std::ostringstream out;
  const demo::BlockSpan block = parser::EnterBlock(in, blockOffsets, 0);
  EXPECT_EQ(switches::ParseMessage(in, run, block, parser::kShowAll, 0, out), 0);
  EXPECT_EQ(switches::ParseMessage(in, run, block, msg::DAMAGE, parser::kModeBlankDamage, out), 0);
  EXPECT_EQ(out.str(),
            "0x01 -> No hay operaci"
            "\xA2"
            "n.\n");
  // The limit is lifted first, as in ParseFirst, so the comparison covers both blocks and shows
  // that neither was written.
  in.ClearLimit();
  EXPECT_EQ(in.Bytes(), demo.DemoBytes());
}

// Each byte read past the block's end comes back as 0xFF. The stat message has only the low byte
// 0x64 of its four, so it reads 0xFFFFFF64 = −156 and still counts 6 bytes: type, index and four
// value bytes. SETVIEW's entity reads 0x07 then 0xFF.
TEST(ParserFrameTest, TruncatedFieldsReadTheEndOfBlockValue) {
  parser::RunState run;
  // The next block's length field follows; none of it may be read.
  const Parsed stat = ParseFirst(run, {Bytes{0x03, 0x00, 0x64}}, parser::kShowAll, 0, {Nop()});
  EXPECT_EQ(stat.text, "0x03 -> Update stats:Health: -156\n");  // 0xFFFFFF64
  EXPECT_EQ(stat.consumed, 6);
  const Parsed view = ParseFirst(run, {Bytes{0x05, 0x07}}, parser::kShowAll, 0, {Nop()});
  EXPECT_EQ(view.text, "0x05 -> Set view: entidad -249\n");  // 0xFF07
  // Equal bytes show that the short message wrote nothing into block 1.
  EXPECT_EQ(view.after, view.before);
}

// Builds a varied stream of well-formed messages of every type.
class MessageMaker {
 public:
  // A fixed seed makes every run generate the same messages, so a failure repeats.
  explicit MessageMaker(uint32_t seed) : state_(seed) {}

  // A linear congruential step modulo 2^32, done through unsigned overflow. The low 8 bits are
  // dropped before the remainder, and n must be positive. From state 0, the state becomes
  // 0x3C6EF35F, and Next(256) gives 0x3C6EF3 % 256 = 243.
  int Next(int n) {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<int>((state_ >> 8) % static_cast<uint32_t>(n));
  }

  // b and c are drawn before the kind, so every case can use them. c is a multiple of 1/8 from
  // −500 to 499.875. Next(36) picks cases 0 to 34, and 35 falls to the entity update.
  Bytes Message() {
    const int b = Next(256);
    const float c = static_cast<float>(Next(8000) - 4000) / 8.0f;
    switch (Next(36)) {
      case 0:
        return Bytes{0x00};
      case 1:
        return Nop();
      case 2:
        return Disconnect();
      case 3: {
        const int index = Next(40);
        // Only indexes 0 and 2 to 14 are built with a value, and that value runs from −3 for b = 0
        // to 254997 for b = 255.
        const bool value = index == 0 || (index >= 2 && index <= 14);
        return UpdateStat(index, value ? std::optional<int32_t>(b * 1000 - 3) : std::nullopt);
      }
      case 4:
        return Version(Next(3) == 0 ? 16 : 15);
      case 5:
        return SetView(Next(500));
      case 6:
        return Sound(Next(4), b, Next(256), Next(8), Next(8192), Next(256), c, -c, c / 2);
      case 7:
        return Time(static_cast<float>(b) * 0.25f);
      case 8:
        return PrintMsg(std::string(static_cast<size_t>(Next(30)), 'p'));
      case 9:
        return StuffText("cmd " + std::to_string(b));
      case 10:
        return SetAngle(b, Next(256), Next(256));
      case 11:
        return ServerInfo(15, 8, 0, "lvl", {"maps/m" + std::to_string(b) + ".bsp", "a.mdl"}, {"s.wav"});
      case 12:
        return LightStyle(b, "abc");
      case 13:
        return UpdateName(Next(16), "name");
      case 14:
        return UpdateFrags(Next(16), Next(400) - 200);
      case 15: {
        const int mask = Next(0x10000);
        // The byte counts equal the set bits of the mask's low byte and of its 0x7000 bits, so the
        // body matches the mask. For example, mask 0x30F1 gives 5 optional bytes and 2 weapon
        // bytes.
        Bytes optional(static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(mask & 0xFF))), 7);
        Bytes weapon(static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(mask & 0x7000))), 3);
        return ClientData(mask, optional, b << 12, weapon, Next(300) - 100, 1, 2, 3, 4, 5, 6);
      }
      case 16:
        return StopSound(b);
      case 17:
        return UpdateColors(Next(16), b);
      case 18:
        return Particle(c, c, c, b, Next(256), Next(256), 5, 9);
      case 19:
        return Damage(b, Next(256), c, c, c);
      case 20:
        return SpawnStatic(b, 1, 2, 3, c, 4, c, 5, c, 6);
      case 21:
        return SpawnBinary();
      case 22:
        return SpawnBaseline(Next(600), b, 1, 2, 3, c, 4, c, 5, c, 6);
      case 23: {
        const int type = Next(16);
        const bool beam = type == 5 || type == 6 || type == 9 || type == 13;
        // The body length depends on the type: 14 bytes for 5, 6, 9 and 13, 8 bytes for 12, 6
        // bytes for the other types up to 13, and none above 13.
        Bytes body(type > 13 ? 0u : beam ? 14u : type == 12 ? 8u : 6u, 0x10);
        return TempEntity(type, body);
      }
      case 24:
        return SetPause(Next(2));
      case 25:
        return SignonNum(Next(4));
      case 26:
        return CenterPrint(std::string(static_cast<size_t>(Next(20)), 'c'));
      case 27:
        return KilledMonster();
      case 28:
        return FoundSecret();
      case 29:
        return SpawnStaticSound(c, c, c, Next(4), b, Next(256));
      case 30:
        return Intermission();
      case 31:
        return Finale("end");
      case 32:
        return CdTrack(b, Next(256));
      case 33:
        return SellScreen();
      case 34:
        return CameraUpdate();
      default: {
        EntityFields f;
        if (Next(2)) f.model = b;
        if (Next(2)) f.frame = Next(256);
        if (Next(2)) f.colormap = 1;
        if (Next(2)) f.skin = 2;
        if (Next(2)) f.effects = 3;
        if (Next(2)) f.x = c;
        if (Next(2)) f.y = -c;
        if (Next(2)) f.z = c;
        if (Next(2)) f.a0 = Next(256);
        if (Next(2)) f.a1 = Next(256);
        if (Next(2)) f.a2 = Next(256);
        f.isNew = Next(2) == 1;
        // Two times in three the entity is drawn from 0 to 448; otherwise it runs from −5000 to
        // 64999.
        Bytes update = EntityUpdate(Next(3) == 0 ? Next(70000) - 5000 : Next(449), f);
        // Now and then the transparency floats of bit 15: kind 0, 1 or 2 (fullbright).
        if ((update[0] & 0x01) && Next(4) == 0) {
          // Only an update whose first byte has bit 0 set has a second mask byte to mark, as the
          // 0xFF update above shows. The floats are appended after every other field.
          update[1] = static_cast<uint8_t>(update[1] | 0x80);
          const int kind = Next(3);
          PutFloat(update, static_cast<float>(kind));
          PutFloat(update, 0.5f);
          if (kind == 2) PutFloat(update, 1.0f);
        }
        return update;
      }
    }
  }

 private:
  // The only state; each Next call advances it once.
  uint32_t state_;
};

struct WalkMode {
  int searchedType, entityNumber;
};

// The same demo is walked under each of these searches and modes, covering show all, no search,
// each removal mode, angles only, the camera, compress, and searches for one entity.
const WalkMode kWalkModes[] = {
    {parser::kShowAll, 0},
    {parser::kNoSearch, 0},
    {msg::DAMAGE, parser::kModeBlankDamage},
    {msg::CLIENTDATA, parser::kModeCleanClientData},
    {msg::DAMAGE, parser::kModeCleanAll},
    {msg::DAMAGE, parser::kModeAnglesOnly},
    {parser::kNoSearch, parser::kModePlaceCamera},
    {parser::kModeCompress, 5},
    {msg::SETVIEW, 440},
    {msg::UPDATEENTITY, 7},
    {parser::kShowAll, 440},
};

TEST(ParserFrameTest, LongGeneratedDemoLandsOnEveryBlockBoundary) {
  ScratchDir scratch;  // the camera mode looks for region files
  MessageMaker maker(12345);
  TinyDemo demo;
  std::vector<std::vector<int64_t>> boundaries;  // message ends per block
  // Block 0 starts after the 3-byte header and its messages 16 bytes further on, at 19. Each block
  // then starts where the previous block's last message ended.
  int64_t at = 3;
  for (int block = 0; block < 60; ++block) {
    std::vector<Bytes> messages;
    std::vector<int64_t> ends;
    int64_t pos = at + 16;
    const int n = maker.Next(40);
    for (int k = 0; k < n; ++k) {
      messages.push_back(maker.Message());
      pos += static_cast<int64_t>(messages.back().size());
      ends.push_back(pos);
    }
    demo.AddBlock({0, 0, 0}, messages);
    boundaries.push_back(ends);
    at = pos;
  }
  const std::vector<int32_t> blockOffsets = demo.Offsets();
  for (const WalkMode& mode : kWalkModes) {
    SCOPED_TRACE(mode.searchedType);
    SCOPED_TRACE(mode.entityNumber);
    codec::MemoryStream in(demo.DemoBytes());
    parser::RunState run;
    run.track = 3;
    std::ostringstream out;
    // In these modes the exact message ends are not compared; only the landing on each block's end
    // and the total size are checked.
    const bool editing = mode.entityNumber >= parser::kModeBlankDamage && mode.entityNumber != parser::kModePlaceCamera;
    // The last entry of blockOffsets is never entered as a block.
    for (int32_t i = 0; i + 1 < static_cast<int32_t>(blockOffsets.size()); ++i) {
      const demo::BlockSpan block = parser::EnterBlock(in, blockOffsets, i);
      std::vector<int64_t> ends;
      while (in.Tell() < block.end) {
        switches::ParseMessage(in, run, block, mode.searchedType, mode.entityNumber, out);
        ends.push_back(in.Tell());
      }
      // ASSERT stops the mode at the first block that misses its end, since every later position
      // would be off too.
      ASSERT_TRUE(parser::LeaveBlock(in, block, out)) << "block " << i;
      if (!editing) {
        EXPECT_EQ(ends, boundaries[static_cast<size_t>(i)]) << "block " << i;
      }
    }
    EXPECT_EQ(out.str().find("out of step"), std::string::npos);
    EXPECT_EQ(in.Bytes().size(), demo.DemoBytes().size());
  }
}

// Arbitrary bytes as one block between two others: no mode may read the
// others' bytes as its own or write into them.
TEST(ParserFrameTest, ArbitraryBytesNeverLeaveTheirBlock) {
  ScratchDir scratch;
  MessageMaker maker(777);
  for (int round = 0; round < 400; ++round) {
    Bytes junk(static_cast<size_t>(maker.Next(60)));
    for (uint8_t& b : junk) b = static_cast<uint8_t>(maker.Next(256));
    // Half the time the first byte is moved below 0x22, the type range the one-byte test skips, so
    // the junk is read as a message body.
    if (!junk.empty() && maker.Next(2)) junk[0] = static_cast<uint8_t>(maker.Next(0x22));
    TinyDemo demo;
    // The neighbouring blocks have their own headers and fill bytes, so any read into them or
    // write over them shows.
    demo.AddBlock({1, 2, 3}, {Bytes(7, 0xEE)}).AddBlock({0, 0, 0}, {junk}).AddBlock({4, 5, 6}, {Bytes(5, 0xDD)});
    const Bytes before = demo.DemoBytes();
    const std::vector<int32_t> blockOffsets = demo.Offsets();
    for (const WalkMode& mode : kWalkModes) {
      codec::MemoryStream in(before);
      parser::RunState run;
      run.track = 1;
      std::ostringstream out;
      const demo::BlockSpan block = parser::EnterBlock(in, blockOffsets, 1);
      int calls = 0;
      // The cap stops a call that never advances from looping forever.
      while (in.Tell() < block.end && calls++ < 1000)
        switches::ParseMessage(in, run, block, mode.searchedType, mode.entityNumber, out);
      // Junk may leave the walk out of step, so the result is not checked.
      parser::LeaveBlock(in, block, out);
      const Bytes after = in.Bytes();
      ASSERT_EQ(after.size(), before.size());
      // Everything up to block 1's first message, and everything from block 2 on, must be
      // unchanged; block 1's own bytes may be edited.
      ASSERT_EQ(Slice(after, 0, blockOffsets[1] + 16), Slice(before, 0, blockOffsets[1] + 16)) << "round " << round;
      ASSERT_EQ(Slice(after, blockOffsets[2], static_cast<int64_t>(before.size())),
                Slice(before, blockOffsets[2], static_cast<int64_t>(before.size())))
          << "round " << round;
    }
  }
}

}  // namespace
}  // namespace kel::test
