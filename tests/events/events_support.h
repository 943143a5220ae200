// Demos with every kind of event, written to scratch files, for the events
// and report tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "tiny_demo.h"

namespace kel::test {

inline std::string WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The recording player's client data with this health (no optional fields).
inline Bytes Health(int health) { return ClientData(0, {}, 0, {}, health, 0, 0, 0, 0, 0, 0); }

// The player's entity at (x, y, z).
inline Bytes PlayerAt(float x, float y, float z) {
  EntityFields f;
  f.x = x;
  f.y = y;
  f.z = z;
  return EntityUpdate(1, f);
}

// A SERVERINFO of protocol 999 with its flags word (0x10: float coordinates).
inline Bytes WideServerInfo(uint32_t flags, const std::string& map) {
  Bytes b = ServerInfo(999, 1, 0, map, {"maps/" + map + ".bsp"}, {});
  Bytes word;
  PutLong(word, static_cast<int32_t>(flags));
  b.insert(b.begin() + 5, word.begin(), word.end());
  return b;
}

// Entity 1 at (x, y, z) in float coordinates.
inline Bytes PlayerAtFloat(float x, float y, float z) {
  Bytes b{0x8E, 0x01};
  for (const float v : {x, y, z}) PutFloat(b, v);
  return b;
}

// A DAMAGE message from (x, y, z) in float coordinates.
inline Bytes DamageFloat(int armor, int health, float x, float y, float z) {
  Bytes b{0x13, static_cast<uint8_t>(armor), static_cast<uint8_t>(health)};
  for (const float v : {x, y, z}) PutFloat(b, v);
  return b;
}

// Two levels with every event type but damage. The first level's sign-on
// sets names, frags, colours and light styles, which are no changes.
inline TinyDemo EveryEventDemo(const std::string& printed = "Hello\n") {
  TinyDemo demo;
  demo.AddBlock({0, 0, 0},
                {ServerInfo(15, 8, 1, "The Arena", {"maps/arena.bsp", "progs/player.mdl"}, {}), SignonNum(1)});
  demo.AddBlock({0, 0, 0}, {LightStyle(0, "m"), UpdateName(0, "alpha"), UpdateFrags(0, 0), UpdateColors(0, 0x12),
                            UpdateStat(12, 3), UpdateStat(11, 1), SetView(1), SignonNum(3)});
  demo.AddBlock({0, 0, 0}, {Time(1.0f), Health(100), PlayerAt(0, 0, 24), PrintMsg(printed)});
  demo.AddBlock({0, 0, 0}, {Time(1.5f), KilledMonster(), Health(50), PlayerAt(64, 0, 24)});
  demo.AddBlock({0, 0, 0}, {Time(2.0f), FoundSecret(), CenterPrint("You found a \"secret\"\n"), PlayerAt(64, 64, 24)});
  demo.AddBlock({0, 0, 0}, {Time(2.5f), UpdateFrags(0, 1), UpdateName(0, "beta"), UpdateColors(0, 0x34), Health(-5)});
  demo.AddBlock({0, 0, 0}, {Time(3.0f), SetPause(1)});
  demo.AddBlock({0, 0, 0}, {Time(3.0f), SetPause(0), LightStyle(0, "az"), LightStyle(1, "m"), Health(100)});
  demo.AddBlock({0, 0, 0}, {Time(3.5f), Intermission(), KilledMonster()});
  demo.AddBlock({0, 0, 0}, {ServerInfo(15, 4, 0, "Second", {"maps/e1m2.bsp"}, {}), SignonNum(3)});
  demo.AddBlock({0, 0, 0}, {Time(0.5f),
                            PrintMsg(std::string("\x80\xC1"
                                                 "b\\c\x01",
                                                 6)),
                            UpdateFrags(3, -1)});
  demo.AddBlock({0, 0, 0}, {Time(1.25f), Finale("The end\n"), Intermission()});
  demo.AddBlock({0, 0, 0}, {Disconnect()});
  return demo;
}

}  // namespace kel::test
