// The blocks the benchmarks walk: a sign-on block and a typical game block.
#pragma once

#include <vector>

#include "tiny_demo.h"

namespace kel::bench {

using namespace kel::test;

// Sign-on: the precache lists and baselines that later messages refer to.
inline std::vector<Bytes> SignonMessages() {
  std::vector<Bytes> m = {
      ServerInfo(15, 8, 1, "The Arena",
                 {"maps/arena.bsp", "progs/player.mdl", "progs/eyes.mdl", "progs/rocket.mdl", "progs/ogre.mdl"},
                 {"weapons/rocket1i.wav", "weapons/sgun1.wav", "player/pain1.wav"})};
  for (int e = 1; e <= 12; ++e)
    m.push_back(SpawnBaseline(e, 2, 0, e <= 4 ? e : 0, 0, float(e * 64), 0, float(-e * 32), 64, 24.0f, 0));
  return m;
}

// A game block as a server sends it about twenty times a second: the time,
// the player's client data, a dozen entity updates, a sound, a particle
// burst, a temporary entity, a damage message and a frags update.
inline std::vector<Bytes> GameMessages() {
  std::vector<Bytes> m;
  m.push_back(Time(41.25f));
  const int mask = 0x0001 | 0x0004 | 0x0008 | 0x0020 | 0x0040 | 0x1000 | 0x2000 | 0x4000;
  m.push_back(ClientData(mask, {22, 17, 130, 3, 5}, 0x1101, {2, 100, 2}, 87, 25, 25, 0, 5, 0, 1));
  for (int e = 1; e <= 12; ++e) {
    EntityFields f;
    f.x = float(e * 37 - 200);
    f.y = float(150 - e * 23);
    if (e % 3 == 0) f.z = 24.0f + float(e);
    f.a1 = (e * 20) & 0xFF;
    if (e <= 4) f.a0 = e;
    if (e % 4 == 0) f.frame = e % 8;
    m.push_back(EntityUpdate(e, f));
  }
  m.push_back(Sound(1, 200, 64, 1, 2, 2, 120.0f, -80.0f, 24.0f));
  m.push_back(Particle(-64.0f, 12.5f, 30.0f, 5, 4, -4, 73, 20));
  Bytes spike;
  PutCoord(spike, 96.0f);
  PutCoord(spike, 100.0f);
  PutCoord(spike, 30.0f);
  m.push_back(TempEntity(3, spike));
  m.push_back(Damage(3, 10, 100.0f, -50.0f, 24.0f));
  m.push_back(UpdateFrags(2, 7));
  return m;
}

}  // namespace kel::bench
