#include "verdict/client_check.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "codec/field_codec.h"
#include "message/message_codes.h"

namespace kel::verdict {

namespace {

// "update_name (0x0D)"
std::string Named(uint8_t type) {
  const std::string_view name =
      (type & UPDATEENTITY) ? msg::KindName(msg::kEntityUpdateKind) : msg::KindName(msg::kKindOfCode[type]);
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", type);
  return std::string(name) + " (" + code + ")";
}

std::string Names(int32_t n) { return std::to_string(n) + (n == 1 ? " name" : " names"); }

// Checks one message, with what it carries read from its bytes.
class Checker {
 public:
  Checker(const uint8_t* p, size_t length, const msg::Protocol& protocol, LevelState& level)
      : p_(p), length_(length), protocol_(protocol), level_(level) {}

  std::optional<Refusal> Run();

 private:
  std::optional<Refusal> Refuse(ProblemKind kind, const std::string& detail) const {
    return Refusal{kind, Named(p_[0]), detail, {}};
  }
  std::optional<Refusal> Slot(int32_t slot);
  std::optional<Refusal> Entity(uint32_t entity) const;
  std::optional<Refusal> Model(int32_t model);
  std::optional<Refusal> Sound(int32_t sound);
  std::optional<Refusal> Static();
  std::optional<Refusal> Update();
  std::optional<Refusal> SoundMessage();
  std::optional<Refusal> TempEntity() const;
  std::optional<Refusal> ServerInfo();
  std::optional<Refusal> Version() const;
  // Where the sound number of a static sound lies: after three coordinates.
  size_t AfterOrigin() const { return 1 + 3 * static_cast<size_t>(msg::CoordBytes(protocol_.Coords())); }

  const uint8_t* p_;
  size_t length_;
  const msg::Protocol& protocol_;
  LevelState& level_;
};

std::optional<Refusal> Checker::Slot(int32_t slot) {
  if (!level_.named) {
    if (slot > level_.head.topSlot) level_.head.topSlot = slot;
    return std::nullopt;
  }
  if (slot < level_.maxClients) return std::nullopt;
  return Refuse(ProblemKind::kPlayerSlot,
                "slot " + std::to_string(slot) + ", max clients " + std::to_string(level_.maxClients));
}

std::optional<Refusal> Checker::Entity(uint32_t entity) const {
  const auto limit = static_cast<uint32_t>(msg::EntityLimit(protocol_));
  if (entity < limit) return std::nullopt;
  return Refuse(ProblemKind::kEntityNumber, "entity " + std::to_string(entity) + ", over " + std::to_string(limit - 1));
}

std::optional<Refusal> Checker::Model(int32_t model) {
  if (ModelTaken(model, level_)) return std::nullopt;
  return Refuse(ProblemKind::kModelNumber,
                "model " + std::to_string(model) + ", past the model list's " + Names(level_.models));
}

std::optional<Refusal> Checker::Sound(int32_t sound) {
  if (SoundTaken(sound, level_)) return std::nullopt;
  return Refuse(ProblemKind::kSoundNumber,
                "sound " + std::to_string(sound) + ", past the sound list's " + Names(level_.sounds));
}

std::optional<Refusal> Checker::Static() {
  // A refused one is not held, so it does not count.
  const int32_t limit = msg::StaticEntitiesLimit(protocol_);
  if (level_.statics < limit) {
    ++level_.statics;
    if (!level_.named) ++level_.head.statics;
    return std::nullopt;
  }
  return Refuse(ProblemKind::kStaticEntities, "a static entity past the " + std::to_string(limit) + " a level holds");
}

std::optional<Refusal> Checker::Update() {
  const UpdateNumbers numbers = ReadUpdateNumbers(p_, length_, protocol_);
  if (auto r = Entity(numbers.entity)) return r;
  if (numbers.model < 0) return std::nullopt;
  return Model(numbers.model);
}

std::optional<Refusal> Checker::SoundMessage() {
  const uint8_t mask = p_[1];
  size_t q = 2 + ((mask & msg::kSoundVolume) ? 1 : 0) + ((mask & msg::kSoundAttenuation) ? 1 : 0);
  const bool extended = protocol_.Extended();
  uint32_t entity = 0;
  if (extended && (mask & msg::kSoundLargeEntity)) {
    entity = LoadShort(p_ + q);
    q += 3;
  } else {
    entity = LoadShort(p_ + q) >> 3;
    q += 2;
  }
  if (auto r = Entity(entity)) return r;
  return Sound(extended && (mask & msg::kSoundLargeSound) ? static_cast<int32_t>(LoadShort(p_ + q)) : p_[q]);
}

std::optional<Refusal> Checker::TempEntity() const {
  const uint8_t type = p_[1];
  const msg::TempEntityShape shape = msg::TempEntityShapeOf(type);
  if (shape == msg::TempEntityShape::kNothing)
    return Refuse(ProblemKind::kTempEntity, "sub-type " + std::to_string(type) + " names none");
  if (shape == msg::TempEntityShape::kBeam) return Entity(LoadShort(p_ + 2));
  return std::nullopt;
}

int32_t CountNames(const msg::StringList& list) {
  size_t pos = 0;
  std::string_view name;
  int32_t n = 0;
  while (msg::NextName(list, &pos, &name)) ++n;
  return n;
}

// The list with its first `keep` names.
void CutList(const msg::StringList& list, int32_t keep, std::vector<uint8_t>& storage) {
  size_t pos = 0;
  std::string_view name;
  for (int32_t n = 0; n < keep && msg::NextName(list, &pos, &name); ++n) msg::AppendName(storage, name);
  msg::AppendListEnd(storage);
}

std::string NamedProtocol(const msg::Protocol& p) {
  std::string text = "protocol " + std::to_string(p.version);
  if (p.version == msg::kProtocol999 && msg::IsKnownProtocol(p.version)) {
    char flags[24];
    std::snprintf(flags, sizeof flags, " (flags 0x%X)", static_cast<unsigned>(p.flags));
    text += flags;
  }
  return text;
}

std::optional<Refusal> Checker::ServerInfo() {
  const msg::Decoded d = msg::DecodeMessage({p_, length_}, 0, protocol_);
  const auto* info = std::get_if<msg::ServerInfo>(&d.message);
  if (info == nullptr) return std::nullopt;
  const msg::Protocol named{info->version, info->flags};
  const LevelState::Head head = level_.head;
  level_ = LevelState{};
  level_.head = head;
  level_.named = true;
  level_.maxClients = info->maxclients;
  if (!msg::IsDecodable(named)) return Refuse(ProblemKind::kUnknownProtocol, NamedProtocol(named) + ", not decoded");
  const int32_t models = CountNames(info->models), sounds = CountNames(info->sounds);
  const int32_t modelLimit = msg::ModelNamesLimit(named), soundLimit = msg::SoundNamesLimit(named);
  level_.models = std::min(models, modelLimit);
  level_.sounds = std::min(sounds, soundLimit);
  if (models <= modelLimit && sounds <= soundLimit) return std::nullopt;
  std::string detail;
  if (models > modelLimit) detail = std::to_string(models) + " model names, over " + std::to_string(modelLimit);
  if (sounds > soundLimit)
    detail +=
        (detail.empty() ? "" : "; ") + std::to_string(sounds) + " sound names, over " + std::to_string(soundLimit);
  std::optional<Refusal> r = Refuse(ProblemKind::kPrecacheList, detail);
  // What a mended block holds instead: the lists cut to the limits.
  std::vector<uint8_t> lists;
  CutList(info->models, level_.models, lists);
  const size_t soundsAt = lists.size();
  CutList(info->sounds, level_.sounds, lists);
  msg::ServerInfo cut = *info;
  cut.models.raw = {reinterpret_cast<const char*>(lists.data()), soundsAt};
  cut.sounds.raw = {reinterpret_cast<const char*>(lists.data() + soundsAt), lists.size() - soundsAt};
  msg::EncodeMessage(cut, named, r->replacement);
  return r;
}

std::optional<Refusal> Checker::Version() const {
  const msg::Protocol named{static_cast<int32_t>(LoadLong(p_ + 1)), protocol_.flags};
  if (msg::IsDecodable(named)) return std::nullopt;
  return Refuse(ProblemKind::kUnknownProtocol, NamedProtocol(named) + ", not decoded");
}

std::optional<Refusal> Checker::Run() {
  const uint8_t type = p_[0];
  if (type & UPDATEENTITY) return Update();
  switch (type) {
    case BAD:
      return Refuse(ProblemKind::kBadMessage, "kind 0, which no client reads");
    case UPDATESTAT:
      if (p_[1] < msg::StatsLimit(protocol_)) return std::nullopt;
      return Refuse(ProblemKind::kStatIndex,
                    "statistic " + std::to_string(p_[1]) + ", over " + std::to_string(msg::StatsLimit(protocol_) - 1));
    case VERSION:
      return Version();
    case SETVIEW:
      return Entity(LoadShort(p_ + 1));
    case SOUND:
      return SoundMessage();
    case SERVERINFO:
      return ServerInfo();
    case LIGHTSTYLE:
      if (p_[1] < msg::LightStylesLimit(protocol_)) return std::nullopt;
      return Refuse(ProblemKind::kLightStyle, "style " + std::to_string(p_[1]) + ", over " +
                                                  std::to_string(msg::LightStylesLimit(protocol_) - 1));
    case UPDATENAME:
    case UPDATEFRAGS:
    case UPDATECOLORS:
      return Slot(p_[1]);
    case SPAWNSTATIC:
      if (auto r = Model(p_[1])) return r;
      return Static();
    case SPAWNBASELINE:
      if (auto r = Entity(LoadShort(p_ + 1))) return r;
      return Model(p_[3]);
    case TEMP_ENTITY:
      return TempEntity();
    case SPAWNSTATICSOUND:
      return Sound(p_[AfterOrigin()]);
    case SPAWNBASELINE2:
      if (auto r = Entity(LoadShort(p_ + 1))) return r;
      return Model((p_[3] & msg::kBaselineLargeModel) ? static_cast<int32_t>(LoadShort(p_ + 4)) : p_[4]);
    case SPAWNSTATIC2:
      if (auto r = Model((p_[1] & msg::kBaselineLargeModel) ? static_cast<int32_t>(LoadShort(p_ + 2)) : p_[2]))
        return r;
      return Static();
    case SPAWNSTATICSOUND2:
      return Sound(static_cast<int32_t>(LoadShort(p_ + AfterOrigin())));
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Refusal> CheckMessage(const uint8_t* p, size_t length, const msg::Protocol& protocol, LevelState& level) {
  return Checker(p, length, protocol, level).Run();
}

}  // namespace kel::verdict
