// Every message's fields, once: their names and their conditions in the
// order of their bytes. A visitor runs the list in one direction: the
// decoder and encoder here, the length counter, and the text form's printer
// and reader. Widths that depend on the level come from v.protocol().
//
// A visitor offers:
//   protocol()                        the level's Protocol
//   Int(name, T&)                     an integer of sizeof(T) bytes
//   Byte(name, T&)                    one unsigned byte held in a wider field
//   Mask(name, T&)                    bits of sizeof(T) bytes (text: hex)
//   Float(name, uint32_t& bits)       a float, kept as its bits
//   Coord(name, int32_t&)             a coordinate in the protocol's width
//   Angle(name, uint32_t&)            an angle in the protocol's width
//   Str(name, std::string_view&)      bytes up to a zero
//   List(name, StringList&)           names, each with its zero, then a zero
//   ChannelEntity(int16_t&)           a sound's packed entity * 8 + channel
//   UpdateBits(EntityUpdate&)         an update's mask bytes after the type byte
//   ClientBits(ClientData&)           a client data message's mask bytes
#pragma once

#include <string_view>
#include <type_traits>

#include "message/message.h"

namespace kel::msg {

template <class V, class M>
requires std::is_empty_v<M>
void Fields(V&, M&) {}

// The base of a visitor that wants only the coordinates and angles: every
// other field is passed over. The visitor adds protocol(), Coord and Angle.
struct PlacementVisitor {
  template <class T>
  void Int(std::string_view, T&) {}
  template <class T>
  void Byte(std::string_view, T&) {}
  template <class T>
  void Mask(std::string_view, T&) {}
  void Float(std::string_view, uint32_t&) {}
  void Str(std::string_view, std::string_view&) {}
  void List(std::string_view, StringList&) {}
  void ChannelEntity(int16_t&) {}
  void UpdateBits(EntityUpdate&) {}
  void ClientBits(ClientData&) {}
};

template <class V>
void Origin(V& v, Coords& origin, std::string_view x = "x", std::string_view y = "y", std::string_view z = "z") {
  v.Coord(x, origin[0]);
  v.Coord(y, origin[1]);
  v.Coord(z, origin[2]);
}
// Origin x, angle 0, origin y, angle 1, origin z, angle 2: as they are stored.
template <class V>
void Placement(V& v, Coords& origin, Angles& angles) {
  v.Coord("x", origin[0]);
  v.Angle("angle0", angles[0]);
  v.Coord("y", origin[1]);
  v.Angle("angle1", angles[1]);
  v.Coord("z", origin[2]);
  v.Angle("angle2", angles[2]);
}

template <class V>
void Fields(V& v, UpdateStat& m) {
  v.Int("index", m.index);
  if (StatHasValue(m.index)) v.Int("value", m.value);
}
template <class V>
void Fields(V& v, Version& m) {
  v.Int("version", m.version);
}
template <class V>
void Fields(V& v, SetView& m) {
  v.Int("entity", m.entity);
}
template <class V>
void Fields(V& v, Sound& m) {
  v.Mask("mask", m.mask);
  if (m.mask & kSoundVolume) v.Int("volume", m.volume);
  if (m.mask & kSoundAttenuation) v.Int("attenuation", m.attenuation);
  const bool extended = v.protocol().Extended();
  if (extended && (m.mask & kSoundLargeEntity)) {
    v.Int("entity", m.entity);
    v.Int("channel", m.channel);
  } else {
    v.ChannelEntity(m.channelEntity);
  }
  if (extended && (m.mask & kSoundLargeSound))
    v.Int("sound", m.sound);
  else
    v.Byte("sound", m.sound);
  Origin(v, m.origin);
}
template <class V>
void Fields(V& v, Time& m) {
  v.Float("seconds", m.bits);
}
template <class V>
void Fields(V& v, Print& m) {
  v.Str("text", m.text);
}
template <class V>
void Fields(V& v, StuffText& m) {
  v.Str("text", m.text);
}
template <class V>
void Fields(V& v, SetAngle& m) {
  v.Angle("angle0", m.angles[0]);
  v.Angle("angle1", m.angles[1]);
  v.Angle("angle2", m.angles[2]);
}
template <class V>
void Fields(V& v, ServerInfo& m) {
  v.Int("version", m.version);
  if (m.version == kProtocol999) v.Mask("flags", m.flags);
  v.Int("maxclients", m.maxclients);
  v.Int("multiplay", m.multiplay);
  v.Str("level", m.level);
  v.List("models", m.models);
  v.List("sounds", m.sounds);
}
template <class V>
void Fields(V& v, LightStyle& m) {
  v.Int("style", m.style);
  v.Str("value", m.value);
}
template <class V>
void Fields(V& v, UpdateName& m) {
  v.Int("client", m.client);
  v.Str("name", m.name);
}
template <class V>
void Fields(V& v, UpdateFrags& m) {
  v.Int("client", m.client);
  v.Int("frags", m.frags);
}
template <class V>
void Fields(V& v, ClientData& m) {
  static constexpr std::string_view kAngles[] = {"angle0", "angle1", "angle2"};
  static constexpr std::string_view kVelocities[] = {"velocity0", "velocity1", "velocity2"};
  v.ClientBits(m);
  const uint32_t mask = m.mask;
  if (mask & kClientViewHeight) v.Int("view_height", m.viewHeight);
  if (mask & kClientPunch) v.Int("punch", m.punch);
  for (size_t k = 0; k < 3; ++k)
    if (mask & (uint32_t{kClientAngle0} << k)) v.Int(kAngles[k], m.angles[k]);
  for (size_t k = 0; k < 3; ++k)
    if (mask & (uint32_t{kClientVelocity0} << k)) v.Int(kVelocities[k], m.velocity[k]);
  v.Mask("items", m.items);
  if (mask & kClientWeaponFrame) v.Int("weapon_frame", m.weaponFrame);
  if (mask & kClientArmor) v.Int("armor", m.armor);
  if (mask & kClientWeaponModel) v.Int("weapon_model", m.weaponModel);
  v.Int("health", m.health);
  v.Int("current_ammo", m.currentAmmo);
  v.Int("shells", m.shells);
  v.Int("nails", m.nails);
  v.Int("rockets", m.rockets);
  v.Int("cells", m.cells);
  v.Int("weapon", m.weapon);
  if (mask & kClientWeaponModelHigh) v.Int("weapon_model_high", m.weaponModelHigh);
  if (mask & kClientArmorHigh) v.Int("armor_high", m.armorHigh);
  if (mask & kClientAmmoHigh) v.Int("current_ammo_high", m.ammoHigh);
  if (mask & kClientShellsHigh) v.Int("shells_high", m.shellsHigh);
  if (mask & kClientNailsHigh) v.Int("nails_high", m.nailsHigh);
  if (mask & kClientRocketsHigh) v.Int("rockets_high", m.rocketsHigh);
  if (mask & kClientCellsHigh) v.Int("cells_high", m.cellsHigh);
  if (mask & kClientWeaponFrameHigh) v.Int("weapon_frame_high", m.weaponFrameHigh);
  if (mask & kClientWeaponAlpha) v.Int("weapon_alpha", m.weaponAlpha);
}
template <class V>
void Fields(V& v, StopSound& m) {
  v.Int("value", m.value);
}
template <class V>
void Fields(V& v, UpdateColors& m) {
  v.Int("player", m.player);
  v.Mask("colors", m.colors);
}
template <class V>
void Fields(V& v, Particle& m) {
  Origin(v, m.origin);
  v.Int("velocity0", m.velocity[0]);
  v.Int("velocity1", m.velocity[1]);
  v.Int("velocity2", m.velocity[2]);
  v.Int("color", m.color);
  v.Int("count", m.count);
}
template <class V>
void Fields(V& v, Damage& m) {
  v.Int("armor", m.armor);
  v.Int("health", m.health);
  Origin(v, m.origin);
}
template <class V>
void Fields(V& v, SpawnStatic& m) {
  v.Int("model", m.model);
  v.Int("frame", m.frame);
  v.Int("colormap", m.colormap);
  v.Int("skin", m.skin);
  Placement(v, m.origin, m.angles);
}
template <class V>
void Fields(V& v, SpawnBaseline& m) {
  v.Int("entity", m.entity);
  v.Int("model", m.model);
  v.Int("frame", m.frame);
  v.Int("colormap", m.colormap);
  v.Int("skin", m.skin);
  Placement(v, m.origin, m.angles);
}
template <class V>
void Fields(V& v, TempEntity& m) {
  v.Int("type", m.type);
  const TempEntityShape shape = TempEntityShapeOf(m.type);
  if (shape == TempEntityShape::kNothing) return;
  if (shape == TempEntityShape::kBeam) v.Int("source", m.source);
  Origin(v, m.origin);
  if (shape == TempEntityShape::kBeam) Origin(v, m.endPos, "end_x", "end_y", "end_z");
  if (shape == TempEntityShape::kExplosion2) {
    v.Int("color_start", m.colorStart);
    v.Int("color_length", m.colorLength);
  }
}
template <class V>
void Fields(V& v, SetPause& m) {
  v.Int("state", m.state);
}
template <class V>
void Fields(V& v, SignonNum& m) {
  v.Int("stage", m.stage);
}
template <class V>
void Fields(V& v, CenterPrint& m) {
  v.Str("text", m.text);
}
template <class V>
void Fields(V& v, SpawnStaticSound& m) {
  Origin(v, m.origin);
  v.Int("sound", m.sound);
  v.Int("volume", m.volume);
  v.Int("attenuation", m.attenuation);
}
template <class V>
void Fields(V& v, Finale& m) {
  v.Str("text", m.text);
}
template <class V>
void Fields(V& v, CdTrack& m) {
  v.Int("from", m.from);
  v.Int("to", m.to);
}
template <class V>
void Fields(V& v, CutScene& m) {
  v.Str("text", m.text);
}
template <class V>
void Fields(V& v, SkyBox& m) {
  v.Str("name", m.name);
}
template <class V>
void Fields(V& v, Fog& m) {
  v.Int("density", m.density);
  v.Int("red", m.red);
  v.Int("green", m.green);
  v.Int("blue", m.blue);
  v.Int("time", m.time);
}
// The second baseline body, after its bits.
template <class V, class M>
void BaselineBody2(V& v, M& m) {
  if (m.bits & kBaselineLargeModel)
    v.Int("model", m.model);
  else
    v.Byte("model", m.model);
  if (m.bits & kBaselineLargeFrame)
    v.Int("frame", m.frame);
  else
    v.Byte("frame", m.frame);
  v.Int("colormap", m.colormap);
  v.Int("skin", m.skin);
  Placement(v, m.origin, m.angles);
  if (m.bits & kBaselineAlpha) v.Int("alpha", m.alpha);
  if (m.bits & kBaselineScale) v.Int("scale", m.scale);
}
template <class V>
void Fields(V& v, SpawnBaseline2& m) {
  v.Int("entity", m.entity);
  v.Mask("bits", m.bits);
  BaselineBody2(v, m);
}
template <class V>
void Fields(V& v, SpawnStatic2& m) {
  v.Mask("bits", m.bits);
  BaselineBody2(v, m);
}
template <class V>
void Fields(V& v, SpawnStaticSound2& m) {
  Origin(v, m.origin);
  v.Int("sound", m.sound);
  v.Int("volume", m.volume);
  v.Int("attenuation", m.attenuation);
}
template <class V>
void Fields(V& v, Achievement& m) {
  v.Str("id", m.id);
}
template <class V>
void Fields(V& v, LocalSound& m) {
  v.Mask("mask", m.mask);
  if (m.mask & kLocalSoundLarge)
    v.Int("sound", m.sound);
  else
    v.Byte("sound", m.sound);
}
// The type byte is read by the dispatcher and written by the encoder; the
// mask is the one stored, so an odd mask comes back as it was.
template <class V>
void Fields(V& v, EntityUpdate& m) {
  v.UpdateBits(m);
  // Read once: the fields are bytes, which the compiler must assume may
  // overwrite the mask bytes.
  const uint32_t mask = m.Mask();
  if (mask & kUpdateLongEntity)
    v.Int("entity", m.entity);
  else
    v.Byte("entity", m.entity);
  if (mask & kUpdateModel) v.Int("model", m.model);
  if (mask & kUpdateFrame) v.Int("frame", m.frame);
  if (mask & kUpdateColormap) v.Int("colormap", m.colormap);
  if (mask & kUpdateSkin) v.Int("skin", m.skin);
  if (mask & kUpdateEffects) v.Int("effects", m.effects);
  if (mask & kUpdateOriginX) v.Coord("x", m.origin[0]);
  if (mask & kUpdateAngle0) v.Angle("angle0", m.angles[0]);
  if (mask & kUpdateOriginY) v.Coord("y", m.origin[1]);
  if (mask & kUpdateAngle1) v.Angle("angle1", m.angles[1]);
  if (mask & kUpdateOriginZ) v.Coord("z", m.origin[2]);
  if (mask & kUpdateAngle2) v.Angle("angle2", m.angles[2]);
  // Under 666 and 999 bit 15 announced the third mask byte instead.
  if (!v.protocol().Extended() && (mask & kUpdateTransparency)) {
    v.Float("transparency_kind", m.transparencyKind);
    v.Float("transparency_alpha", m.transparencyAlpha);
    // The kind compared as the float it is: 2.0 has one bit pattern.
    if (m.transparencyKind == kTransparencyFullbrightKind) v.Float("fullbright", m.fullbright);
  }
  // Scale comes before the high bytes: the order the clients read, not bit order.
  if (mask & kUpdateAlpha) v.Int("alpha", m.alpha);
  if (mask & kUpdateScale) v.Int("scale", m.scale);
  if (mask & kUpdateFrameHigh) v.Int("frame_high", m.frameHigh);
  if (mask & kUpdateModelHigh) v.Int("model_high", m.modelHigh);
  if (mask & kUpdateLerpFinish) v.Int("lerp_finish", m.lerpFinish);
}

// The mask bytes of an entity update after its type byte, and of a client
// data message, for the visitors that work on bytes (Io offers U8 and U16).
template <class Io>
void UpdateMaskBytes(Io& io, EntityUpdate& m) {
  if (!(m.typeByte & kUpdateMoreBits)) return;
  io.U8(m.moreBits);
  if (!io.protocol().Extended()) return;
  if (m.moreBits & (kUpdateExtend1 >> 8)) io.U8(m.extend1);
  if (m.extend1 & (kUpdateExtend2 >> 16)) io.U8(m.extend2);
}
template <class Io>
void ClientMaskBytes(Io& io, ClientData& m) {
  uint16_t low = static_cast<uint16_t>(m.mask);
  uint8_t third = static_cast<uint8_t>(m.mask >> 16);
  uint8_t fourth = static_cast<uint8_t>(m.mask >> 24);
  io.U16(low);
  if (io.protocol().Extended() && (low & kClientExtend1)) {
    io.U8(third);
    if (third & (kClientExtend2 >> 16)) io.U8(fourth);
  }
  m.mask = uint32_t{low} | uint32_t{third} << 16 | uint32_t{fourth} << 24;
}

}  // namespace kel::msg
