// Every server message of a block as a plain struct of its stored fields,
// with one decoder from a bounded span and one encoder back to bytes.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <variant>
#include <vector>

#include "codec/field_codec.h"
#include "message/message_codes.h"
#include "message/protocol.h"

namespace kel::msg {

// A bounded view of bytes; nothing is read past data + size.
struct ByteSpan {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Fields are kept as stored. A coordinate is the integer its encoding
// stores (CoordEncoding: eighths under protocols 15 and 666), an angle the
// integer steps (a byte of 360/256 degrees under 15 and 666), a float its
// bits; the level's Protocol says how wide they are on the wire. Strings are
// the bytes before their terminating zero (any byte value but zero), as
// views into the block or into storage the caller owns; the encoder writes
// the zero back.
using Coords = std::array<int32_t, 3>;
using Angles = std::array<uint32_t, 3>;

struct Bad {
  bool operator==(const Bad&) const = default;
};
struct Nop {
  bool operator==(const Nop&) const = default;
};
struct Disconnect {
  bool operator==(const Disconnect&) const = default;
};
// The value is stored only for the indices that carry one (StatHasValue).
struct UpdateStat {
  uint8_t index = 0;
  int32_t value = 0;
  bool operator==(const UpdateStat&) const = default;
};
struct Version {
  int32_t version = 0;
  bool operator==(const Version&) const = default;
};
struct SetView {
  int16_t entity = 0;
  bool operator==(const SetView&) const = default;
};
// volume when mask & kSoundVolume, attenuation when mask & kSoundAttenuation.
// The entity and channel are one packed short, or (kSoundLargeEntity, 666
// and 999) a short and a byte; the sound is a byte, or a short with
// kSoundLargeSound.
struct Sound {
  uint8_t mask = 0;
  uint8_t volume = 0;
  uint8_t attenuation = 0;
  int16_t channelEntity = 0;  // channel = & 7, entity = (>> 3) & 0x1FFF
  uint16_t sound = 0;
  Coords origin{};
  uint16_t entity = 0;  // kSoundLargeEntity only
  uint8_t channel = 0;  // kSoundLargeEntity only
  bool operator==(const Sound&) const = default;
};
struct Time {
  uint32_t bits = 0;
  bool operator==(const Time&) const = default;
};
struct Print {
  std::string_view text;
  bool operator==(const Print&) const = default;
};
struct StuffText {
  std::string_view text;
  bool operator==(const StuffText&) const = default;
};
struct SetAngle {
  Angles angles{};
  bool operator==(const SetAngle&) const = default;
};

// A precache list exactly as stored: each name followed by a zero, ended by
// an empty name (its lone zero included). Walk it with NextName.
struct StringList {
  std::string_view raw;
  bool operator==(const StringList&) const = default;
};
// The name at `*pos` of the list (advancing `*pos`); false after the empty
// terminator or at the end of `raw`.
bool NextName(const StringList& list, size_t* pos, std::string_view* name);
// Appends one name and its zero; AppendListEnd closes the list.
void AppendName(std::vector<uint8_t>& storage, std::string_view name);
void AppendListEnd(std::vector<uint8_t>& storage);

struct ServerInfo {
  int32_t version = 0;
  uint8_t maxclients = 0;
  uint8_t multiplay = 0;
  std::string_view level;
  StringList models;
  StringList sounds;
  uint32_t flags = 0;  // stored after the version, only under protocol 999
  bool operator==(const ServerInfo&) const = default;
};
// The level's first model name (its map, "maps/e1m1.bsp"); empty when none.
std::string_view FirstModel(const ServerInfo& info);
// The map name of the level (msg::MapName of its first model: "e1m1").
std::string MapName(const ServerInfo& info);
struct LightStyle {
  uint8_t style = 0;
  std::string_view value;
  bool operator==(const LightStyle&) const = default;
};
struct UpdateName {
  uint8_t client = 0;
  std::string_view name;
  bool operator==(const UpdateName&) const = default;
};
struct UpdateFrags {
  uint8_t client = 0;
  int16_t frags = 0;
  bool operator==(const UpdateFrags&) const = default;
};
// Optional fields are present when their mask bit (kClient*) is set. Bits
// 16-31 come from the extension bytes of protocols 666 and 999.
struct ClientData {
  uint32_t mask = 0;
  uint8_t viewHeight = 0;
  uint8_t punch = 0;
  std::array<uint8_t, 3> angles{};
  std::array<uint8_t, 3> velocity{};
  int32_t items = 0;
  uint8_t weaponFrame = 0;
  uint8_t armor = 0;
  uint8_t weaponModel = 0;
  int16_t health = 0;
  uint8_t currentAmmo = 0;
  uint8_t shells = 0;
  uint8_t nails = 0;
  uint8_t rockets = 0;
  uint8_t cells = 0;
  uint8_t weapon = 0;
  uint8_t weaponModelHigh = 0;
  uint8_t armorHigh = 0;
  uint8_t ammoHigh = 0;
  uint8_t shellsHigh = 0;
  uint8_t nailsHigh = 0;
  uint8_t rocketsHigh = 0;
  uint8_t cellsHigh = 0;
  uint8_t weaponFrameHigh = 0;
  uint8_t weaponAlpha = 0;
  bool operator==(const ClientData&) const = default;
};
struct StopSound {
  int16_t value = 0;
  bool operator==(const StopSound&) const = default;
};
struct UpdateColors {
  uint8_t player = 0;
  uint8_t colors = 0;  // shirt in the high 4 bits, trousers in the low 4
  bool operator==(const UpdateColors&) const = default;
};
struct Particle {
  Coords origin{};
  std::array<int8_t, 3> velocity{};  // sixteenths
  uint8_t color = 0;
  uint8_t count = 0;
  bool operator==(const Particle&) const = default;
};
struct Damage {
  uint8_t armor = 0;
  uint8_t health = 0;
  Coords origin{};
  bool operator==(const Damage&) const = default;
};
struct SpawnStatic {
  uint8_t model = 0;
  uint8_t frame = 0;
  uint8_t colormap = 0;
  uint8_t skin = 0;
  Coords origin{};
  Angles angles{};
  bool operator==(const SpawnStatic&) const = default;
};
struct SpawnBinary {
  bool operator==(const SpawnBinary&) const = default;
};
struct SpawnBaseline {
  int16_t entity = 0;
  uint8_t model = 0;
  uint8_t frame = 0;
  uint8_t colormap = 0;
  uint8_t skin = 0;
  Coords origin{};
  Angles angles{};
  bool operator==(const SpawnBaseline&) const = default;
};
// TempEntityShape(type) says which fields follow the type byte.
struct TempEntity {
  uint8_t type = 0;
  int16_t source = 0;
  Coords origin{};
  Coords endPos{};
  uint8_t colorStart = 0;  // kExplosion2 only, as is colorLength
  uint8_t colorLength = 0;
  bool operator==(const TempEntity&) const = default;
};
struct SetPause {
  uint8_t state = 0;
  bool operator==(const SetPause&) const = default;
};
struct SignonNum {
  uint8_t stage = 0;
  bool operator==(const SignonNum&) const = default;
};
struct CenterPrint {
  std::string_view text;
  bool operator==(const CenterPrint&) const = default;
};
struct KilledMonster {
  bool operator==(const KilledMonster&) const = default;
};
struct FoundSecret {
  bool operator==(const FoundSecret&) const = default;
};
struct SpawnStaticSound {
  Coords origin{};
  uint8_t sound = 0;
  uint8_t volume = 0;
  uint8_t attenuation = 0;
  bool operator==(const SpawnStaticSound&) const = default;
};
struct Intermission {
  bool operator==(const Intermission&) const = default;
};
struct Finale {
  std::string_view text;
  bool operator==(const Finale&) const = default;
};
struct CdTrack {
  uint8_t from = 0;
  uint8_t to = 0;
  bool operator==(const CdTrack&) const = default;
};
struct SellScreen {
  bool operator==(const SellScreen&) const = default;
};
struct CutScene {
  std::string_view text;
  bool operator==(const CutScene&) const = default;
};
struct SkyBox {
  std::string_view name;  // "" turns the sky box off
  bool operator==(const SkyBox&) const = default;
};
struct BackgroundFlash {
  bool operator==(const BackgroundFlash&) const = default;
};
struct Fog {
  uint8_t density = 0;  // 255ths, as are the colours
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  int16_t time = 0;  // hundredths of a second
  bool operator==(const Fog&) const = default;
};
// The second baseline body: bits (kBaseline*) choose a short model and
// frame, and whether alpha and scale follow.
struct SpawnBaseline2 {
  int16_t entity = 0;
  uint8_t bits = 0;
  uint16_t model = 0;
  uint16_t frame = 0;
  uint8_t colormap = 0;
  uint8_t skin = 0;
  Coords origin{};
  Angles angles{};
  uint8_t alpha = 0;
  uint8_t scale = 0;
  bool operator==(const SpawnBaseline2&) const = default;
};
struct SpawnStatic2 {
  uint8_t bits = 0;
  uint16_t model = 0;
  uint16_t frame = 0;
  uint8_t colormap = 0;
  uint8_t skin = 0;
  Coords origin{};
  Angles angles{};
  uint8_t alpha = 0;
  uint8_t scale = 0;
  bool operator==(const SpawnStatic2&) const = default;
};
struct SpawnStaticSound2 {
  Coords origin{};
  uint16_t sound = 0;
  uint8_t volume = 0;
  uint8_t attenuation = 0;
  bool operator==(const SpawnStaticSound2&) const = default;
};
struct Achievement {
  std::string_view id;
  bool operator==(const Achievement&) const = default;
};
struct LocalSound {
  uint8_t mask = 0;
  uint16_t sound = 0;  // a short with kLocalSoundLarge, else a byte
  bool operator==(const LocalSound&) const = default;
};

// The mask is stored in the type byte (bits 0-6; bit 7 marks the message)
// and, when typeByte & kUpdateMoreBits, in a second byte that may be 0;
// under protocols 666 and 999 a third (kUpdateExtend1) and a fourth
// (kUpdateExtend2) may follow, which are 0 when not stored. A field is
// present when Has(its kUpdate* bit); the others hold 0 and are not written.
// Under protocol 15 bit 15 (kUpdateTransparency) is no extension byte: it
// brings the transparency floats after the angles, the fullbright one only
// when the kind's bits are kTransparencyFullbrightKind.
struct EntityUpdate {
  uint8_t typeByte = 0x80;
  uint8_t moreBits = 0;
  int16_t entity = 0;  // one unsigned byte unless Has(kUpdateLongEntity)
  uint8_t model = 0;
  uint8_t frame = 0;
  uint8_t colormap = 0;
  uint8_t skin = 0;
  uint8_t effects = 0;
  Coords origin{};
  Angles angles{};
  uint8_t extend1 = 0;  // bits 16-23
  uint8_t extend2 = 0;  // bits 24-31
  uint8_t alpha = 0;
  uint8_t scale = 0;
  uint8_t frameHigh = 0;
  uint8_t modelHigh = 0;
  uint8_t lerpFinish = 0;
  uint32_t transparencyKind = 0;  // float bits, as are the two below
  uint32_t transparencyAlpha = 0;
  uint32_t fullbright = 0;

  uint32_t Mask() const {
    if (!(typeByte & kUpdateMoreBits)) return typeByte & 0x7Fu;
    return (typeByte & 0x7Fu) | uint32_t{moreBits} << 8 | uint32_t{extend1} << 16 | uint32_t{extend2} << 24;
  }
  bool Has(uint32_t bit) const { return (Mask() & bit) != 0; }
  bool operator==(const EntityUpdate&) const = default;
};

namespace detail {
// An entity update's length from its type byte alone (the type byte, the
// second mask byte when announced, a one-byte entity and the fields of
// bits 1-6), indexed by the whole byte or by its low 7 bits (the same), and
// what the second mask byte adds under protocol 15 (bit 15: the two
// transparency floats, not the fullbright one that the kind's value adds).
inline constexpr auto kUpdateLengthOfType = [] {
  std::array<uint8_t, 256> t{};
  for (uint32_t m = 0; m < t.size(); ++m) {
    uint32_t n = 2 + ((m & kUpdateMoreBits) ? 1 : 0);
    for (const uint32_t bit : {kUpdateOriginX, kUpdateOriginY, kUpdateOriginZ})
      if (m & bit) n += 2;
    for (const uint32_t bit : {kUpdateAngle1, kUpdateFrame})
      if (m & bit) n += 1;
    t[m] = static_cast<uint8_t>(n);
  }
  return t;
}();
inline constexpr auto kUpdateLengthOfMoreBits = [] {
  std::array<uint8_t, 256> t{};
  for (uint32_t b = 0; b < t.size(); ++b) {
    const uint32_t m = b << 8;
    uint32_t n = 0;
    for (const uint32_t bit :
         {kUpdateAngle0, kUpdateAngle2, kUpdateModel, kUpdateColormap, kUpdateSkin, kUpdateEffects, kUpdateLongEntity})
      if (m & bit) n += 1;
    if (m & kUpdateTransparency) n += 8;
    t[b] = static_cast<uint8_t>(n);
  }
  return t;
}();
}  // namespace detail

// The length of a protocol-15 entity update from its type byte and its
// second mask byte (ignored unless the type byte announces it): the whole
// length, but for an update with the transparency variant (HasTransparency),
// which is 4 longer when its kind asks for the fullbright float
// (UpdateLength).
constexpr size_t EntityUpdateLength(uint8_t type, uint8_t moreBits) {
  const size_t low = detail::kUpdateLengthOfType[type & 0x7Fu];
  return (type & kUpdateMoreBits) ? low + detail::kUpdateLengthOfMoreBits[moreBits] : low;
}
// True when a protocol-15 update of these mask bytes has the transparency variant.
constexpr bool HasTransparency(uint8_t type, uint8_t moreBits) {
  return (type & kUpdateMoreBits) && (moreBits & (kUpdateTransparency >> 8));
}
// The fullbright float's 4 bytes when the transparency kind, the 4 bytes at
// p + least - 8 of an update whose length without it is `least`, lies whole
// in the `available` bytes at p and is 2; else 0.
inline size_t FullbrightLength(const uint8_t* p, size_t available, size_t least) {
  if (least - 4 > available) return 0;
  return codec::LoadLong(p + least - 8) == kTransparencyFullbrightKind ? 4 : 0;
}
// The whole length of the protocol-15 entity update at p, of which
// `available` bytes lie there; 0 when the bytes that give it (the mask
// bytes, and the transparency kind) are not all there.
inline size_t UpdateLength(const uint8_t* p, size_t available) {
  if (!(p[0] & kUpdateMoreBits)) return EntityUpdateLength(p[0], 0);
  if (available < 2) return 0;
  const size_t least = EntityUpdateLength(p[0], p[1]);
  if (!HasTransparency(p[0], p[1])) return least;
  if (least - 4 > available) return 0;
  return least + FullbrightLength(p, available, least);
}

// Reads the protocol-15 entity update whose type byte is at p[0], when the
// whole message lies there (UpdateLength bytes), field by field in stored
// order: the walkers' hot path, without the bounds checks of DecodeMessage.
// The sink gets to.Start(typeByte, moreBits, entity) first and may refuse
// the update there (false: the reader returns 0); then each field present:
// to.Model(v), to.Frame(v), to.Colormap(v), to.Skin(v), to.Effects(v),
// to.Origin(k, steps), to.Angle(k, steps) and to.Transparency(kind, alpha,
// fullbright) (float bits; fullbright 0 when absent), in the order they are
// stored. Returns the update's length.
template <class Sink>
size_t ReadEntityUpdate(const uint8_t* p, Sink& to) {
  const uint8_t* q = p + 1;
  const uint8_t type = p[0];
  const uint8_t moreBits = (type & kUpdateMoreBits) ? *q++ : uint8_t{0};
  const uint32_t mask = (type & 0x7Fu) | (uint32_t{moreBits} << 8);
  const auto i16 = [&q] {
    const int16_t v = codec::LoadSignedShort(q);
    q += 2;
    return v;
  };
  const int16_t entity = (mask & kUpdateLongEntity) ? i16() : int16_t{*q++};
  if (!to.Start(type, moreBits, entity)) return 0;
  if (mask & kUpdateModel) to.Model(*q++);
  if (mask & kUpdateFrame) to.Frame(*q++);
  if (mask & kUpdateColormap) to.Colormap(*q++);
  if (mask & kUpdateSkin) to.Skin(*q++);
  if (mask & kUpdateEffects) to.Effects(*q++);
  if (mask & kUpdateOriginX) to.Origin(0, i16());
  if (mask & kUpdateAngle0) to.Angle(0, *q++);
  if (mask & kUpdateOriginY) to.Origin(1, i16());
  if (mask & kUpdateAngle1) to.Angle(1, *q++);
  if (mask & kUpdateOriginZ) to.Origin(2, i16());
  if (mask & kUpdateAngle2) to.Angle(2, *q++);
  if (mask & kUpdateTransparency) {
    const uint32_t kind = codec::LoadLong(q);
    const uint32_t alpha = codec::LoadLong(q + 4);
    q += 8;
    uint32_t fullbright = 0;
    if (kind == kTransparencyFullbrightKind) {
      fullbright = codec::LoadLong(q);
      q += 4;
    }
    to.Transparency(kind, alpha, fullbright);
  }
  return static_cast<size_t>(q - p);
}

// The entity number of the entity update at p (its first four bytes lie there).
inline int16_t UpdatedEntity(const uint8_t* p) {
  const uint8_t* q = (p[0] & kUpdateMoreBits) ? p + 2 : p + 1;
  const bool longEntity = (p[0] & kUpdateMoreBits) && (p[1] & (kUpdateLongEntity >> 8));
  return longEntity ? codec::LoadSignedShort(q) : int16_t{q[0]};
}

// The same update as DecodeMessage gives it, from a whole message at p.
inline size_t DecodeEntityUpdate(const uint8_t* p, EntityUpdate& m) {
  struct Fill {
    EntityUpdate& m;
    bool Start(uint8_t type, uint8_t more, int16_t entity) {
      m = EntityUpdate{};
      m.typeByte = type;
      m.moreBits = more;
      m.entity = entity;
      return true;
    }
    void Model(uint8_t v) { m.model = v; }
    void Frame(uint8_t v) { m.frame = v; }
    void Colormap(uint8_t v) { m.colormap = v; }
    void Skin(uint8_t v) { m.skin = v; }
    void Effects(uint8_t v) { m.effects = v; }
    void Origin(size_t k, int16_t v) { m.origin[k] = v; }
    void Angle(size_t k, uint8_t v) { m.angles[k] = v; }
    void Transparency(uint32_t kind, uint32_t alpha, uint32_t fullbright) {
      m.transparencyKind = kind;
      m.transparencyAlpha = alpha;
      m.fullbright = fullbright;
    }
  } fill{m};
  return ReadEntityUpdate(p, fill);
}

// Writes the protocol-15 update m to out (its whole length, at most 30),
// field by field in the order ReadEntityUpdate reads them: the walkers'
// in-place edits of an update. Returns its length.
inline size_t EncodeEntityUpdate(const EntityUpdate& m, uint8_t* out) {
  uint8_t* q = out;
  const uint32_t mask = (m.typeByte & 0x7Fu) | ((m.typeByte & kUpdateMoreBits) ? uint32_t{m.moreBits} << 8 : 0u);
  const auto i16 = [&q](int32_t v) {
    codec::StoreShort(q, static_cast<uint32_t>(v));
    q += 2;
  };
  const auto u32 = [&q](uint32_t v) {
    codec::StoreLong(q, v);
    q += 4;
  };
  *q++ = m.typeByte;
  if (m.typeByte & kUpdateMoreBits) *q++ = m.moreBits;
  if (mask & kUpdateLongEntity) {
    i16(m.entity);
  } else {
    *q++ = static_cast<uint8_t>(m.entity);
  }
  if (mask & kUpdateModel) *q++ = m.model;
  if (mask & kUpdateFrame) *q++ = m.frame;
  if (mask & kUpdateColormap) *q++ = m.colormap;
  if (mask & kUpdateSkin) *q++ = m.skin;
  if (mask & kUpdateEffects) *q++ = m.effects;
  if (mask & kUpdateOriginX) i16(m.origin[0]);
  if (mask & kUpdateAngle0) *q++ = static_cast<uint8_t>(m.angles[0]);
  if (mask & kUpdateOriginY) i16(m.origin[1]);
  if (mask & kUpdateAngle1) *q++ = static_cast<uint8_t>(m.angles[1]);
  if (mask & kUpdateOriginZ) i16(m.origin[2]);
  if (mask & kUpdateAngle2) *q++ = static_cast<uint8_t>(m.angles[2]);
  if (mask & kUpdateTransparency) {
    u32(m.transparencyKind);
    u32(m.transparencyAlpha);
    if (m.transparencyKind == kTransparencyFullbrightKind) u32(m.fullbright);
  }
  return static_cast<size_t>(q - out);
}

// The whole length of a client data message from its mask: the fixed
// fields and one byte per optional field present.
constexpr size_t ClientDataLength(uint16_t mask) {
  constexpr uint16_t kOptional = kClientViewHeight | kClientPunch | kClientAngle0 | kClientAngle1 | kClientAngle2 |
                                 kClientVelocity0 | kClientVelocity1 | kClientVelocity2 | kClientWeaponFrame |
                                 kClientArmor | kClientWeaponModel;
  // Bits counted in place: std::popcount may become a library call.
  uint32_t v = mask & kOptional;
  v = v - ((v >> 1) & 0x5555u);
  v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
  v = (v + (v >> 4)) & 0x0F0Fu;
  v = (v + (v >> 8)) & 0x1Fu;
  return 1 + 2 + 4 + 2 + 6 + v;
}

// The whole length of a sound message from its mask.
constexpr size_t SoundLength(uint8_t mask) {
  return 1 + 1 + ((mask & kSoundVolume) ? 1 : 0) + ((mask & kSoundAttenuation) ? 1 : 0) + 2 + 1 + 6;
}

// Decodes the client data message whose type byte is at p[0] when the whole
// message lies there (ClientDataLength of its mask), as DecodeEntityUpdate
// does. Returns its length.
inline size_t DecodeClientData(const uint8_t* p, ClientData& m) {
  m = ClientData{};
  const uint8_t* q = p + 1;
  m.mask = static_cast<uint16_t>(codec::LoadShort(q));
  q += 2;
  const uint32_t mask = m.mask;
  if (mask & kClientViewHeight) m.viewHeight = *q++;
  if (mask & kClientPunch) m.punch = *q++;
  for (size_t k = 0; k < 3; ++k)
    if (mask & (uint32_t{kClientAngle0} << k)) m.angles[k] = *q++;
  for (size_t k = 0; k < 3; ++k)
    if (mask & (uint32_t{kClientVelocity0} << k)) m.velocity[k] = *q++;
  m.items = static_cast<int32_t>(codec::LoadLong(q));
  q += 4;
  if (mask & kClientWeaponFrame) m.weaponFrame = *q++;
  if (mask & kClientArmor) m.armor = *q++;
  if (mask & kClientWeaponModel) m.weaponModel = *q++;
  m.health = codec::LoadSignedShort(q);
  q += 2;
  m.currentAmmo = q[0];
  m.shells = q[1];
  m.nails = q[2];
  m.rockets = q[3];
  m.cells = q[4];
  m.weapon = q[5];
  q += 6;
  return static_cast<size_t>(q - p);
}

using Message = std::variant<Bad, Nop, Disconnect, UpdateStat, Version, SetView, Sound, Time, Print, StuffText,
                             SetAngle, ServerInfo, LightStyle, UpdateName, UpdateFrags, ClientData, StopSound,
                             UpdateColors, Particle, Damage, SpawnStatic, SpawnBinary, SpawnBaseline, TempEntity,
                             SetPause, SignonNum, CenterPrint, KilledMonster, FoundSecret, SpawnStaticSound,
                             Intermission, Finale, CdTrack, SellScreen, CutScene, SkyBox, BackgroundFlash, Fog,
                             SpawnBaseline2, SpawnStatic2, SpawnStaticSound2, Achievement, LocalSound, EntityUpdate>;

// The type code of each kind of the variant but the entity update, in the
// variant's order: the kinds 0 to 0x21 hold their own code.
inline constexpr uint8_t kKindCodes[] = {
    0x00,
    0x01,
    0x02,
    0x03,
    0x04,
    0x05,
    0x06,
    0x07,
    0x08,
    0x09,
    0x0A,
    0x0B,
    0x0C,
    0x0D,
    0x0E,
    0x0F,
    0x10,
    0x11,
    0x12,
    0x13,
    0x14,
    0x15,
    0x16,
    0x17,
    0x18,
    0x19,
    0x1A,
    0x1B,
    0x1C,
    0x1D,
    0x1E,
    0x1F,
    0x20,
    0x21,
    CUTSCENE,
    SKYBOX,
    BACKGROUNDFLASH,
    FOG,
    SPAWNBASELINE2,
    SPAWNSTATIC2,
    SPAWNSTATICSOUND2,
    ACHIEVEMENT,
    LOCALSOUND,
};
static_assert(std::size(kKindCodes) + 1 == std::variant_size_v<Message>);
inline constexpr size_t kEntityUpdateKind = std::size(kKindCodes);
inline constexpr size_t kNoKind = 0xFF;
// The variant index of the message of a type code below 0x80, or kNoKind.
inline constexpr auto kKindOfCode = [] {
  std::array<uint8_t, 128> t{};
  t.fill(static_cast<uint8_t>(kNoKind));
  for (size_t k = 0; k < std::size(kKindCodes); ++k) t[kKindCodes[k]] = static_cast<uint8_t>(k);
  return t;
}();
// True for a type byte that names a message (any protocol).
constexpr bool IsMessageCode(uint8_t type) { return (type & UPDATEENTITY) || kKindOfCode[type] != kNoKind; }

enum class DecodeStatus {
  kOk,
  kCut,      // the message runs past the span's end
  kUnknown,  // the type byte names no message
};

// end: the offset just after the message. For kCut it is where a reader
// that takes each missing byte as 0xFF (and ends a string at the span's end,
// one past it) would stand, which is past the span's end; the message then
// holds what such a reader saw. For kUnknown it is offset + 1 and the
// message is Bad{}.
struct Decoded {
  DecodeStatus status = DecodeStatus::kOk;
  size_t end = 0;
  Message message;
  bool operator==(const Decoded&) const = default;
};

// Whole lengths of the messages whose length never varies under protocols
// 15 and 666 (no coordinate or angle width from a flags word), by type byte
// (BAD to SELLSCREEN); 0 for the others.
inline constexpr uint8_t kFixedLength[] = {
    1, 1, 1, 0, 5, 3, 0, 5, 0, 0, 4, 0, 0, 0, 4, 0, 3, 3, 12, 9, 14, 1, 16, 0, 2, 2, 0, 1, 1, 10, 1, 0, 3, 1,
};
// The whole length of a message of type byte `type` when it never varies, else 0.
constexpr size_t FixedLength(uint8_t type) { return type < sizeof(kFixedLength) ? kFixedLength[type] : 0; }

// Decodes the message whose type byte is at `offset`, in the level's
// protocol; an offset at or past the span's end gives kCut with end =
// offset. Strings are views into the block. No allocation. A cut message's
// missing bytes read as `missing`: decoding it again with 0x00 tells, field
// by field, which byte fields the block lacks (they differ), since a byte
// the block holds reads the same.
Decoded DecodeMessage(ByteSpan block, size_t offset, const Protocol& protocol, uint8_t missing = 0xFF);
// The same end and status as DecodeMessage, without building the message.
size_t MessageEnd(ByteSpan block, size_t offset, const Protocol& protocol, DecodeStatus* status);
// Appends the message's exact bytes in the protocol, type byte first.
void EncodeMessage(const Message& m, const Protocol& protocol, std::vector<uint8_t>& out);
// Where a named field lies in the encoded message: [begin, end) counted
// from the type byte. False when the message has no such field (its name
// is not in the field list, or a condition leaves it out).
struct FieldBytes {
  size_t begin = 0;
  size_t end = 0;
};
bool FindField(const Message& m, const Protocol& protocol, std::string_view name, FieldBytes* at);

// The protocol in force after a message: a server info sets the version
// and, under 999, the flags word; a version message sets the version alone.
Protocol ProtocolOf(const Protocol& before, const Message& m);
inline Protocol ProtocolAfter(const Protocol& before, const Message& m) {
  const size_t kind = m.index();
  return kind == SERVERINFO || kind == VERSION ? ProtocolOf(before, m) : before;
}

// Stable lower-case names: "time", "print", "entity_update", ...
std::string_view MessageName(const Message& m);
std::string_view KindName(size_t kind);
// The message's type byte: its code, or an entity update's stored type byte.
uint8_t MessageCode(const Message& m);

// Stored values as the parser reads them: a float whose exponent field is
// zero is a zero of its sign; a coordinate is eighths; an angle is 360/256
// degree steps (exact in float).
inline float FloatValue(uint32_t bits) { return codec::FloatOfBits(bits); }
inline float CoordValue(int32_t steps) { return codec::CoordOfSteps(steps); }
inline float AngleValue(uint32_t steps) { return codec::AngleOfSteps(static_cast<int32_t>(steps)); }

// True for the statistic indices that carry a value: 0 and 2 to 14.
constexpr bool StatHasValue(uint8_t index) { return index == 0 || (index >= 2 && index <= 14); }

// What follows a temporary entity's type byte: kNothing for a type with no
// known layout, after which nothing is read.
enum class TempEntityShape { kNothing, kOrigin, kBeam, kExplosion2 };
inline constexpr uint8_t kExplosion2Type = 12;      // origin, colour start, colour length
inline constexpr uint8_t kLastTempEntityType = 13;  // higher types name no temporary entity
constexpr TempEntityShape TempEntityShapeOf(uint8_t type) {
  if (type == 5 || type == 6 || type == 9 || type == 13) return TempEntityShape::kBeam;  // source, origin, end
  if (type == kExplosion2Type) return TempEntityShape::kExplosion2;
  if (type <= kLastTempEntityType) return TempEntityShape::kOrigin;
  return TempEntityShape::kNothing;
}
// The whole length of a temporary entity message of that type under
// protocol 15 (two-byte coordinates).
constexpr size_t TempEntityLength(uint8_t type) {
  switch (TempEntityShapeOf(type)) {
    case TempEntityShape::kBeam:
      return 2 + 2 + 6 + 6;
    case TempEntityShape::kOrigin:
      return 2 + 6;
    case TempEntityShape::kExplosion2:
      return 2 + 6 + 2;
    case TempEntityShape::kNothing:
      break;
  }
  return 2;
}

// The whole length of the message whose type byte is at p[0], of which
// `available` bytes lie there, when the type byte alone or with the mask
// after it gives it under protocol 15: every message but those holding
// strings. 0 when it does not, or when the bytes that give it are not there.
[[gnu::always_inline]] inline size_t KnownLength(const uint8_t* p, size_t available) {
  const uint8_t type = p[0];
  if (type & UPDATEENTITY) return UpdateLength(p, available);
  if (const size_t fixed = FixedLength(type)) return fixed;
  if (available < 2) return 0;
  switch (type) {
    case SOUND:
      return SoundLength(p[1]);
    case TEMP_ENTITY:
      return TempEntityLength(p[1]);
    case CLIENTDATA:
      return available >= 3 ? ClientDataLength(static_cast<uint16_t>(codec::LoadShort(p + 1))) : 0;
    default:
      return 0;
  }
}

// An entity update's whole length in a protocol that extends masks or
// widens coordinates and angles, from the mask bytes at p (0 when they are
// not all there).
inline size_t WideEntityUpdateLength(const uint8_t* p, size_t available, const Protocol& protocol) {
  uint32_t mask = p[0] & 0x7Fu;
  size_t n = 1;
  if (mask & kUpdateMoreBits) {
    if (available < 2) return 0;
    mask |= uint32_t{p[1]} << 8;
    n = 2;
    if (protocol.Extended() && (mask & kUpdateExtend1)) {
      if (available < 3) return 0;
      mask |= uint32_t{p[2]} << 16;
      n = 3;
      if (mask & kUpdateExtend2) {
        if (available < 4) return 0;
        mask |= uint32_t{p[3]} << 24;
        n = 4;
      }
    }
  }
  const auto count = [mask](std::initializer_list<uint32_t> bits) {
    size_t c = 0;
    for (const uint32_t bit : bits) c += (mask & bit) ? 1 : 0;
    return c;
  };
  n += (mask & kUpdateLongEntity) ? 2 : 1;
  n += count({kUpdateModel, kUpdateFrame, kUpdateColormap, kUpdateSkin, kUpdateEffects, kUpdateAlpha, kUpdateScale,
              kUpdateFrameHigh, kUpdateModelHigh, kUpdateLerpFinish});
  n += count({kUpdateOriginX, kUpdateOriginY, kUpdateOriginZ}) * static_cast<size_t>(CoordBytes(protocol.Coords()));
  n += count({kUpdateAngle0, kUpdateAngle1, kUpdateAngle2}) * static_cast<size_t>(AngleBytes(protocol.Angles()));
  return n;
}

// The same in any protocol: where the level's widths or extension bytes
// change the length, 0 (the caller measures the message field by field),
// but for the entity updates, whose lengths their masks give in any.
inline size_t KnownLength(const uint8_t* p, size_t available, const Protocol& protocol) {
  if (!protocol.Extended()) return KnownLength(p, available);
  const uint8_t type = p[0];
  if (type & UPDATEENTITY) return WideEntityUpdateLength(p, available, protocol);
  if (protocol.Coords() != CoordEncoding::k16 || protocol.Angles() != AngleEncoding::k8) return 0;
  if (available < 3) return 0;
  if (type == SOUND && (p[1] & (kSoundLargeEntity | kSoundLargeSound))) return 0;
  if (type == CLIENTDATA && (p[2] & (kClientExtend1 >> 8))) return 0;
  return KnownLength(p, available);
}

// Where the message at `offset` of `block` ends, with MessageEnd's end and
// status: by the length its type byte (and mask) give where they do, which
// is most messages, else field by field.
[[gnu::always_inline]] inline size_t StepMessage(ByteSpan block, size_t offset, const Protocol& protocol,
                                                 DecodeStatus* status) {
  const size_t available = block.size - offset;
  const size_t known = KnownLength(block.data + offset, available, protocol);
  if (known != 0 && known <= available) {
    *status = DecodeStatus::kOk;
    return offset + known;
  }
  return MessageEnd(block, offset, protocol, status);
}

}  // namespace kel::msg
