/*
 * Decides whether a client would refuse one whole message, and moves on the level state it checks
 * against. CheckMessage builds a Checker over the message bytes. Run sends entity updates, sounds
 * and server info to their own readers, refuses kind 0, then decodes the rest and visits it with
 * one lambda per checked type. The slot, model and sound checks share LevelState: before any
 * SERVERINFO they accept and record the largest number met in the head, and after it they compare
 * against what the server info set. ServerInfo resets that state for a new level, and when its
 * lists are too long it encodes a cut copy as the replacement.
 */
#include "verdict/client_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <variant>

#include "message/message_codes.h"

namespace kel::verdict {

namespace {

// "update_name (0x0D)"
std::string Named(uint8_t type) {
  // An entity update is known by the UPDATEENTITY bit alone, so any type with that bit set gets
  // the entity update kind's name rather than a table lookup.
  const std::string_view name =
      (type & msg::UPDATEENTITY) ? msg::KindName(msg::kEntityUpdateKind) : msg::KindName(msg::kKindOfCode[type]);
  char code[8];
  // "0x%02X" writes four characters and a terminator into the eight-byte buffer; type 13 is
  // written "0x0D".
  std::snprintf(code, sizeof code, "0x%02X", type);
  return std::string(name) + " (" + code + ")";
}

// Gives the list sizes in refusals: 1 gives "1 name", while 0 and 5 give "0 names" and "5 names".
std::string Names(int32_t n) { return std::to_string(n) + (n == 1 ? " name" : " names"); }

// Checks one message, with what it carries read by the field lists (the
// updates and sounds by their in-place readers).
class Checker {
 public:
  // Holds references to protocol and level, so both must outlive the Checker; CheckMessage builds
  // one per message and runs it at once.
  Checker(const uint8_t* p, size_t length, const msg::Protocol& protocol, LevelState& level)
      : p_(p), length_(length), protocol_(protocol), level_(level) {}

  std::optional<Refusal> Run();

 private:
  std::optional<Refusal> Refuse(ProblemKind kind, const std::string& detail) const {
    // The replacement is left empty here; only ServerInfo fills it.
    return Refusal{kind, Named(p_[0]), detail, {}};
  }
  std::optional<Refusal> Slot(int32_t slot);
  std::optional<Refusal> Entity(uint32_t entity) const;
  std::optional<Refusal> Model(int32_t model);
  std::optional<Refusal> Sound(int32_t sound);
  std::optional<Refusal> Static();
  std::optional<Refusal> Update();
  std::optional<Refusal> SoundMessage();
  std::optional<Refusal> TempEntity(const msg::TempEntity& m) const;
  std::optional<Refusal> ServerInfo();
  std::optional<Refusal> Version(int32_t version) const;

  const uint8_t* p_;
  size_t length_;
  const msg::Protocol& protocol_;
  LevelState& level_;
};

std::optional<Refusal> Checker::Slot(int32_t slot) {
  // Before a SERVERINFO there is no max clients to compare against, so any slot passes and only
  // the highest one is kept in head.topSlot.
  if (!level_.named) {
    if (slot > level_.head.topSlot) level_.head.topSlot = slot;
    return std::nullopt;
  }
  // Slots count from 0: with 16 max clients, slot 15 passes and slot 16 is refused.
  if (slot < level_.maxClients) return std::nullopt;
  return Refuse(ProblemKind::kPlayerSlot,
                "slot " + std::to_string(slot) + ", max clients " + std::to_string(level_.maxClients));
}

std::optional<Refusal> Checker::Entity(uint32_t entity) const {
  const auto limit = static_cast<uint32_t>(msg::EntityLimit(protocol_));
  // The detail names the highest number taken; with a limit of 600, entity 600 reads "entity 600,
  // over 599".
  if (entity < limit) return std::nullopt;
  return Refuse(ProblemKind::kEntityNumber, "entity " + std::to_string(entity) + ", over " + std::to_string(limit - 1));
}

std::optional<Refusal> Checker::Model(int32_t model) {
  // After a SERVERINFO, numbers up to and including the count of names pass: with 3 models listed,
  // 3 passes and 4 is refused.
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
  // The numbers are read from the raw bytes without building a message, and the entity is checked
  // before the model.
  const msg::UpdateNumbers numbers = msg::ReadUpdateNumbers(p_, length_, protocol_);
  if (auto r = Entity(numbers.entity)) return r;
  // A negative model means the update carries none, so only the entity is checked.
  if (numbers.model < 0) return std::nullopt;
  return Model(numbers.model);
}

std::optional<Refusal> Checker::SoundMessage() {
  const msg::SoundNumbers numbers = msg::ReadSoundNumbers(p_, protocol_);
  if (auto r = Entity(numbers.entity)) return r;
  return Sound(numbers.sound);
}

std::optional<Refusal> Checker::TempEntity(const msg::TempEntity& m) const {
  const msg::TempEntityShape shape = msg::TempEntityShapeOf(m.type);
  if (shape == msg::TempEntityShape::kNothing)
    return Refuse(ProblemKind::kTempEntity, "sub-type " + std::to_string(m.type) + " names none");
  // Only a beam names an entity; its source is read as an unsigned 16-bit number, so -1 becomes
  // 65535 and is refused.
  if (shape == msg::TempEntityShape::kBeam) return Entity(static_cast<uint16_t>(m.source));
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
  // Stops after `keep` names or at the list's end, whichever comes first, then ends the list so
  // the next list can follow it in the same buffer.
  for (int32_t n = 0; n < keep && msg::NextName(list, &pos, &name); ++n) msg::AppendName(storage, name);
  msg::AppendListEnd(storage);
}

std::optional<Refusal> Checker::ServerInfo() {
  const msg::Decoded d = msg::DecodeMessage({p_, length_}, 0, protocol_);
  const auto* info = std::get_if<msg::ServerInfo>(&d.message);
  // A message that does not decode as a server info is not refused here.
  if (info == nullptr) return std::nullopt;
  const msg::Protocol named{info->version, info->flags};
  // Only the head survives the reset: the new level starts with no statics, models or sounds
  // counted, but what came before the first SERVERINFO is kept.
  const LevelState::Head head = level_.head;
  level_ = LevelState{};
  level_.head = head;
  level_.named = true;
  level_.maxClients = info->maxclients;
  // For a protocol that is not decoded, models and sounds stay 0 while the level counts as named,
  // so later model and sound numbers above 0 are refused.
  if (!msg::IsDecodable(named))
    return Refuse(ProblemKind::kUnknownProtocol, msg::ProtocolName(named) + ", not decoded");
  const int32_t models = CountNames(info->models), sounds = CountNames(info->sounds);
  const int32_t modelLimit = msg::ModelNamesLimit(named), soundLimit = msg::SoundNamesLimit(named);
  // The counts are capped so that later numbers are checked against what a mended block holds: 300
  // model names under a limit of 256 leave models at 256, and the detail reads "300 model names,
  // over 256".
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
  // The offset is kept instead of a pointer because the second CutList may reallocate `lists`; the
  // views are taken only after both lists are in.
  const size_t soundsAt = lists.size();
  CutList(info->sounds, level_.sounds, lists);
  msg::ServerInfo cut = *info;
  cut.models.raw = {reinterpret_cast<const char*>(lists.data()), soundsAt};
  cut.sounds.raw = {reinterpret_cast<const char*>(lists.data() + soundsAt), lists.size() - soundsAt};
  // cut's lists point into the local `lists`, so it must be encoded here, while that buffer lives.
  msg::EncodeMessage(cut, named, r->replacement);
  return r;
}

std::optional<Refusal> Checker::Version(int32_t version) const {
  // VERSION changes only the version number; the flags are carried over from the current protocol.
  const msg::Protocol named{version, protocol_.flags};
  if (msg::IsDecodable(named)) return std::nullopt;
  return Refuse(ProblemKind::kUnknownProtocol, msg::ProtocolName(named) + ", not decoded");
}

// A helper for std::visit over the overloads.
template <typename... F>
struct Overloads : F... {
  using F::operator()...;
};
template <typename... F>
Overloads(F...) -> Overloads<F...>;

std::optional<Refusal> Checker::Run() {
  const uint8_t type = p_[0];
  // The two that come in most blocks are read in place.
  if (type & msg::UPDATEENTITY) return Update();
  if (type == msg::SOUND) return SoundMessage();
  if (type == msg::SERVERINFO) return ServerInfo();
  if (type == msg::BAD) return Refuse(ProblemKind::kBadMessage, "kind 0, which no client reads");
  const msg::Decoded d = msg::DecodeMessage({p_, length_}, 0, protocol_);
  // A message that does not decode whole is not refused here.
  if (d.status != msg::DecodeStatus::kOk) return std::nullopt;
  // A short's entity number is counted unsigned, as a client reads it.
  const auto entity = [](int16_t e) { return static_cast<uint32_t>(static_cast<uint16_t>(e)); };
  return std::visit(Overloads{
                        [&](const msg::UpdateStat& m) -> std::optional<Refusal> {
                          // With a statistics limit of 32, index 31 passes and 32 reads "statistic
                          // 32, over 31".
                          if (m.index < msg::StatsLimit(protocol_)) return std::nullopt;
                          return Refuse(ProblemKind::kStatIndex, "statistic " + std::to_string(m.index) + ", over " +
                                                                     std::to_string(msg::StatsLimit(protocol_) - 1));
                        },
                        [&](const msg::Version& m) { return Version(m.version); },
                        [&](const msg::SetView& m) { return Entity(entity(m.entity)); },
                        [&](const msg::LightStyle& m) -> std::optional<Refusal> {
                          if (m.style < msg::LightStylesLimit(protocol_)) return std::nullopt;
                          return Refuse(ProblemKind::kLightStyle,
                                        "style " + std::to_string(m.style) + ", over " +
                                            std::to_string(msg::LightStylesLimit(protocol_) - 1));
                        },
                        [&](const msg::UpdateName& m) { return Slot(m.client); },
                        [&](const msg::UpdateFrags& m) { return Slot(m.client); },
                        [&](const msg::UpdateColors& m) { return Slot(m.player); },
                        [&](const msg::SpawnStatic& m) {
                          // The model is checked first, so a static with a refused model never
                          // takes one of the level's static places.
                          if (auto r = Model(m.model)) return r;
                          return Static();
                        },
                        [&](const msg::SpawnBaseline& m) {
                          if (auto r = Entity(entity(m.entity))) return r;
                          return Model(m.model);
                        },
                        [&](const msg::TempEntity& m) { return TempEntity(m); },
                        [&](const msg::SpawnStaticSound& m) { return Sound(m.sound); },
                        [&](const msg::SpawnBaseline2& m) {
                          if (auto r = Entity(entity(m.entity))) return r;
                          return Model(m.model);
                        },
                        [&](const msg::SpawnStatic2& m) {
                          if (auto r = Model(m.model)) return r;
                          return Static();
                        },
                        [&](const msg::SpawnStaticSound2& m) { return Sound(m.sound); },
                        [](const auto&) -> std::optional<Refusal> { return std::nullopt; },
                    },
                    d.message);
}

}  // namespace

std::optional<Refusal> CheckMessage(const uint8_t* p, size_t length, const msg::Protocol& protocol, LevelState& level) {
  return Checker(p, length, protocol, level).Run();
}

}  // namespace kel::verdict
