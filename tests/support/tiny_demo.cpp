// Demo and message builders for tests.
#include "tiny_demo.h"

#include <bit>
#include <cmath>
#include <fstream>

#include "message/message_codes.h"

namespace kel::test {

// Little-endian, low byte first; only the low 16 bits are kept, so -1 gives FF FF.
void PutShort(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
// Four bytes, low first, from the two's-complement bits: 0x12345678 gives 78 56 34 12.
void PutLong(Bytes& b, int32_t v) {
  const uint32_t w = static_cast<uint32_t>(v);
  for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(w >> s));
}
// Writes the float's IEEE bits as a long, so 1.0f becomes 00 00 80 3F.
void PutFloat(Bytes& b, float v) { PutLong(b, static_cast<int32_t>(std::bit_cast<uint32_t>(v))); }
// A coordinate is eighths of a unit truncated toward zero, written as a short: 1.9 gives 15, and
// -8 gives -64.
void PutCoord(Bytes& b, float v) { PutShort(b, static_cast<int>(std::trunc(v * 8.0f))); }
// Copies every byte of s, embedded zeros included, then adds one terminating zero.
void PutString(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Converts both lists to vectors so that brace-list calls and vector calls build the same record.
TinyDemo& TinyDemo::AddBlock(std::initializer_list<float> angles, std::initializer_list<Bytes> messages) {
  return AddBlock(std::vector<float>(angles), std::vector<Bytes>(messages));
}

// Record layout: a four-byte length equal to the total size of the messages, three float angles,
// then the messages. Missing angles are written as 0 and any beyond three are dropped. An empty
// message list gives a 16-byte block of length 0.
TinyDemo& TinyDemo::AddBlock(const std::vector<float>& angles, const std::vector<Bytes>& messages) {
  Bytes body;
  for (const Bytes& m : messages) body.insert(body.end(), m.begin(), m.end());
  Bytes record;
  PutLong(record, static_cast<int32_t>(body.size()));
  for (size_t k = 0; k < 3; ++k) PutFloat(record, k < angles.size() ? angles[k] : 0.0f);
  record.insert(record.end(), body.begin(), body.end());
  blocks_.push_back(std::move(record));
  return *this;
}

// Each of the `length` body bytes is 0x01, the one-byte Nop message, so the body decodes as that
// many Nops; a length of 0 gives a zero-length block.
TinyDemo& TinyDemo::AddNoopBlock(int length) { return AddBlock({0, 0, 0}, {Bytes(static_cast<size_t>(length), 0x01)}); }

// The tail always lands after every block in DemoBytes, even when AddBlock is called after
// AddTail.
TinyDemo& TinyDemo::AddTail(const Bytes& tail) {
  tail_.insert(tail_.end(), tail.begin(), tail.end());
  return *this;
}

// The header bytes, then each block record in the order added, then the raw tail.
Bytes TinyDemo::DemoBytes() const {
  Bytes out(header_.begin(), header_.end());
  for (const Bytes& b : blocks_) out.insert(out.end(), b.begin(), b.end());
  out.insert(out.end(), tail_.begin(), tail_.end());
  return out;
}

// One entry per block start plus one for the end of the last block, which is also where the tail
// begins: a three-byte header and one four-byte Nop block give {3, 23}.
std::vector<int32_t> TinyDemo::Offsets() const {
  std::vector<int32_t> offsets;
  int32_t at = static_cast<int32_t>(header_.size());
  offsets.push_back(at);
  for (const Bytes& b : blocks_) {
    at += static_cast<int32_t>(b.size());
    offsets.push_back(at);
  }
  return offsets;
}

// The count of offsets as a long, then each offset as a long, all from Offsets, so the count is
// the number of blocks plus one.
Bytes TinyDemo::Blockfile() const {
  const std::vector<int32_t> offsets = Offsets();
  Bytes out;
  PutLong(out, static_cast<int32_t>(offsets.size()));
  for (const int32_t o : offsets) PutLong(out, o);
  return out;
}

namespace {
// Opens with truncation, so an existing file is replaced, not appended to.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// The type byte, then the low byte of each value in turn.
Bytes Msg(int type, std::initializer_list<int> bytes) {
  Bytes b{static_cast<uint8_t>(type)};
  for (const int v : bytes) b.push_back(static_cast<uint8_t>(v & 0xFF));
  return b;
}
}  // namespace

// Writes base.dem and, when asked, base.blk with the offsets from Blockfile, both in `dir`.
void TinyDemo::Write(const std::string& dir, const std::string& base, bool withBlockfile) const {
  WriteFile(dir + "/" + base + ".dem", DemoBytes());
  if (withBlockfile) WriteFile(dir + "/" + base + ".blk", Blockfile());
}

Bytes Nop() { return Msg(0x01, {}); }
Bytes Disconnect() { return Msg(0x02, {}); }
// Without a value the message ends right after the index byte.
Bytes UpdateStat(int index, std::optional<int32_t> value) {
  Bytes b = Msg(0x03, {index});
  if (value) PutLong(b, *value);
  return b;
}
Bytes Version(int32_t v) {
  Bytes b = Msg(0x04, {});
  PutLong(b, v);
  return b;
}
Bytes SetView(int entity) {
  Bytes b = Msg(0x05, {});
  PutShort(b, entity);
  return b;
}
// Volume and attenuation bytes are written only when their mask bits are set. Entity and channel
// share one short as entity << 3 | channel & 7, so entity 1 on channel 1 gives 9.
Bytes Sound(int mask, int volume, int attenuation, int channel, int entity, int sound, float x, float y, float z) {
  Bytes b = Msg(0x06, {mask});
  if (mask & msg::kSoundVolume) b.push_back(static_cast<uint8_t>(volume));
  if (mask & msg::kSoundAttenuation) b.push_back(static_cast<uint8_t>(attenuation));
  PutShort(b, (entity << 3) | (channel & 7));
  b.push_back(static_cast<uint8_t>(sound));
  PutCoord(b, x);
  PutCoord(b, y);
  PutCoord(b, z);
  return b;
}
Bytes Time(float t) {
  Bytes b = Msg(0x07, {});
  PutFloat(b, t);
  return b;
}
Bytes PrintMsg(const std::string& text) {
  Bytes b = Msg(0x08, {});
  PutString(b, text);
  return b;
}
Bytes StuffText(const std::string& text) {
  Bytes b = Msg(0x09, {});
  PutString(b, text);
  return b;
}
Bytes SetAngle(int x, int y, int z) { return Msg(0x0A, {x, y, z}); }
// The model list and the sound list each end with one extra zero byte, so an empty list is written
// as a single 0.
Bytes ServerInfo(int32_t version, int maxclients, int multiplay, const std::string& level,
                 const std::vector<std::string>& models, const std::vector<std::string>& sounds) {
  Bytes b = Msg(0x0B, {});
  PutLong(b, version);
  b.push_back(static_cast<uint8_t>(maxclients));
  b.push_back(static_cast<uint8_t>(multiplay));
  PutString(b, level);
  for (const std::string& m : models) PutString(b, m);
  b.push_back(0);
  for (const std::string& s : sounds) PutString(b, s);
  b.push_back(0);
  return b;
}
Bytes LightStyle(int style, const std::string& value) {
  Bytes b = Msg(0x0C, {style});
  PutString(b, value);
  return b;
}
Bytes UpdateName(int client, const std::string& name) {
  Bytes b = Msg(0x0D, {client});
  PutString(b, name);
  return b;
}
Bytes UpdateFrags(int client, int frags) {
  Bytes b = Msg(0x0E, {client});
  PutShort(b, frags);
  return b;
}
// The optional bytes and weapon bytes are copied as given; nothing checks them against the mask.
Bytes ClientData(int mask, const Bytes& optional, int32_t items, const Bytes& weaponBytes, int health, int ammo,
                 int shells, int nails, int rockets, int cells, int weapon) {
  Bytes b = Msg(0x0F, {});
  PutShort(b, mask);
  b.insert(b.end(), optional.begin(), optional.end());
  PutLong(b, items);
  b.insert(b.end(), weaponBytes.begin(), weaponBytes.end());
  PutShort(b, health);
  for (const int v : {ammo, shells, nails, rockets, cells, weapon}) b.push_back(static_cast<uint8_t>(v));
  return b;
}
Bytes StopSound(int value) {
  Bytes b = Msg(0x10, {});
  PutShort(b, value);
  return b;
}
Bytes UpdateColors(int player, int colors) { return Msg(0x11, {player, colors}); }
Bytes Particle(float x, float y, float z, int vx, int vy, int vz, int color, int count) {
  Bytes b = Msg(0x12, {});
  PutCoord(b, x);
  PutCoord(b, y);
  PutCoord(b, z);
  for (const int v : {vx, vy, vz, color, count}) b.push_back(static_cast<uint8_t>(v));
  return b;
}
Bytes Damage(int armor, int health, float x, float y, float z) {
  Bytes b = Msg(0x13, {armor, health});
  PutCoord(b, x);
  PutCoord(b, y);
  PutCoord(b, z);
  return b;
}
// Each coordinate is followed by its angle byte, as x, a0, y, a1, z, a2.
Bytes SpawnStatic(int model, int frame, int colormap, int skin, float x, int a0, float y, int a1, float z, int a2) {
  Bytes b = Msg(0x14, {model, frame, colormap, skin});
  PutCoord(b, x);
  b.push_back(static_cast<uint8_t>(a0));
  PutCoord(b, y);
  b.push_back(static_cast<uint8_t>(a1));
  PutCoord(b, z);
  b.push_back(static_cast<uint8_t>(a2));
  return b;
}
Bytes SpawnBinary() { return Msg(0x15, {}); }
// The entity number is a short, followed by the model, frame, colormap and skin bytes, then the
// interleaved coordinates and angles.
Bytes SpawnBaseline(int entity, int model, int frame, int colormap, int skin, float x, int a0, float y, int a1, float z,
                    int a2) {
  Bytes b = Msg(0x16, {});
  PutShort(b, entity);
  for (const int v : {model, frame, colormap, skin}) b.push_back(static_cast<uint8_t>(v));
  PutCoord(b, x);
  b.push_back(static_cast<uint8_t>(a0));
  PutCoord(b, y);
  b.push_back(static_cast<uint8_t>(a1));
  PutCoord(b, z);
  b.push_back(static_cast<uint8_t>(a2));
  return b;
}
// The body is copied unchanged after the type byte, so the caller lays out the fields of each temp
// entity type.
Bytes TempEntity(int type, const Bytes& body) {
  Bytes b = Msg(0x17, {type});
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
Bytes SetPause(int state) { return Msg(0x18, {state}); }
Bytes SignonNum(int stage) { return Msg(0x19, {stage}); }
Bytes CenterPrint(const std::string& text) {
  Bytes b = Msg(0x1A, {});
  PutString(b, text);
  return b;
}
Bytes KilledMonster() { return Msg(0x1B, {}); }
Bytes FoundSecret() { return Msg(0x1C, {}); }
Bytes SpawnStaticSound(float x, float y, float z, int sound, int volume, int attenuation) {
  Bytes b = Msg(0x1D, {});
  PutCoord(b, x);
  PutCoord(b, y);
  PutCoord(b, z);
  for (const int v : {sound, volume, attenuation}) b.push_back(static_cast<uint8_t>(v));
  return b;
}
Bytes Intermission() { return Msg(0x1E, {}); }
Bytes Finale(const std::string& text) {
  Bytes b = Msg(0x1F, {});
  PutString(b, text);
  return b;
}
Bytes CdTrack(int from, int to) { return Msg(0x20, {from, to}); }
Bytes SellScreen() { return Msg(0x21, {}); }

// The mask comes from which fields are present. A long entity number is forced for any entity
// outside 0 to 255, whether or not longEntity is set.
Bytes EntityUpdate(int entity, const EntityFields& f) {
  uint32_t mask = 0;
  if (f.x) mask |= msg::kUpdateOriginX;
  if (f.y) mask |= msg::kUpdateOriginY;
  if (f.z) mask |= msg::kUpdateOriginZ;
  if (f.a1) mask |= msg::kUpdateAngle1;
  if (f.isNew) mask |= msg::kUpdateNew;
  if (f.frame) mask |= msg::kUpdateFrame;
  if (f.a0) mask |= msg::kUpdateAngle0;
  if (f.a2) mask |= msg::kUpdateAngle2;
  if (f.model) mask |= msg::kUpdateModel;
  if (f.colormap) mask |= msg::kUpdateColormap;
  if (f.skin) mask |= msg::kUpdateSkin;
  if (f.effects) mask |= msg::kUpdateEffects;
  if (f.longEntity || entity > 255 || entity < 0) mask |= msg::kUpdateLongEntity;
  // Any bit in the second mask byte sets kUpdateMoreBits, and that second byte is then written
  // after the first.
  if (mask & 0xFF00) mask |= msg::kUpdateMoreBits;
  // The first byte is the update signal joined with the low seven mask bits.
  Bytes b{static_cast<uint8_t>(msg::kUpdateSignal | (mask & 0x7F))};
  if (mask & msg::kUpdateMoreBits) b.push_back(static_cast<uint8_t>(mask >> 8));
  if (mask & msg::kUpdateLongEntity)
    PutShort(b, entity);
  else
    b.push_back(static_cast<uint8_t>(entity));
  // The one-byte fields follow the entity number in this fixed order: model, frame, colormap,
  // skin, effects.
  for (const auto& v : {f.model, f.frame, f.colormap, f.skin, f.effects})
    if (v) b.push_back(static_cast<uint8_t>(*v));
  // Each coordinate comes before its angle byte, and absent fields take no bytes.
  if (f.x) PutCoord(b, *f.x);
  if (f.a0) b.push_back(static_cast<uint8_t>(*f.a0));
  if (f.y) PutCoord(b, *f.y);
  if (f.a1) b.push_back(static_cast<uint8_t>(*f.a1));
  if (f.z) PutCoord(b, *f.z);
  if (f.a2) b.push_back(static_cast<uint8_t>(*f.a2));
  return b;
}

// The same 15 bytes on every call; no argument changes them.
Bytes CameraUpdate() { return {0xDF, 0x47, 0xB8, 0x01, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

}  // namespace kel::test
