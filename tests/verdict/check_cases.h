// Demos that a client refuses, one per check (client_check.h) and protocol,
// for the tests of the verdict, the mending and the editing commands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "encoded.h"
#include "message/client_limits.h"
#include "message/message.h"
#include "summary/summary.h"
#include "tiny_demo.h"

namespace kel::test {

// A SERVERINFO with `models` model names (the map first) and `sounds` sound
// names, for four players.
inline Bytes LevelInfo(const msg::Protocol& protocol, int models, int sounds, int32_t version = 0) {
  std::vector<uint8_t> lists;
  msg::AppendName(lists, "maps/checks.bsp");
  for (int k = 1; k < models; ++k) msg::AppendName(lists, "progs/m" + std::to_string(k) + ".mdl");
  msg::AppendListEnd(lists);
  const size_t soundsAt = lists.size();
  for (int k = 0; k < sounds; ++k) msg::AppendName(lists, "s" + std::to_string(k) + ".wav");
  msg::AppendListEnd(lists);
  msg::ServerInfo info;
  info.version = version != 0 ? version : protocol.version;
  info.flags = protocol.flags;
  info.maxclients = 4;
  info.level = "Checks";
  info.models.raw = {reinterpret_cast<const char*>(lists.data()), soundsAt};
  info.sounds.raw = {reinterpret_cast<const char*>(lists.data() + soundsAt), lists.size() - soundsAt};
  return Encoded(info, protocol);
}

// The level every case starts from: three model names and two sound names,
// four players, and each value a client takes at its limit (slot 3, model
// 3, sound 2, entity 8191, light style 63).
struct CheckDemo {
  msg::Protocol protocol;
  std::vector<std::vector<Bytes>> blocks;
  Bytes Demo() const {
    TinyDemo demo;
    for (const std::vector<Bytes>& b : blocks) demo.AddBlock(std::vector<float>{1, 2, 3}, b);
    return demo.DemoBytes();
  }
};

inline msg::EntityUpdate Update(int entity, std::optional<int> model = std::nullopt) {
  msg::EntityUpdate u;
  u.typeByte = 0x80 | msg::kUpdateMoreBits | msg::kUpdateOriginX;
  u.moreBits = msg::kUpdateLongEntity >> 8;
  u.entity = static_cast<int16_t>(entity);
  u.origin[0] = 16;
  if (model) {
    u.moreBits |= msg::kUpdateModel >> 8;
    u.model = static_cast<uint8_t>(*model);
  }
  return u;
}

inline msg::Sound SoundOf(int entity, int sound, const msg::Protocol& protocol) {
  msg::Sound s;
  if (protocol.Extended() && (entity > 8191 || sound > 255)) {
    s.mask = msg::kSoundLargeEntity | msg::kSoundLargeSound;
    s.entity = static_cast<uint16_t>(entity);
    s.channel = 1;
  } else {
    s.channelEntity = static_cast<int16_t>(entity << 3 | 1);
  }
  s.sound = static_cast<uint16_t>(sound);
  return s;
}

inline CheckDemo BaseDemo(const msg::Protocol& p) {
  msg::SpawnBaseline baseline;
  baseline.entity = 1;
  baseline.model = 2;
  msg::SpawnStatic fixed;
  fixed.model = 3;
  msg::SpawnStaticSound ambient;
  ambient.sound = 2;
  msg::TempEntity beam;
  beam.type = 5;
  beam.source = 8191;
  CheckDemo d{p, {}};
  d.blocks = {
      {Encoded(msg::Print{"checks\n"}, p), LevelInfo(p, 3, 2), Encoded(msg::SignonNum{1}, p)},
      {Encoded(baseline, p), Encoded(fixed, p), Encoded(ambient, p), Encoded(msg::SignonNum{2}, p)},
      {Encoded(msg::UpdateName{3, "last"}, p), Encoded(msg::UpdateFrags{3, 1}, p),
       Encoded(msg::UpdateColors{3, 0x12}, p), Encoded(msg::LightStyle{63, "m"}, p), Encoded(msg::UpdateStat{14, 0}, p),
       Encoded(msg::SetView{1}, p), Encoded(msg::SignonNum{3}, p)},
      {Encoded(msg::Time{0x3F800000}, p), Encoded(Update(8191, 3), p), Encoded(SoundOf(8191, 2, p), p),
       Encoded(beam, p)},
      {Encoded(msg::Time{0x3FC00000}, p), Encoded(msg::Nop{}, p)},  // kDamaged: the case's message goes first
      {Encoded(msg::Time{0x40000000}, p), Encoded(Update(2), p)},
      {Encoded(msg::Disconnect{}, p)},
  };
  return d;
}
inline constexpr size_t kDamaged = 4;  // the block a case's message goes into, after its TIME

struct CheckCase {
  const char* name;
  verdict::ProblemKind kind;
  // Makes the base demo into the case; returns the block where a client stops.
  std::function<size_t(CheckDemo&)> make;
  bool extendedOnly = false;  // a case that needs the 666 additions
};

// The message goes into the damaged block, after its TIME.
inline std::function<size_t(CheckDemo&)> Put(std::function<msg::Message(const msg::Protocol&)> message) {
  return [message](CheckDemo& d) {
    auto& b = d.blocks[kDamaged];
    b.insert(b.begin() + 1, Encoded(message(d.protocol), d.protocol));
    return kDamaged;
  };
}
// The same for a message that is alike in every protocol.
inline std::function<size_t(CheckDemo&)> Put(const msg::Message& message) {
  return Put([message](const msg::Protocol&) { return message; });
}
// The first level's server info is `info`: a client stops at once.
inline std::function<size_t(CheckDemo&)> Serves(std::function<Bytes(const msg::Protocol&)> info) {
  return [info](CheckDemo& d) {
    d.blocks[0][1] = info(d.protocol);
    return size_t{0};
  };
}

inline std::vector<CheckCase> CheckCases() {
  using verdict::ProblemKind;
  using P = const msg::Protocol&;
  std::vector<CheckCase> cases = {
      {"kind 0", ProblemKind::kBadMessage, Put(msg::Bad{})},
      {"player name past max clients", ProblemKind::kPlayerSlot, Put(msg::UpdateName{4, "x"})},
      {"player frags past max clients", ProblemKind::kPlayerSlot, Put(msg::UpdateFrags{200, 3})},
      {"player colours past max clients", ProblemKind::kPlayerSlot, Put(msg::UpdateColors{4, 0x11})},
      {"entity update over the limit", ProblemKind::kEntityNumber, Put(Update(17303))},
      {"entity update with a negative number", ProblemKind::kEntityNumber, Put(Update(-2))},
      {"baseline over the limit", ProblemKind::kEntityNumber, Put(msg::SpawnBaseline{.entity = 8192})},
      {"set view over the limit", ProblemKind::kEntityNumber, Put(msg::SetView{8192})},
      {"beam over the limit", ProblemKind::kEntityNumber, Put(msg::TempEntity{.type = 9, .source = 9000})},
      {"sound's entity over the limit", ProblemKind::kEntityNumber, Put([](P p) { return SoundOf(9000, 1, p); }), true},
      {"update's model past the list", ProblemKind::kModelNumber, Put(Update(5, 4))},
      {"baseline's model past the list", ProblemKind::kModelNumber, Put(msg::SpawnBaseline{.entity = 2, .model = 9})},
      {"static's model past the list", ProblemKind::kModelNumber, Put(msg::SpawnStatic{.model = 4})},
      {"second baseline's long model past the list", ProblemKind::kModelNumber,
       Put(msg::SpawnBaseline2{.entity = 2, .bits = msg::kBaselineLargeModel, .model = 300}), true},
      {"sound past the list", ProblemKind::kSoundNumber, Put([](P p) { return SoundOf(4, 3, p); })},
      {"static sound past the list", ProblemKind::kSoundNumber, Put(msg::SpawnStaticSound{.sound = 200})},
      {"second static sound past the list", ProblemKind::kSoundNumber, Put(msg::SpawnStaticSound2{.sound = 300}), true},
      {"light style 64", ProblemKind::kLightStyle, Put(msg::LightStyle{64, "a"})},
      {"statistic 32", ProblemKind::kStatIndex, Put(msg::UpdateStat{32, 1})},
      {"temp entity sub-type 14", ProblemKind::kTempEntity, Put(msg::TempEntity{.type = 14})},
      {"too many model names", ProblemKind::kPrecacheList,
       Serves([](P p) { return LevelInfo(p, msg::ModelNamesLimit(p) + 1, 2); })},
      {"too many sound names", ProblemKind::kPrecacheList,
       Serves([](P p) { return LevelInfo(p, 3, msg::SoundNamesLimit(p) + 1); })},
      {"too many static entities", ProblemKind::kStaticEntities,
       [](CheckDemo& d) {
         // The base demo has one: as many more fill blocks of 2,000.
         msg::SpawnStatic fixed;
         fixed.model = 1;
         const Bytes one = Encoded(fixed, d.protocol);
         std::vector<std::vector<Bytes>> more;
         for (int32_t k = 0; k < msg::StaticEntitiesLimit(d.protocol); ++k) {
           if (k % 2000 == 0) more.emplace_back();
           more.back().push_back(one);
         }
         d.blocks.insert(d.blocks.begin() + 2, more.begin(), more.end());
         return 1 + more.size();
       }},
      {"a protocol kel does not decode", ProblemKind::kUnknownProtocol,
       Serves([](P p) { return LevelInfo(p, 3, 2, 17); })},
      {"a VERSION naming one", ProblemKind::kUnknownProtocol, Put(msg::Version{16})},
      {"a DISCONNECT before the end", ProblemKind::kEarlyDisconnect, Put(msg::Disconnect{})},
  };
  return cases;
}

// The protocols each case is built in.
inline const msg::Protocol kCheckProtocols[] = {
    {msg::kProtocol15, 0}, {msg::kProtocol666, 0}, {msg::kProtocol999, 0x82}};

}  // namespace kel::test
