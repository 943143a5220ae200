// Builds small demos in memory for tests and the sample generator.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace kel::test {

using Bytes = std::vector<uint8_t>;

// Little-endian field writers for building message bytes by hand.
void PutShort(Bytes& b, int v);
void PutLong(Bytes& b, int32_t v);
void PutFloat(Bytes& b, float v);
void PutCoord(Bytes& b, float v);  // eighths, truncated toward zero
void PutString(Bytes& b, const std::string& s);
Bytes Cat(std::initializer_list<Bytes> parts);
// The bytes at [begin, end) of `b`.
inline Bytes Slice(const Bytes& b, int64_t begin, int64_t end) { return Bytes(b.begin() + begin, b.begin() + end); }

// A demo: a header line, then blocks of three view angles and messages.
class TinyDemo {
 public:
  explicit TinyDemo(std::string header = "-1\n") : header_(std::move(header)) {}
  TinyDemo& AddBlock(std::initializer_list<float> angles, std::initializer_list<Bytes> messages);
  TinyDemo& AddBlock(const std::vector<float>& angles, const std::vector<Bytes>& messages);
  // A block of `length` message bytes made of NOOPs.
  TinyDemo& AddNoopBlock(int length);
  // Bytes appended after the last block (a damaged tail).
  TinyDemo& AddTail(const Bytes& tail);

  Bytes DemoBytes() const;
  // Block offsets and then the end of the data: the blockfile's entries.
  std::vector<int32_t> Offsets() const;
  Bytes Blockfile() const;
  // Writes <dir>/<base>.dem and <dir>/<base>.blk (the blockfile only if asked).
  void Write(const std::string& dir, const std::string& base, bool withBlockfile = true) const;

 private:
  std::string header_;
  std::vector<Bytes> blocks_;  // whole block records
  Bytes tail_;
};

// Message builders: each returns one whole message, type byte first.
Bytes Nop();
Bytes Disconnect();
Bytes UpdateStat(int index, std::optional<int32_t> value);
Bytes Version(int32_t v);
Bytes SetView(int entity);
Bytes Sound(int mask, int volume, int attenuation, int channel, int entity, int sound, float x, float y, float z);
Bytes Time(float t);
Bytes PrintMsg(const std::string& text);
Bytes StuffText(const std::string& text);
Bytes SetAngle(int x, int y, int z);
Bytes ServerInfo(int32_t version, int maxclients, int multiplay, const std::string& level,
                 const std::vector<std::string>& models, const std::vector<std::string>& sounds);
Bytes LightStyle(int style, const std::string& value);
Bytes UpdateName(int client, const std::string& name);
Bytes UpdateFrags(int client, int frags);
// CLIENTDATA with the given mask; `optional` holds the bytes of the optional
// fields present in wire order, `tail` the always-present fields after items.
Bytes ClientData(int mask, const Bytes& optional, int32_t items, const Bytes& weaponBytes, int health, int ammo,
                 int shells, int nails, int rockets, int cells, int weapon);
Bytes StopSound(int value);
Bytes UpdateColors(int player, int colors);
Bytes Particle(float x, float y, float z, int vx, int vy, int vz, int color, int count);
Bytes Damage(int armor, int health, float x, float y, float z);
Bytes SpawnStatic(int model, int frame, int colormap, int skin, float x, int a0, float y, int a1, float z, int a2);
Bytes SpawnBinary();
Bytes SpawnBaseline(int entity, int model, int frame, int colormap, int skin, float x, int a0, float y, int a1, float z,
                    int a2);
Bytes TempEntity(int type, const Bytes& body);
Bytes SetPause(int state);
Bytes SignonNum(int stage);
Bytes CenterPrint(const std::string& text);
Bytes KilledMonster();
Bytes FoundSecret();
Bytes SpawnStaticSound(float x, float y, float z, int sound, int volume, int attenuation);
Bytes Intermission();
Bytes Finale(const std::string& text);
Bytes CdTrack(int from, int to);
Bytes SellScreen();

// Fields of an entity update; present when set.
struct EntityFields {
  std::optional<int> model, frame, colormap, skin, effects;
  std::optional<float> x, y, z;
  std::optional<int> a0, a1, a2;  // angle bytes
  bool isNew = false;
  bool longEntity = false;  // force a 16-bit entity number
};
Bytes EntityUpdate(int entity, const EntityFields& f);
// The camera update that the camera writer appends: DF 47 B8 01 01 01, zeros.
Bytes CameraUpdate();

}  // namespace kel::test
