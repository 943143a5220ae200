// Writes a synthetic but realistic demo and its blockfile: sign-on blocks
// with server information, baselines and static entities, then game blocks
// with time, client data, entity updates, sounds, particles and now and then
// damage, view, name, frags and colour messages.
//
//   kelgen NAME [BLOCKS]   writes NAME.dem and NAME.blk (default 60 blocks)
//   kelgen NAME -mb MB     as many blocks as make about MB megabytes
//   ... --busy             game blocks as busy as a recorded game's: some 60
//                          entities, most of them short updates, and a sound
//                          or a temporary entity in most blocks (about 340
//                          bytes and 70 messages a block)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tiny_demo.h"

using kel::test::Bytes;
using namespace kel::test;

namespace {

// Player count: entities 1 to 4 are the players in baselines, names, frags and colours, and random
// sound entities are drawn from 1 to 4.
constexpr int kPlayers = 4;
constexpr int kMonsters = 8;
// Busy blocks: players, then monsters, then items that stand still.
constexpr int kBusyMonsters = 20;
constexpr int kBusyItems = 40;

// A small fixed-seed generator so every run writes the same demo.
struct Lcg {
  // A fixed start state, so the same blocks come out whenever the same sequence of calls is made;
  // adding, removing or reordering any rng call shifts every later random value.
  uint32_t state = 12345;
  // The low 8 bits are dropped, so each result lies in 0 to 2^24 - 1.
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  // Needs n > 0; the result is in 0 to n - 1, so Below(4) gives 0 to 3.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

// Lays a record out as a long with the byte length of the joined messages only (the angles are not
// counted), then each angle as a float, then the messages back to back.
Bytes Record(const std::vector<float>& angles, const std::vector<Bytes>& messages) {
  Bytes body;
  for (const Bytes& m : messages) body.insert(body.end(), m.begin(), m.end());
  Bytes record;
  PutLong(record, static_cast<int32_t>(body.size()));
  for (const float a : angles) PutFloat(record, a);
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

// Builds exactly three sign-on records, each ending in SignonNum 1, 2 and 3 in turn; main writes
// them before any game block.
std::vector<Bytes> SignonBlocks(int entities) {
  std::vector<Bytes> blocks;
  blocks.push_back(Record(
      {0, 0, 0},
      {PrintMsg("Welcome to the arena\n"), Version(15),
       ServerInfo(
           15, 8, 1, "The Arena",
           {"maps/arena.bsp", "progs/player.mdl", "progs/eyes.mdl", "progs/rocket.mdl", "progs/grenade.mdl",
            "progs/ogre.mdl", "progs/flame.mdl", "progs/torch.mdl", "progs/camera.mdl", "progs/gib1.mdl"},
           {"weapons/rocket1i.wav", "weapons/sgun1.wav", "player/pain1.wav", "ambience/fire1.wav", "misc/water1.wav"}),
       CdTrack(2, 2), StuffText("bf\n"), SignonNum(1)}));
  // One baseline per entity from 1 to entities: players get model 2 and their own number as
  // colormap, all others model 6 and colormap 0.
  std::vector<Bytes> b1;
  for (int e = 1; e <= entities; ++e)
    b1.push_back(SpawnBaseline(e, e <= kPlayers ? 2 : 6, 0, e <= kPlayers ? e : 0, 0, float(e * 64), 0, float(-e * 32),
                               64, 24.0f, 0));
  // Four static entities, 128 units apart along x.
  for (int s = 0; s < 4; ++s) b1.push_back(SpawnStatic(7, 0, 0, 0, float(s * 128), 0, 256.0f, 0, 64.0f, 0));
  b1.push_back(SpawnStaticSound(128.0f, 256.0f, 64.0f, 4, 255, 64));
  b1.push_back(LightStyle(0, "m"));
  b1.push_back(LightStyle(1, "mmnmmommommnonmmonqnmmo"));
  b1.push_back(SignonNum(2));
  blocks.push_back(Record({0, 0, 0}, b1));
  std::vector<Bytes> b2 = {SetView(1), SetAngle(0, 64, 0)};
  for (int p = 0; p < kPlayers; ++p) {
    b2.push_back(UpdateName(p, "player" + std::to_string(p + 1)));
    b2.push_back(UpdateFrags(p, 0));
    // The high nibble is 3p and the low nibble p: player 2 gives 0x62, player 3 gives 0x93.
    b2.push_back(UpdateColors(p, (p * 3) << 4 | p));
  }
  b2.push_back(UpdateStat(11, 2));
  b2.push_back(UpdateStat(12, kMonsters));
  b2.push_back(SignonNum(3));
  blocks.push_back(Record({0, 90, 0}, b2));
  return blocks;
}

// Builds game block i from a time, client data and updates for entities 1 to 12, then draws the
// random extras, then adds the fixed-period messages.
Bytes GameBlock(int i, Lcg& rng) {
  std::vector<Bytes> m;
  // Time advances 0.05 per block, so block 3 is at 0.15 and block 59 at 2.95.
  m.push_back(Time(float(i) * 0.05f));
  const int mask = 0x0001 | 0x0004 | 0x0008 | 0x0020 | 0x0040 | 0x1000 | 0x2000 | 0x4000;
  // Every 50th block also sets bit 20 of the items word; health counts down from 100 and wraps
  // every 90 blocks.
  m.push_back(
      ClientData(mask, {22, uint8_t(i & 0xFF), uint8_t(rng.Below(256)), uint8_t(rng.Below(8)), uint8_t(rng.Below(8))},
                 0x1101 | (i % 50 == 0 ? (1 << 20) : 0), {uint8_t(i % 6), 100, 2}, 100 - (i % 90), 25, 25, 0, 5, 0, 1));
  for (int e = 1; e <= kPlayers + kMonsters; ++e) {
    EntityFields f;
    // Each entity runs round a 400 by 300 ellipse, with its phase offset by its number and moving
    // 0.02 per block.
    const float t = float(i) * 0.02f + float(e);
    f.x = std::round(std::cos(t) * 400.0f);
    f.y = std::round(std::sin(t) * 300.0f);
    // Only entities whose number is a multiple of 3 send a height.
    if (e % 3 == 0) f.z = 24.0f + float(e);
    f.a1 = (i * 3 + e * 20) & 0xFF;
    if (e <= kPlayers) f.a0 = (i + e) & 0x0F;
    if (e % 4 == 0) f.frame = (i / 2 + e) % 8;
    // Fires when i mod 97 equals the entity number, for example block 100 changes entity 3's
    // model.
    if (i % 97 == e) f.model = 2;
    if (e == 2 && i % 13 == 0) f.effects = 8;
    m.push_back(EntityUpdate(e, f));
  }
  // Sound, particle and temporary entity come with chances of 1 in 3, 1 in 4 and 1 in 6; the Below
  // calls that decide them happen in every block, keeping the sequence fixed.
  if (rng.Below(3) == 0)
    m.push_back(Sound(rng.Below(4), 200, 64, 1, 1 + rng.Below(kPlayers), 1 + rng.Below(5),
                      float(rng.Below(800)) - 400.0f, float(rng.Below(600)) - 300.0f, 24.0f));
  if (rng.Below(4) == 0)
    m.push_back(Particle(float(rng.Below(800)) - 400.0f, 12.5f, 30.0f, rng.Below(32) - 16, 4, -4, 73, 20));
  if (rng.Below(6) == 0) {
    Bytes body;
    PutCoord(body, float(rng.Below(800)) - 400.0f);
    PutCoord(body, 100.0f);
    PutCoord(body, 30.0f);
    m.push_back(TempEntity(3, body));
  }
  if (i % 17 == 0) m.push_back(Damage(3, 10, 100.0f, -50.0f, 24.0f));
  if (i % 41 == 0) m.push_back(UpdateFrags(i % kPlayers, i / 41));
  if (i % 151 == 0) m.push_back(UpdateName(i % kPlayers, "renamed" + std::to_string(i)));
  if (i % 173 == 0) m.push_back(UpdateColors(i % kPlayers, 0x4D));
  if (i % 211 == 0) m.push_back(SetView(1));
  if (i % 89 == 0) m.push_back(KilledMonster());
  if (i % 60 == 0) m.push_back(UpdateStat(0, 100 - (i % 90)));
  // The first view angle cycles from -15 to 14 and the second steps 3 degrees per block modulo
  // 360.
  return Record({float(i % 30) - 15.0f, float((i * 3) % 360), 0.0f}, m);
}

// A block of a busy game: players moving and turning, monsters walking
// through their frames, and items that stand still, whose updates carry only
// their number (as a server sends every visible entity in every frame).
Bytes BusyBlock(int i, Lcg& rng) {
  std::vector<Bytes> m;
  // A smaller time step than GameBlock, so busy blocks are closer together in time.
  m.push_back(Time(float(i) * 0.0138f));
  const int mask = 0x0001 | 0x0004 | 0x0008 | 0x0020 | 0x0040 | 0x1000 | 0x2000 | 0x4000;
  m.push_back(ClientData(mask, {22, uint8_t(i & 0xFF), uint8_t(rng.Below(256)), 0, 0}, 0x1101, {uint8_t(i % 6), 100, 2},
                         100 - (i % 90), 25, 25, 0, 5, 0, 1));
  // Entities 1 to 4 are players, 5 to 24 monsters and 25 to 64 items.
  for (int e = 1; e <= kPlayers + kBusyMonsters + kBusyItems; ++e) {
    EntityFields f;
    const float t = float(i) * 0.01f + float(e);
    // Players and monsters get position, angle and frame on a 900 by 700 ellipse; items get none
    // here.
    if (e <= kPlayers + kBusyMonsters) {
      f.x = std::round(std::cos(t) * 900.0f);
      f.y = std::round(std::sin(t) * 700.0f);
      f.a1 = (i * 3 + e * 20) & 0xFF;
      f.frame = (i / 3 + e) % 12;
    }
    if (e <= kPlayers) {
      f.z = 24.0f + float(i % 40);
      f.a0 = (i + e) & 0x0F;
    }
    // An item sends a frame only when (i + e) is a multiple of 29, else its update holds its
    // number alone.
    if (e > kPlayers + kBusyMonsters && (i + e) % 29 == 0) f.frame = (i / 29) % 4;
    if (e == 2 && i % 13 == 0) f.effects = 8;
    m.push_back(EntityUpdate(e, f));
  }
  // Sound in 2 of 3 blocks, a temporary entity of type 0 or 2 in 1 of 2, particles in 1 of 5.
  if (rng.Below(3) != 0)
    m.push_back(Sound(rng.Below(4), 200, 64, 1, 1 + rng.Below(kPlayers), 1 + rng.Below(5),
                      float(rng.Below(1800)) - 900.0f, float(rng.Below(1400)) - 700.0f, 24.0f));
  if (rng.Below(2) == 0) {
    Bytes body;
    PutCoord(body, float(rng.Below(1800)) - 900.0f);
    PutCoord(body, float(rng.Below(1400)) - 700.0f);
    PutCoord(body, 30.0f);
    m.push_back(TempEntity(rng.Below(2) == 0 ? 0 : 2, body));
  }
  if (rng.Below(5) == 0)
    m.push_back(Particle(float(rng.Below(800)) - 400.0f, 12.5f, 30.0f, rng.Below(32) - 16, 4, -4, 73, 20));
  if (i % 17 == 0) m.push_back(Damage(3, 10, 100.0f, -50.0f, 24.0f));
  if (i % 41 == 0) m.push_back(UpdateFrags(i % kPlayers, i / 41));
  if (i % 89 == 0) m.push_back(KilledMonster());
  if (i % 60 == 0) m.push_back(UpdateStat(0, 100 - (i % 90)));
  return Record({float(i % 30) - 15.0f, float((i * 3) % 360), 0.0f}, m);
}

// A whole word of decimal digits, or -1.
int64_t Count(const std::string& word) {
  // Twelve digits at most keep the value below 10^12, so the megabyte product in main (under
  // 10^18) fits in int64_t.
  if (word.empty() || word.size() > 12) return -1;
  for (const char c : word)
    if (c < '0' || c > '9') return -1;
  // Zero is accepted: 0 blocks or -mb 0 writes only the sign-on blocks.
  return std::atoll(word.c_str());
}

constexpr const char* kUsage = "usage: kelgen NAME [BLOCKS] [--busy] | kelgen NAME -mb MEGABYTES [--busy]\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // --busy counts only as the last argument and only after a name, so "kelgen --busy" treats
  // --busy as the name and is then rejected.
  const bool busy = args.size() > 1 && args.back() == "--busy";
  if (busy) args.pop_back();
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  // A name that starts with '-' is a mistyped option, never a file to write.
  if (args.empty() || args.size() > 3 || args[0].empty() || args[0][0] == '-') {
    std::cerr << kUsage;
    return 2;
  }
  const std::string name = args[0];
  int64_t blocks = 60;
  int64_t bytesWanted = -1;
  // With -mb, bytesWanted becomes non-negative and the block count is ignored; -mb 2 asks for
  // 2,000,000 bytes.
  if (args.size() == 3 && args[1] == "-mb" && Count(args[2]) >= 0) {
    bytesWanted = Count(args[2]) * 1000000;
  } else if (args.size() == 2 && Count(args[1]) >= 0) {
    blocks = Count(args[1]);
  } else if (args.size() != 1) {
    std::cerr << "kelgen: arguments not understood\n" << kUsage;
    return 2;
  }

  std::ofstream dem(name + ".dem", std::ios::binary | std::ios::trunc);
  if (!dem) {
    std::cerr << "kelgen: cannot write " << name << ".dem\n";
    return 1;
  }
  std::vector<int32_t> offsets;
  // Starts at 3 because the 3-byte "-1\n" header comes before the first record.
  int64_t at = 3;
  dem.write("-1\n", 3);
  // Records each record's start offset before writing it, then advances at by its size, so offsets
  // stay in step with the file.
  const auto put = [&](const Bytes& record) {
    offsets.push_back(static_cast<int32_t>(at));
    dem.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    at += static_cast<int64_t>(record.size());
  };
  // Sign-on baselines cover exactly the entities the game blocks update: 64 when busy, 12
  // otherwise.
  for (const Bytes& b : SignonBlocks(busy ? kPlayers + kBusyMonsters + kBusyItems : kPlayers + kMonsters)) put(b);
  Lcg rng;
  // Game blocks are numbered from 3 because the three sign-on records take 0 to 2, so the default
  // of 60 yields 60 records in all.
  for (int i = 3;; ++i) {
    if (bytesWanted < 0 && i >= blocks) break;
    // The check comes before each write, so the file can pass the target by up to one block's
    // size.
    if (bytesWanted >= 0 && at >= bytesWanted) break;
    put(busy ? BusyBlock(i, rng) : GameBlock(i, rng));
  }
  // A final offset marks the end of the last record, so each record's size is the difference of
  // two neighbouring entries.
  offsets.push_back(static_cast<int32_t>(at));
  dem.close();

  Bytes blk;
  // The blockfile is a long count of offsets, one more than the number of records, then each
  // offset as a long.
  PutLong(blk, static_cast<int32_t>(offsets.size()));
  for (const int32_t o : offsets) PutLong(blk, o);
  std::ofstream out(name + ".blk", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(blk.data()), static_cast<std::streamsize>(blk.size()));
  // Write errors on either stream, including the close of the demo, are only checked here.
  if (!dem || !out) {
    std::cerr << "kelgen: write failed\n";
    return 1;
  }
  // Reports records written, sign-on blocks included, and the total demo size.
  std::cout << name << ".dem: " << offsets.size() - 1 << " blocks, " << at << " bytes\n";
  return 0;
}
