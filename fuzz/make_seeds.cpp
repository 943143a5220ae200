// Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/:
// pieces of the sample demo and small demos built with the test builders.
//
//   fuzz_seeds REPO   reads REPO/samples/sample.dem, writes REPO/fuzz/corpus/
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/field_codec.h"
#include "tiny_demo.h"

using namespace kel::test;
namespace fs = std::filesystem;

namespace {

// Entity number the seeds give the camera: its baseline in SmallDemo(true), an entity update and
// the SETVIEW target in the parser's "entities" and "camera" seeds.
constexpr int kCamera = 440;

// Set once by main before any seed function runs; every Seed call writes below this directory.
fs::path corpus;

// Each seed lands at corpus/target/name, creating the target directory on first use; the file is
// truncated first, so running the program again replaces seeds of the same name instead of
// appending.
void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  fs::create_directories(corpus / target);
  std::ofstream f(corpus / target / name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The string's characters as bytes, with no terminating zero.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Three coordinates in x, y, z order, each in the width PutCoord writes; the temp-entity seeds use
// them as positions.
Bytes Coords(float x, float y, float z) {
  Bytes b;
  PutCoord(b, x);
  PutCoord(b, y);
  PutCoord(b, z);
  return b;
}

// The block offsets of a demo that starts with a three-byte header line.
std::vector<int32_t> Walk(const Bytes& demo) {
  // Entry k is where block k starts and entry k+1 where it ends, so the last entry is one past the
  // final block. For a three-byte header line, then a block with 10 message bytes and an empty
  // one, the result is {3, 29, 45}.
  std::vector<int32_t> o{3};
  size_t at = 3;
  // Fewer than 16 bytes left cannot hold a block head, so the walk stops there and any shorter
  // tail is left out.
  while (at + 16 <= demo.size()) {
    const int32_t length = static_cast<int32_t>(kel::codec::LoadLong(&demo[at]));
    // The long at the head's start is the block's message length; the head itself takes 16 bytes
    // before the messages.
    at += 16 + static_cast<size_t>(length);
    o.push_back(static_cast<int32_t>(at));
  }
  return o;
}

// A count followed by that many longs, the blockfile layout the "header-only" and "huge-count"
// seeds build by hand.
Bytes Table(const std::vector<int32_t>& offsets) {
  Bytes b;
  PutLong(b, static_cast<int32_t>(offsets.size()));
  for (const int32_t o : offsets) PutLong(b, o);
  return b;
}

// Names maps/arena.bsp, so the camera checks find the "arena" region fixture; the first argument
// is the protocol, which the "other-protocol" repair seed sets to 99 instead.
Bytes ServerInfoArena() {
  return ServerInfo(15, 8, 1, "The Arena", {"maps/arena.bsp", "progs/player.mdl", "progs/camera.mdl"},
                    {"weapons/rocket1i.wav", "player/pain1.wav"});
}

// Every field but health is fixed, so successive game blocks differ only there; the parser seeds
// pass 0 and -5 as well.
Bytes PlayerData(int health) {
  return ClientData(0x0001 | 0x0004 | 0x0020 | 0x1000 | 0x2000 | 0x4000, {22, 10, 5}, 0x1101 | (1 << 20), {1, 100, 2},
                    health, 25, 25, 0, 5, 0, 1);
}

// z and the three angles are fixed, so calls differ only in entity and horizontal position.
Bytes Player(int entity, float x, float y) {
  EntityFields f;
  f.x = x;
  f.y = y;
  f.z = 24.0f;
  f.a0 = 3;
  f.a1 = 64;
  f.a2 = 250;
  return EntityUpdate(entity, f);
}

// A small demo of the kind the program edits: sign-on blocks, then game
// blocks with damage, client data, entity updates and the camera entity.
TinyDemo SmallDemo(bool camera) {
  // Three sign-on blocks close with SignonNum 1, 2 and 3 in turn, then six game blocks follow for
  // i = 3 to 8.
  TinyDemo d;
  // The first block carries the server info, so every reader meets the arena map and protocol
  // before any game message.
  d.AddBlock({0, 0, 0}, {PrintMsg("Welcome\n"), Version(15), ServerInfoArena(), CdTrack(2, 2), SignonNum(1)});
  std::vector<Bytes> b1 = {SpawnBaseline(1, 2, 0, 1, 0, 64, 0, -32, 64, 24, 0),
                           SpawnStatic(3, 0, 0, 0, 128, 0, 256, 0, 64, 0), SpawnStaticSound(128, 256, 64, 1, 255, 64),
                           LightStyle(0, "m")};
  // The camera's baseline exists only when asked for; each game block then also ends with a
  // CameraUpdate.
  if (camera) b1.push_back(SpawnBaseline(kCamera, 10, 0, 1, 0, 0, 0, 0, 0, 0, 0));
  b1.push_back(SignonNum(2));
  d.AddBlock({0, 0, 0}, b1);
  d.AddBlock({0, 90, 0}, {SetView(1), SetAngle(0, 64, 0), UpdateName(0, "player1"), UpdateFrags(0, 0),
                          UpdateColors(0, 0x34), UpdateStat(11, 2), SignonNum(3)});
  // Times run 0.15 to 0.40 in steps of 0.05, and the first view angle is i, so each game block's
  // head differs.
  for (int i = 3; i < 9; ++i) {
    // Health follows 100 - 40 * (i % 3): i = 3 gives 100, i = 4 gives 60, i = 5 gives 20, and the
    // cycle repeats.
    std::vector<Bytes> m = {Time(static_cast<float>(i) * 0.05f), PlayerData(100 - 40 * (i % 3)),
                            Player(1, static_cast<float>(i * 16), -100.0f), Player(2, 200.0f, 300.0f)};
    // Damage lands in blocks 4, 6 and 8; the extra SETVIEW, frags change and temp entity each
    // appear in one block only.
    if (i % 2 == 0) m.push_back(Damage(3, 10, 100, -50, 24));
    if (i == 5) m.push_back(SetView(1));
    if (i == 6) m.push_back(UpdateFrags(0, 3));
    if (i == 7) m.push_back(TempEntity(5, Cat({Bytes{1, 0}, Coords(1, 2, 3), Coords(4, 5, 6)})));
    if (camera) m.push_back(CameraUpdate());
    d.AddBlock({static_cast<float>(i), 45, 0}, m);
  }
  return d;
}

// Missing or unreadable files come back empty, which main takes as a failure.
Bytes ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Each sample seed is one block's messages without its 16-byte head, the same slice Walk's offsets
// bound.
void ParserSeeds(const Bytes& sample) {
  const std::vector<int32_t> o = Walk(sample);
  // The indexes rise, so once the sample has too few blocks for one, every later index is skipped
  // too.
  for (const size_t k : {0u, 1u, 2u, 3u, 17u, 41u, 51u}) {
    if (k + 1 >= o.size()) break;
    Seed("parser", "sample-block-" + std::to_string(k), Bytes(sample.begin() + o[k] + 16, sample.begin() + o[k + 1]));
  }
  Seed("parser", "server",
       Cat({Nop(), Disconnect(), UpdateStat(0, 100), UpdateStat(1, std::nullopt), UpdateStat(20, std::nullopt),
            UpdateStat(40, std::nullopt), Version(14), SetView(5), Sound(3, 200, 64, 1, 2, 1, 8, 16, 24),
            Sound(0, 0, 0, 7, 8191, 255, -1, -2, -3), Time(1.5f), PrintMsg("hello\n"), StuffText("bf\n"),
            SetAngle(1, 2, 3), LightStyle(2, "abc"), UpdateName(1, "x"), UpdateFrags(1, -3)}));
  Seed("parser", "serverinfo", ServerInfoArena());
  std::vector<std::string> many;
  // 260 model names, m0 to m259, in a single server info.
  for (int i = 0; i < 260; ++i) many.push_back("m" + std::to_string(i));
  Seed("parser", "serverinfo-many-models", ServerInfo(15, 1, 0, "x", many, {"s"}));
  // A map path that climbs out of maps/ with "..".
  Seed("parser", "serverinfo-bad-map", ServerInfo(15, 1, 0, "x", {"maps/../etc.bsp"}, {}));
  Seed("parser", "clientdata",
       Cat({PlayerData(100), PlayerData(0), PlayerData(-5),
            ClientData(0x7FFF, Bytes(8, 7), -1, {1, 2, 3}, 50, 1, 2, 3, 4, 5, 6),
            ClientData(0, {}, 0, {}, 0, 0, 0, 0, 0, 0, 0)}));
  const Bytes dying = PlayerData(0);
  // The first 9 bytes of a client data message, so the seed ends inside it.
  Seed("parser", "clientdata-cut", Bytes(dying.begin(), dying.begin() + 9));
  Seed("parser", "spawn",
       Cat({StopSound(7), UpdateColors(1, 0xF3), Particle(1, 2, 3, -16, 4, -4, 73, 20), Damage(1, 2, 3, 4, 5),
            SpawnStatic(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), SpawnBinary(),
            SpawnBaseline(449, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), SpawnBaseline(500, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)}));
  Bytes statics;
  // 130 copies of the same static entity in one input.
  for (int i = 0; i < 130; ++i) statics = Cat({statics, SpawnStatic(1, 0, 0, 0, 8, 0, 16, 0, 24, 0)});
  Seed("parser", "statics-overflow", statics);
  Bytes temps;
  // Types 0 to 12 in order; 5, 6 and 9 get the longer layout (two bytes 1, 0 and two coordinate
  // triples), all others a single triple.
  for (int t = 0; t <= 12; ++t)
    temps =
        Cat({temps, TempEntity(t, (t == 5 || t == 6 || t == 9) ? Cat({Bytes{1, 0}, Coords(1, 2, 3), Coords(4, 5, 6)})
                                                               : Coords(1, 2, 3))});
  Seed("parser", "temp-entities", temps);
  // Explosion 2, a beam of type 13, a type with no layout, and updates with
  // the transparency floats of bit 15 (kind 0, 2 with fullbright, -2), a
  // damage message between them and one cut at the block's end.
  Seed("parser", "new-layouts",
       Cat({TempEntity(12, Cat({Coords(1, 2, 3), Bytes{208, 8}})),
            TempEntity(13, Cat({Bytes{1, 0}, Coords(1, 2, 3), Coords(4, 5, 6)})), TempEntity(14, {}),
            Bytes{0x81, 0x80, 0x09, 0, 0, 0, 0, 0, 0, 0, 0x3F},
            Bytes{0x81, 0x81, 0x09, 0x40, 0, 0, 0, 0x40, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3F}, Damage(1, 2, 1, 2, 3),
            Bytes{0x81, 0x80, 0x09, 0, 0, 0, 0xC0, 0, 0, 0x80, 0x3E}, Bytes{0x81, 0x80, 0x05, 0, 0, 0, 0x40, 0x01}}));
  Seed("parser", "events",
       Cat({SetPause(1), SetPause(0), SignonNum(2), CenterPrint("12"), KilledMonster(), FoundSecret(),
            SpawnStaticSound(1, 2, 3, 1, 100, 64), SpawnStaticSound(1, 2, 3, 9, 1, 1), Intermission(),
            Finale("the end"), CdTrack(1, 2), SellScreen()}));
  // Every field is set and isNew raised; the copy below differs only in longEntity.
  EntityFields all;
  all.model = 1;
  all.frame = 2;
  all.colormap = 3;
  all.skin = 4;
  all.effects = 5;
  all.x = 1;
  all.y = 2;
  all.z = 3;
  all.a0 = 4;
  all.a1 = 5;
  all.a2 = 6;
  all.isNew = true;
  EntityFields longEntity = all;
  longEntity.longEntity = true;
  // Entity numbers 1, the camera's, 300, 448 and 449 put the same fields at different numbers.
  Seed("parser", "entities",
       Cat({EntityUpdate(1, all), EntityUpdate(kCamera, all), EntityUpdate(300, longEntity), EntityUpdate(448, all),
            EntityUpdate(449, all), Player(5, 10, 20), CameraUpdate()}));
  Seed("parser", "camera",
       Cat({ServerInfoArena(), Player(1, 100, 100), CameraUpdate(), Player(1, -100, -100), CameraUpdate(),
            SetView(kCamera)}));
  Seed("parser", "unknown-types", Bytes{0x22, 0x40, 0x7F, 0x00, 0x01});
  Bytes longText(1100, 'a');
  // A 1100-character print followed by a NOP, so the parser must get past the long string to reach
  // the next message.
  Seed("parser", "long-string", Cat({PrintMsg(std::string(longText.begin(), longText.end())), Nop()}));
  Seed("parser", "unterminated", Bytes{0x08, 'a', 'b', 'c'});
}

// [blockfile length][blockfile][demo]
Bytes BlocksInput(const Bytes& blk, const Bytes& demo) {
  // The two-byte length lets the fuzz target split its input into blockfile and demo; the "empty"
  // seed gives a zero length and no bytes at all.
  Bytes b;
  PutShort(b, static_cast<int>(blk.size()));
  return Cat({b, blk, demo});
}

void BlocksSeeds(const Bytes& sample, const Bytes& sampleBlk) {
  Seed("blocks", "sample", BlocksInput(sampleBlk, sample));
  TinyDemo three;
  // Noop blocks with 10, 0 and 5 message bytes, so block 1 starts at 3 + 16 + 10.
  three.AddNoopBlock(10).AddNoopBlock(0).AddNoopBlock(5);
  const Bytes d3 = three.DemoBytes();
  const Bytes t3 = three.Blockfile();
  Seed("blocks", "three", BlocksInput(t3, d3));
  // The blockfile with its last four bytes dropped.
  Seed("blocks", "short-blockfile", BlocksInput(Bytes(t3.begin(), t3.end() - 4), d3));
  // One offset, 3, beside a demo that is only its header line.
  Seed("blocks", "header-only", BlocksInput(Table({3}), Text("-1\n")));
  Seed("blocks", "empty", BlocksInput({}, {}));
  Seed("blocks", "no-line-feed", BlocksInput(t3, Text("0123456789abcdefghij")));
  // A four-byte header line ending in CR LF, so the first block starts at offset 4 and not 3.
  TinyDemo crlf("12\r\n");
  crlf.AddNoopBlock(4).AddNoopBlock(2);
  Seed("blocks", "header-crlf", BlocksInput(crlf.Blockfile(), crlf.DemoBytes()));
  const Bytes small = SmallDemo(false).DemoBytes();
  const Bytes smallBlk = SmallDemo(false).Blockfile();
  Seed("blocks", "small", BlocksInput(smallBlk, small));
  // Dropping 7 bytes ends the last block partway through its messages.
  Seed("blocks", "cut-mid-message", BlocksInput(smallBlk, Bytes(small.begin(), small.end() - 7)));
  Seed("blocks", "stray-bytes", BlocksInput(t3, Cat({d3, Bytes{1, 2}})));
  // Block 1's length field had bytes 0, 0, 0, 0; with 0xF0 first and 0xFF last it reads
  // little-endian as 0xFF0000F0, that is -16776976.
  Bytes negative = d3;
  negative[3 + 16 + 10] = 0xF0;  // block 1's length reads as negative
  negative[3 + 16 + 10 + 3] = 0xFF;
  Seed("blocks", "negative-length", BlocksInput(t3, negative));
  Bytes huge;
  // A count of 0x7FFFFFFF with only one offset behind it.
  PutLong(huge, 0x7FFFFFFF);
  PutLong(huge, 3);
  Seed("blocks", "huge-count", BlocksInput(huge, d3));
  // A 16-byte head saying length 1, then the single message byte 2, appended after the demo's last
  // block.
  const Bytes lengthened = Cat({d3, Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}});
  Seed("blocks", "disconnect-appended", BlocksInput(t3, lengthened));
}

void RangeSeeds() {
  // Each case is a block count and a range list; the count goes into one byte, which every count
  // here (0 to 23) fits.
  const std::pair<int, const char*> cases[] = {{10, "0-3"},
                                               {10, "5"},
                                               {12, "10-5"},
                                               {10, "0-3/7/9-8"},
                                               {5, "3-3"},
                                               {5, "2/2"},
                                               {5, "1-2-3"},
                                               {6, "-4"},
                                               {6, "4-"},
                                               {6, "5/"},
                                               {3, ""},
                                               {3, "x"},
                                               {8, " +7- -2"},
                                               {4, "99999999999-0"},
                                               {4, "-2147483648"},
                                               {23, "0-22/22-0/11"},
                                               {0, "0"},
                                               {2, "1-0/0-1//"}};
  // Seeds are named list-0 to list-17 in table order.
  int n = 0;
  for (const auto& [blocks, text] : cases) {
    Bytes b{static_cast<uint8_t>(blocks)};
    const std::string t = text;
    b.insert(b.end(), t.begin(), t.end());
    Seed("ranges", "list-" + std::to_string(n++), b);
  }
}

// The first case holds the same text as kArenaRegions; the others name the fixtures PrepareWorkDir
// lays out: outside.cam beside work, sub/deep.cam, and the directory dir.cam.
void RegionSeeds() {
  const std::string arena =
      "arena\n3\nnorth 400 0 400 0 200 -100 200 200 100\nsouth 0 -400 0 -400 200 -100 -200 -200 100\n"
      "middle 100 -100 100 -100 100 -100 0 0 300\n";
  const std::pair<const char*, std::string> cases[] = {
      {"arena", arena},
      {"no-count", "arena\n"},
      {"negative-count", "t -1\n"},
      {"fewer", "t 5\nr 1 2 3 4 5 6 7 8 9\n"},
      {"broken-value", "t 2\nr 1 2 3 x 5 6 7 8 9\ns 1 2 3 4 5 6 7 8 9\n"},
      {"limits", "t 1\nr +2147483647 -2147483648 2147483648 0 0 0 0 0 0\n"},
      {"outside", "../outside\n1\nr 1 2 3 4 5 6 7 8 9\n"},
      {"subdir", "sub/deep\n"},
      {"hidden", ".hidden\n"},
      {"directory", "dir\n"},
      {"backslash", "a\\b\n"},
      {"control", std::string("name\x01x\n", 7)},
      {"tabs", "\t\vt\f2\r\nr 1 2 3 4 5 6 7 8 9 s 9 8 7 6 5 4 3 2 1"},
  };
  // Each seed file takes the case's name, so the names must differ.
  for (const auto& [name, text] : cases) Seed("regions", name, Text(text));
}

// [switch][flags = 0][demo], or [switch][flags = 1][demo length][demo][blockfile]
Bytes RunInput(int sw, const Bytes& demo) { return Cat({Bytes{static_cast<uint8_t>(sw), 0}, demo}); }
// Flags 1 tells the target that a two-byte demo length follows, with the blockfile after the demo.
Bytes RunInputWithTable(int sw, const Bytes& demo, const Bytes& blk) {
  Bytes b{static_cast<uint8_t>(sw), 1};
  PutShort(b, static_cast<int>(demo.size()));
  return Cat({b, demo, blk});
}

// Switch numbers are indexes into names, so the 23 entries must stay in check_run.h's order.
void RunSeeds(const Bytes& sample) {
  // The order of the switch table in check_run.h.
  const char* names[] = {"stamp",    "clientdata", "angles-camera", "angles-entity", "count", "copy",
                         "damage",   "pipeline",   "pipeline-pf",   "pipeline-xr",   "clean", "clean-p",
                         "compress", "normalize",  "parse-1",       "parse-0",       "show",  "search-compression",
                         "table",    "autocam",    "setview-q",     "setview-f",     "camera"};
  const Bytes plain = SmallDemo(false).DemoBytes();
  const Bytes camera = SmallDemo(true).DemoBytes();
  // Only switches 2, 19 and 20 get the demo with the camera entity; every other switch gets the
  // plain one.
  for (int sw = 0; sw < 23; ++sw) {
    const bool wantsCamera = sw == 2 || sw == 19 || sw == 20;
    Seed("run", std::string(names[sw]), RunInput(sw, wantsCamera ? camera : plain));
  }
  const Bytes blk = SmallDemo(false).Blockfile();
  // Switch 6 with the blockfile's last four bytes dropped, switch 10 with a demo five bytes short
  // beside a whole blockfile.
  Seed("run", "damage-short-blockfile", RunInputWithTable(6, plain, Bytes(blk.begin(), blk.end() - 4)));
  Seed("run", "clean-cut-demo", RunInputWithTable(10, Bytes(plain.begin(), plain.end() - 5), blk));
  // The same appended one-byte block as the blocks seed, so cleaning meets a demo that goes on
  // past its end.
  const Bytes lengthened = Cat({plain, Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}});
  Seed("run", "clean-twice", RunInputWithTable(10, lengthened, blk));
  Seed("run", "copy-cut-demo", RunInput(5, Bytes(plain.begin(), plain.end() - 5)));
  Seed("run", "pipeline-short", RunInput(7, Bytes(plain.begin(), plain.begin() + 200)));
  // out.dem already holds bytes: the demo's last 4 * 5 bytes, or none.
  const auto withOldOutput = [](int sw, const Bytes& demo, int words) {
    Bytes b = RunInput(sw, demo);
    // Bit 1 of the flags byte marks an existing out.dem and bits 2 and up its word count: 5 words
    // give 2 | 20 = 22, that is 20 bytes; 0 gives 2, an empty file.
    b[1] = static_cast<uint8_t>(2 | words << 2);
    return b;
  };
  Seed("run", "copy-old-output", withOldOutput(5, plain, 5));
  Seed("run", "camera-empty-old-output", withOldOutput(22, plain, 0));
  Seed("run", "pipeline-old-output", withOldOutput(8, camera, 5));
  // Large demos: filler blocks first, so that these blocks lie across the
  // edge of a file stream's first window.
  const std::pair<int, const char*> large[] = {
      {2, "angles-camera"}, {5, "copy"},  {6, "damage"},   {8, "pipeline-pf"}, {10, "clean"},
      {12, "compress"},     {16, "show"}, {19, "autocam"}, {21, "setview-f"},  {22, "camera"}};
  // The top bit of the switch byte asks for the large demo; in this loop 2, 19 and 21 get the
  // camera demo.
  for (const auto& [sw, name] : large) {
    const bool wantsCamera = sw == 2 || sw == 19 || sw == 21;
    Seed("run", std::string("large-") + name, RunInput(sw | 0x80, wantsCamera ? camera : plain));
  }
  Seed("run", "large-damage-own-blockfile", RunInputWithTable(6 | 0x80, plain, blk));
  Seed("run", "sample-show", RunInput(16, sample));
  Seed("run", "sample-pipeline", RunInput(8, sample));
}

// The message layer reads the same input as the parser (one block), plus
// the odd layouts whose bytes must come back exactly.
void MessageSeeds() {
  // Copies every parser seed, so this must run after ParserSeeds, as main orders it; existing
  // copies are overwritten.
  fs::create_directories(corpus / "message");
  for (const fs::directory_entry& e : fs::directory_iterator(corpus / "parser"))
    fs::copy_file(e.path(), corpus / "message" / e.path().filename(), fs::copy_options::overwrite_existing);
  Seed("message", "odd-floats",
       Cat({Bytes{0x07, 0x01, 0x00, 0x00, 0x00}, Bytes{0x07, 0x01, 0x00, 0xC0, 0x7F},
            Bytes{0x07, 0x00, 0x00, 0x00, 0x80}}));
  Seed("message", "odd-masks", Bytes{0x81, 0x00, 0x05, 0x81, 0x80, 0x09, 0x80, 0x07, 0x03, 0x01, 0x17, 0x0C});
  Seed("message", "cut-update", Bytes{0x01, 0x81});
}

// A demo for the path picture; its last byte names the entity followed.
void PictureSeeds(const Bytes& sample) {
  fs::create_directories(corpus / "picture");
  TinyDemo walk;
  walk.AddBlock({0, 0, 0}, {ServerInfoArena(), SignonNum(1)});
  // Entity 1 moves 24 units along x each block while y cycles 0, 8, 16, 24, 32; time goes from 1.0
  // to 10.75 in steps of 0.25.
  for (int i = 0; i < 40; ++i)
    walk.AddBlock({0, 0, 0}, {Time(1.0f + 0.25f * static_cast<float>(i)), Player(1, float(i * 24), float(i % 5) * 8)});
  walk.AddBlock({0, 0, 0}, {CdTrack(1, 1)});
  Seed("picture", "walk-entity-1", walk.DemoBytes());
  // The sample with one byte appended, so the entity followed is 1.
  Seed("picture", "sample-stray-byte-entity-1", Cat({sample, Bytes{0x01}}));
}

// --cut, --split and --join: byte 0 the command, bytes 1 and 2 the times or
// where the joined second demo starts, then the demo.
Bytes LevelDemo(const std::string& map, float start, bool closing) {
  // Three sign-on blocks, then six game blocks timed start, start + 0.5, up to start + 2.5, and a
  // DISCONNECT block when closing is set.
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {ServerInfo(15, 4, 1, map, {"maps/" + map + ".bsp"}, {}), SignonNum(1)});
  demo.AddBlock({0, 1, 0}, {LightStyle(0, "m"), SignonNum(2)});
  demo.AddBlock({0, 2, 0}, {UpdateName(0, "a"), SignonNum(3)});
  for (int k = 0; k < 6; ++k)
    demo.AddBlock({float(k), 0, 0}, {Time(start + 0.5f * float(k)), LightStyle(0, k % 2 ? "a" : "z"), KilledMonster(),
                                     UpdateFrags(0, k), Sound(0, 0, 0, 1, 1, 1, 0, 0, 0)});
  if (closing) demo.AddBlock({5, 0, 0}, {Disconnect()});
  const Bytes bytes = demo.DemoBytes();
  // Without the header line, levels can be joined behind one shared header.
  return Bytes(bytes.begin() + 3, bytes.end());  // without the header line
}

void EditSeeds(const Bytes& sample) {
  const Bytes header = {'-', '1', '\n'};
  const Bytes one = Cat({header, LevelDemo("e1m1", 1, false)});
  // The first level (times 1 to 3.5) then an e1m2 level from time 40 that closes with a
  // DISCONNECT.
  const Bytes two = Cat({one, LevelDemo("e1m2", 40, true)});
  // Command 0 cuts, 1 splits and 2 joins, per the seed names; for cuts the next two bytes are the
  // times.
  Seed("edit", "cut-middle", Cat({Bytes{0, 10, 20}, two}));
  Seed("edit", "cut-to-the-end", Cat({Bytes{0, 25, 255}, two}));
  Seed("edit", "cut-damaged-tail", Cat({Bytes{0, 5, 255}, Bytes(two.begin(), two.end() - 7)}));
  Seed("edit", "split-two-levels", Cat({Bytes{1, 0, 0}, two}));
  // The second level starts at one.size() in two, written low byte first; this needs one to stay
  // under 65,536 bytes.
  Seed("edit", "join-at-second-level",
       Cat({Bytes{2, static_cast<uint8_t>(one.size() & 0xFF), static_cast<uint8_t>(one.size() >> 8)}, two}));
  Seed("edit", "cut-sample", Cat({Bytes{0, 10, 15}, sample}));
  Seed("edit", "split-sample", Cat({Bytes{1, 0, 0}, sample}));
  // A sign-on that carries a TIME, as recordings have, and blocks that
  // would stop a player: one of length 0 and a DISCONNECT in the middle.
  TinyDemo recorded;
  // The second sign-on block already carries a TIME; eight game blocks follow, timed 30 to 33.5.
  recorded.AddBlock({0, 0, 0}, {ServerInfo(15, 4, 1, "e1m1", {"maps/e1m1.bsp"}, {}), SignonNum(1)});
  recorded.AddBlock({0, 2, 0}, {Time(1), UpdateName(0, "a"), SignonNum(3)});
  for (int k = 0; k < 8; ++k) recorded.AddBlock({float(k), 0, 0}, {Time(30.0f + 0.5f * float(k)), Nop()});
  // A zero-length block, a block with a DISCONNECT between other messages, and a last block with
  // only a DISCONNECT.
  recorded.AddNoopBlock(0).AddBlock({0, 0, 0}, {Time(35), Disconnect(), Nop()}).AddBlock({0, 0, 0}, {Disconnect()});
  Seed("edit", "cut-recorded-damaged", Cat({Bytes{0, 10, 20}, recorded.DemoBytes()}));
  Seed("edit", "split-recorded-damaged", Cat({Bytes{1, 0, 0}, recorded.DemoBytes()}));
}

// Damaged demos for --repair and --info: cut anywhere, blocks of length 0, a block over
// 64,000 bytes, messages that do not decode, another protocol.
void RepairSeeds(const Bytes& sample) {
  // --info reads the same damage, in one thread and in two.
  const auto both = [](const std::string& name, const Bytes& bytes) {
    // Each damaged demo goes to both corpora, so --info's one-thread and two-thread reads meet the
    // same inputs as --repair.
    Seed("repair", name, bytes);
    Seed("info", name, bytes);
  };
  both("sample", sample);
  // Walk takes the sample's header line as three bytes, so the cut at 3 leaves only that line; the
  // last cut drops one byte.
  for (const size_t cut : {size_t{3}, size_t{40}, sample.size() / 2, sample.size() - 1})
    both("sample-cut-" + std::to_string(cut), Bytes(sample.begin(), sample.begin() + static_cast<long>(cut)));
  const Bytes info = ServerInfo(15, 2, 1, "Mend", {"maps/mend.bsp"}, {});
  both("zero-length",
       TinyDemo().AddBlock({0, 0, 0}, {info}).AddNoopBlock(0).AddBlock({0, 0, 0}, {Time(1), Disconnect()}).DemoBytes());
  std::vector<Bytes> prints;
  for (int k = 0; k < 70; ++k) prints.push_back(PrintMsg(std::string(1000, 'p')));
  // 70 prints of 1000 characters each put more than 70,000 message bytes into one block.
  both("over-64000", TinyDemo().AddBlock({1, 2, 3}, prints).DemoBytes());
  both(
      "undecodable",
      TinyDemo().AddBlock({0, 0, 0}, {info, Time(2), Bytes{0x08, 'x'}}).AddBlock({0, 0, 0}, {Bytes{0x60}}).DemoBytes());
  // A server info with protocol 99 followed by two further bytes, then a noop block.
  both("other-protocol",
       TinyDemo()
           .AddBlock({0, 0, 0}, {ServerInfo(99, 2, 1, "Far", {"maps/far.bsp"}, {}), Bytes{0x60, 0x61}})
           .AddNoopBlock(3)
           .DemoBytes());
  both("disconnect-in-the-middle", TinyDemo()
                                       .AddBlock({0, 0, 0}, {info, Time(1), Disconnect(), Time(2)})
                                       .AddBlock({0, 0, 0}, {Disconnect()})
                                       .AddBlock({0, 0, 0}, {Time(3), Disconnect()})
                                       .DemoBytes());
  // The tail's first four bytes read little-endian as -1 where a block length would be, and only
  // six bytes follow the last block.
  both("negative-length",
       TinyDemo().AddBlock({0, 0, 0}, {info}).AddTail(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1, 2}).DemoBytes());
}

}  // namespace

// Exits 2 without a REPO argument and 1 when either sample file is missing or empty; otherwise it
// writes every corpus and returns 0.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fuzz_seeds REPO\n");
    return 2;
  }
  const fs::path repo = argv[1];
  // Must be set before any seed function runs, because Seed reads it.
  corpus = repo / "fuzz" / "corpus";
  const Bytes sample = ReadFile(repo / "samples" / "sample.dem");
  const Bytes sampleBlk = ReadFile(repo / "samples" / "sample.blk");
  // Both sample files are needed: the blocks corpus pairs the demo with its blockfile.
  if (sample.empty() || sampleBlk.empty()) {
    std::fprintf(stderr, "fuzz_seeds: cannot read the sample demo\n");
    return 1;
  }
  ParserSeeds(sample);
  BlocksSeeds(sample, sampleBlk);
  RangeSeeds();
  RegionSeeds();
  RunSeeds(sample);
  // Runs after ParserSeeds, because the message corpus begins as a copy of the parser corpus.
  MessageSeeds();
  PictureSeeds(sample);
  RepairSeeds(sample);
  EditSeeds(sample);
  return 0;
}
