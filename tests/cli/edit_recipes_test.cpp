// The switches that edit a demo in place or write one from a walk, run end
// to end: -d, -2, -l, -lp, -vq, -vf, -m, -p and -s.
#include <gtest/gtest.h>

#include "cli_support.h"
#include "codec/demo_stream.h"
#include "parser/parser.h"
#include "switches/modes.h"

namespace kel::test {
namespace {

// Only the health argument varies, so the game blocks alternate between 0 and 50 health and the
// -lp case below can count each kind separately.
Bytes PlayerData(int health) { return ClientData(0x0001, {30}, 0x4001, {}, health, 10, 20, 30, 40, 50, 8); }

// Sign-on blocks, then game blocks with damage, client data, set-view
// messages and updates of entities 1 and 2.
TinyDemo GameDemo(int blocks = 9) {
  // With the default of 9 blocks, blocks 0 to 2 are sign-on and 3 to 8 are game blocks. That gives
  // three damage messages (3, 5, 7), two SetView(1) messages (block 2 and block 5), frags only in
  // block 6, and health 0 in blocks 4, 6 and 8.
  TinyDemo demo;
  demo.AddBlock({0, 0, 0},
                {ServerInfo(15, 8, 1, "Arena", {"maps/arena.bsp", "progs/player.mdl"}, {"a.wav"}), SignonNum(1)});
  demo.AddBlock({0, 0, 0}, {SpawnBaseline(1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0), SignonNum(2)});
  demo.AddBlock({0, 0, 0}, {SetView(1), SignonNum(3)});
  // The loop index doubles as the block number, so the odd/even and equality tests below pick out
  // blocks by their place in the demo.
  for (int i = 3; i < blocks; ++i) {
    EntityFields one;
    one.x = float(10 * i);
    one.y = 20.0f;
    one.z = 0.0f;
    EntityFields two;
    two.a1 = 64;
    // Entity 2 is updated in every game block and entity 1 always comes last, after any optional
    // damage, set-view or frags message.
    std::vector<Bytes> m = {Time(float(i)), PlayerData(i % 2 == 0 ? 0 : 50), EntityUpdate(2, two)};
    // Odd blocks only: 3, 5 and 7 with the default count, which is why the damage tests expect
    // exactly three hits.
    if (i % 2 == 1) m.push_back(Damage(1, 2, 3, 4, 5));
    // A second SetView(1) besides the sign-on one, so that -vq and -vf rewrite different numbers
    // of messages.
    if (i == 5) m.push_back(SetView(1));
    // The only score change, which makes -m keep block 6 even for an entity that never appears.
    if (i == 6) m.push_back(UpdateFrags(0, 3));
    m.push_back(EntityUpdate(1, one));
    demo.AddBlock({1, 2, 3}, m);
  }
  return demo;
}

// Offsets of a given message type's first byte in the demo (found by
// walking the builders' bytes is not possible in general; the tests below
// look for the damage pattern itself).
std::vector<size_t> Find(const Bytes& hay, const Bytes& needle) {
  // Brute-force search that tries every start offset and keeps overlapping matches. An empty
  // needle matches at every offset from 0 to hay.size().
  std::vector<size_t> at;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
    if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<long>(i))) at.push_back(i);
  return at;
}

// Each expected position is one-based (offset + 1). Each damage message is expected to become nine
// 0x01 bytes in place, so the file size and block boundaries stay the same.
TEST(CleanRecipeTest, DamageBlankedWithPositions) {
  ScratchDir dir;
  const TinyDemo demo = GameDemo();
  demo.Write(".", "x");
  const Bytes before = demo.DemoBytes();
  const std::vector<size_t> damage = Find(before, Damage(1, 2, 3, 4, 5));
  ASSERT_EQ(damage.size(), 3u);
  const RunResult r = RunKel({"-d", "x"});
  EXPECT_EQ(r.code, 0);
  std::string expected = "\nRemoving DAMAGE messages...\n";
  // Positions are listed in file order, each ending in "\n\r".
  for (const size_t at : damage) expected += "Posici\xA2n " + std::to_string(at + 1) + ".\n\r";
  EXPECT_EQ(r.out, expected + Closing());
  Bytes after = before;
  for (const size_t at : damage)
    std::fill(after.begin() + static_cast<long>(at), after.begin() + static_cast<long>(at) + 9, 0x01);
  EXPECT_EQ(ReadFileBytes("x.dem"), after);
  // twice is the same as once, and the blockfile still holds
  ASSERT_EQ(RunKel({"-d", "x"}).code, 0);
  EXPECT_EQ(ReadFileBytes("x.dem"), after);
  // The block count still reads 10, so blanking left the blockfile valid without re-indexing.
  EXPECT_EQ(RunKel({"-b", "x"}).out.substr(0, 12), "\n10 blocks.\n");
}

// Explosion 2 (12), a beam of type 13 and an update with the transparency
// floats of bit 15 (kind 2: fullbright too) before a damage message: the
// walk takes each whole, so -d blanks the damage itself and -s shows them.
TEST(CleanRecipeTest, DamageAfterExplosion2BeamAndTransparencyIsBlanked) {
  ScratchDir dir;
  Bytes explosion2;
  // Three coordinates, then the two colour bytes that the -s output shows as "Colores: 208 8".
  for (const float v : {8.0f, 16.0f, -8.0f}) PutCoord(explosion2, v);
  explosion2.insert(explosion2.end(), {208, 8});
  Bytes beam;
  // The beam's source entity 7, then six coordinates that are shown as Origen and EndPos.
  PutShort(beam, 7);
  for (const float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) PutCoord(beam, v);
  // A second mask byte of 0x81: angle 0 and bit 15, then kind 2, alpha 0.5, fullbright 1.
  Bytes transparent = {0x81, 0x81, 9, 64};
  // Shown as "Transparencia 2.000000 0.500000 1.000000". The angle byte 64 appears as 90 degrees,
  // because 64 * 360 / 256 = 90.
  for (const float v : {2.0f, 0.5f, 1.0f}) PutFloat(transparent, v);
  const Bytes damage = Damage(11, 22, 33, 44, 55);
  // GameDemo(4) has a single game block (i = 3, odd), so the demo holds one Damage(1, 2, 3, 4, 5)
  // besides the new one.
  TinyDemo demo = GameDemo(4);
  demo.AddBlock({0, 0, 0}, {Time(9.0f), TempEntity(12, explosion2), TempEntity(13, beam), transparent, damage,
                            TempEntity(14, {}), Nop()});
  demo.Write(".", "x");
  const Bytes before = demo.DemoBytes();
  // The arguments 11 to 55 differ from every other damage message, so this pattern occurs exactly
  // once.
  const std::vector<size_t> at = Find(before, damage);
  ASSERT_EQ(at.size(), 1u);
  const RunResult shown = RunKel({"-s", "x", "21"});
  EXPECT_EQ(shown.code, 0);
  for (const char* part : {"Tipo de Entidad: 12\nOrigen:8.000000\n16.000000\n-8.000000\nColores: 208 8\n",
                           "Tipo de Entidad: 13\nEntidad causante: 7\nOrigen:1.000000\n2.000000\n3.000000\n"
                           "EndPos:4.000000\n5.000000\n6.000000\n",
                           "Angulos 90.000000 0.000000 0.000000\nOrigen 0.000000 0.000000 0.000000\nNew 0\n"
                           "Transparencia 2.000000 0.500000 1.000000\n0x13 -> Da",
                           "Tipo de Entidad: 14\nTipo de entidad incorrecto\n\n0x01 -> "})
    EXPECT_NE(shown.out.find(part), std::string::npos) << part;
  // No "out of step" line means the walk consumed each message of the block to its exact end.
  EXPECT_EQ(shown.out.find("out of step"), std::string::npos);
  const RunResult r = RunKel({"-d", "x"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Posici\xA2n " + std::to_string(at[0] + 1) + ".\n\r"), std::string::npos) << r.out;
  Bytes after = before;
  for (const size_t blank : {at[0], Find(before, Damage(1, 2, 3, 4, 5)).at(0)})  // and the sign-on game block's
    std::fill(after.begin() + static_cast<long>(blank), after.begin() + static_cast<long>(blank) + 9, 0x01);
  EXPECT_EQ(ReadFileBytes("x.dem"), after);
}

// -2 only rewrites client data. -l and -lp also blank damage and append 17 bytes, which the
// blockfile check below counts as one more block.
TEST(CleanRecipeTest, ClientDataAndDisconnect) {
  struct Case {
    std::string sw;
    std::string announcement;
    bool damageBlanked;
    bool appended;
  };
  const Case cases[] = {
      {"-2", "\nQuitar Clientdata.\n", false, false},
      {"-l", "\nCleaning Damage and Clientdata.\n", true, true},
      {"-lp", "\nCleaning Damage and Clientdata.\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sw);
    ScratchDir dir;
    const TinyDemo demo = GameDemo();
    demo.Write(".", "x");
    const Bytes before = demo.DemoBytes();
    const RunResult r = RunKel({c.sw, "x"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.substr(0, c.announcement.size()), c.announcement);
    const Bytes after = ReadFileBytes("x.dem");
    // 17 is the size the appended block is expected to add. The size is otherwise unchanged
    // because client data is rewritten in place.
    ASSERT_EQ(after.size(), before.size() + (c.appended ? 17 : 0));
    // The pattern vanishes exactly when the switch blanks damage.
    EXPECT_EQ(Find(after, Damage(1, 2, 3, 4, 5)).empty(), c.damageBlanked);
    if (c.sw == "-lp") {
      // items and ammunition kept, health raised to 1, view height 22
      EXPECT_EQ(Find(after, ClientData(0x0001, {22}, 0x4001, {}, 50, 10, 20, 30, 40, 50, 8)).size(), 3u);
      // The three blocks with health 0 are raised to 1.
      EXPECT_EQ(Find(after, ClientData(0x0001, {22}, 0x4001, {}, 1, 10, 20, 30, 40, 50, 8)).size(), 3u);
    } else {
      // All six client data messages end up in one fixed form: health 1, zero in the five
      // following fields and 1 in the last.
      EXPECT_EQ(Find(after, ClientData(0x0001, {22}, 0x1101, {}, 1, 0, 0, 0, 0, 0, 1)).size(), 6u);
    }
    // -t still finds the same blocks (plus the disconnect block)
    ASSERT_EQ(RunKel({"-t", "x"}).code, 0);
    // One extra four-byte entry for the appended block.
    EXPECT_EQ(ReadFileBytes("x.blk").size(), demo.Blockfile().size() + (c.appended ? 4 : 0));
  }
}

// The blockfile of a two-block demo is placed beside x.dem. The run must stop with status 1 and
// leave x.dem byte-for-byte as written.
TEST(CleanRecipeTest, StaleBlockfileRefusedBeforeWriting) {
  ScratchDir dir;
  const TinyDemo demo = GameDemo();
  demo.Write(".", "x", false);
  TinyDemo other;  // another demo's blockfile: its first block is longer
  other.AddNoopBlock(120).AddNoopBlock(3);
  WriteFileBytes("x.blk", other.Blockfile());
  const RunResult r = RunKel({"-l", "x"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "\nCleaning Damage and Clientdata.\nBlockfile x.blk does not match x.dem. Generate it again with -t.\n");
  EXPECT_EQ(ReadFileBytes("x.dem"), demo.DemoBytes());
}

TEST(SetViewRecipeTest, QuickAndFull) {
  struct Case {
    std::string sw;
    size_t rewritten;
  };
  // 449 is the top of the set-view range. -vq rewrites one SetView(1) and -vf both, so the two
  // counts below always add up to 2.
  for (const Case& c : {Case{"-vq", 1}, Case{"-vf", 2}}) {
    SCOPED_TRACE(c.sw);
    ScratchDir dir;
    const TinyDemo demo = GameDemo();
    demo.Write(".", "x");
    const RunResult r = RunKel({c.sw, "x", "449"});
    EXPECT_EQ(r.code, 0);
    std::string lines = "\nChanging Setview...\n";
    for (size_t k = 0; k < c.rewritten; ++k) lines += "Cambiado a entidad 449\n";
    EXPECT_EQ(r.out, lines + Closing());
    const Bytes after = ReadFileBytes("x.dem");
    // The entity number is replaced in place, so the file size does not change.
    EXPECT_EQ(after.size(), demo.DemoBytes().size());
    EXPECT_EQ(Find(after, SetView(449)).size(), c.rewritten);
    EXPECT_EQ(Find(after, SetView(1)).size(), 2 - c.rewritten);
  }
}

TEST(EntityRangeTest, RefusedBeforeAnythingIsOpened) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"-vf", "x", "450"}, "Entity 450 out of range (0 to 449).\n"},
      {{"-vq", "x", "-1"}, "Entity -1 out of range (0 to 449).\n"},
      {{"-u", "x", "449"}, "Entity 449 out of range (0 to 448).\n"},
      {{"-a", "x", "500"}, "Entity 500 out of range (0 to 448).\n"},
      {{"-a", "x", "440", "502"}, "Entity 502 out of range (0 to 448).\n"},
      {{"-m", "x", "y", "503"}, "Entity 503 out of range (0 to 448).\n"},
      {{"-k", "x", "y", "60000"}, "Entity 60000 out of range (0 to 448).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    ScratchDir dir;
    const TinyDemo demo = GameDemo();
    demo.Write(".", "x");
    const RunResult r = RunKel(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(ReadFileBytes("x.dem"), demo.DemoBytes());
    EXPECT_FALSE(Exists("y.dem"));
  }
}

TEST(CompressRecipeTest, KeepsBlocksOfTheEntityAndScoreChanges) {
  ScratchDir dir;
  const TinyDemo demo = GameDemo();
  demo.Write(".", "x");
  // entity 7 has no update: only blocks 0-3 and block 6 (frags) are kept
  ASSERT_EQ(RunKel({"-m", "x", "y", "7"}).code, 0);
  // -b is run only after -t has indexed the new demo.
  ASSERT_EQ(RunKel({"-t", "y"}).code, 0);
  EXPECT_EQ(RunKel({"-b", "y"}).out.substr(0, 11), "\n8 blocks.\n");  // header, 0-3, 6, disconnect
  // entity 1 is in every game block and block 6 also changes frags: 6 twice
  ASSERT_EQ(RunKel({"-m", "x", "z", "1"}).code, 0);
  ASSERT_EQ(RunKel({"-t", "z"}).code, 0);
  EXPECT_EQ(RunKel({"-b", "z"}).out.substr(0, 12), "\n13 blocks.\n");  // header, 0-3, 4, 5, 6, 6, 7, 8, disconnect
  // -m writes a new demo and leaves the input as it was.
  EXPECT_EQ(ReadFileBytes("x.dem"), demo.DemoBytes());
}

TEST(InspectRecipeTest, ParseShowsPositionAndMessages) {
  ScratchDir dir;
  GameDemo().Write(".", "x");
  const RunResult r = RunKel({"-p", "x", "2", "9"});
  EXPECT_EQ(r.code, 0);
  // The printed position is the block's offset plus 16, as the expected text builds it. The same
  // 16-byte step reaches a block's first message in the cut-demo tests.
  const std::string position = "Position " + std::to_string(GameDemo().Offsets()[2] + 16) + ".\n";
  // With a last argument of 9, both messages of block 2 are printed; with 0, only the first.
  EXPECT_EQ(r.out, position + "0x05 -> Set view: entidad 1\n0x19 -> Signonnum 3\n" + Closing());
  const RunResult one = RunKel({"-p", "x", "2", "0"});
  EXPECT_EQ(one.out, position + "0x05 -> Set view: entidad 1\n" + Closing());
}

TEST(InspectRecipeTest, ParseRefusesBlocksOutsideTheDemo) {
  ScratchDir dir;
  GameDemo().Write(".", "x");
  const RunResult r = RunKel({"-p", "x", "9", "1"});
  EXPECT_EQ(r.code, 1);
  // GameDemo() has blocks 0 to 8, so block 9 is refused with status 1.
  EXPECT_EQ(r.out, "Block 9 is not in the demo (0 to 8).\n");
}

TEST(InspectRecipeTest, SilentSearchPrintsOnlyWarnings) {
  ScratchDir dir;
  TinyDemo demo = GameDemo();
  demo.AddBlock({0, 0, 0}, {Version(16), UpdateStat(1, std::nullopt)});
  demo.Write(".", "x");
  // Value 15 prints only the two warnings: protocol 16 instead of 15, and stat index 1 without a
  // value. The demo must stay unchanged.
  const RunResult r = RunKel({"-s", "x", "15"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "\nBusqueda.\nCuidado! la versi\xA2n del serverprotocol es 16 en vez de 15\n"
            "Cuidado, index 1 !! (desconocido)\n" +
                Closing());
  EXPECT_EQ(ReadFileBytes("x.dem"), demo.DemoBytes());
}

TEST(InspectRecipeTest, OutOfStepBlockIsReportedAndSkipped) {
  ScratchDir dir;
  TinyDemo demo;
  // The block stops before its end, and its trailing 0x13 has no bytes after it. The block is
  // reported and skipped, and block 1's time message is still decoded.
  demo.AddBlock({0, 0, 0}, {UpdateStat(20, std::nullopt), Bytes{0x13}});  // stops early, DAMAGE cut by the end
  demo.AddBlock({0, 0, 0}, {Time(1.5f)});
  demo.Write(".", "x");
  const RunResult r = RunKel({"-s", "x", "21"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Block 0 out of step at offset"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0x07 -> Tiempo: 1.500000 segundos"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kel::test

namespace kel::test {
namespace {

// One message of every type, in a demo of three blocks.
std::vector<std::vector<Bytes>> EveryMessage() {
  // Model 200 is shown as mdlindex -56, since 200 read as a signed byte is 200 - 256.
  EntityFields f;
  f.model = 200;
  f.x = 1.5f;
  f.a1 = 64;
  Bytes temp;
  PutCoord(temp, 8.0f);
  PutCoord(temp, 16.0f);
  PutCoord(temp, -8.0f);
  // Three blocks. Sound volume 80 prints as 0.313726 (80 / 255) and attenuation 128 as 2.0 (128 /
  // 64). Colour 0x4D splits into shirt 4 and trousers 13.
  return {
      {Bytes{0x00}, Nop(), Disconnect(), UpdateStat(0, 100), UpdateStat(1, std::nullopt), Version(15), SetView(3),
       Sound(3, 80, 128, 2, 7, 1, 1.0f, 2.0f, 3.0f), Time(2.5f), PrintMsg("hello"), StuffText("bf\n"),
       SetAngle(0, 64, 128), ServerInfo(15, 8, 1, "Arena", {"maps/arena.bsp", "progs/player.mdl"}, {"a.wav", "b.wav"})},
      {LightStyle(0, "m"), UpdateName(1, "anne"), UpdateFrags(1, -3),
       ClientData(0x7001, {30}, 0x4001, {4, 50, 2}, 90, 10, 20, 30, 40, 50, 8), StopSound(77), UpdateColors(1, 0x4D),
       Particle(1, 2, 3, 0xF0, 0x10, 0, 73, 20), Damage(3, 4, 5, 6, 7), SpawnStatic(200, 1, 2, 3, 8, 64, 16, 0, 24, 32),
       SpawnBaseline(449, 1, 0, 1, 0, 0, 0, 0, 64, 0, 0)},
      {TempEntity(3, temp), SetPause(2), SignonNum(2), CenterPrint(""), KilledMonster(), FoundSecret(),
       SpawnStaticSound(1, 2, 3, 2, 255, 64), Intermission(), Finale("end"), CdTrack(2, 3), SellScreen(),
       EntityUpdate(7, f), Bytes{0x23}, SpawnBinary()},
  };
}

TEST(InspectRecipeTest, SearchShowsEveryMessageTypeInOrder) {
  ScratchDir dir;
  TinyDemo demo;
  for (const std::vector<Bytes>& block : EveryMessage()) demo.AddBlock({0, 0, 0}, block);
  demo.Write(".", "x");
  const RunResult r = RunKel({"-s", "x", "21"});
  EXPECT_EQ(r.code, 0);
  // The same messages decoded one by one, carrying the state along.
  parser::RunState run;
  std::ostringstream expected;
  for (const std::vector<Bytes>& block : EveryMessage())
    for (const Bytes& m : block) {
      // Each message is decoded alone from its own bytes. The stream is limited to the message's
      // length, so reading past it cannot run into the next message.
      codec::MemoryStream one(m);
      const demo::BlockSpan span{0, 0, static_cast<int64_t>(m.size())};
      one.SetLimit(span.end);
      switches::ParseMessage(one, run, span, parser::kShowAll, 0, expected);
      // The stream must stop exactly at the message's end; otherwise the expected text would not
      // line up with the demo walk.
      EXPECT_EQ(one.Tell(), span.end) << "message of type " << int(m[0]);
    }
  // The whole -s output is the header, the messages decoded one by one, then the closing text.
  EXPECT_EQ(r.out, "\nBusqueda.\n" + expected.str() + Closing());
  // a few lines whose bytes matter most
  for (const char* line : {"0x0E -> Actualizaci\xA2n de frags: Cliente:1, frags:-3\n",
                           "volumen=0.313726, atenuaci\xA2n=2.000000, canal=2, entidad=7, sonido=1\n",
                           "0x11 -> Actualizaci\xA2n de colores: Jugador 1, remera 4, pantal\xA2n 13\n",
                           "0x93 -> Actualizaci\xA2n de entidad:\nEntidad 7, mdlindex -56, frame 0,\n",
                           "\n0x15 -> Spawn Binary:MENSAJE OBSOLETO\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace kel::test
