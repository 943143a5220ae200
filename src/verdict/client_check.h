// The checks a client makes of a level's messages before it stops playing:
// kind 0, player slots, entity, model and sound numbers, light styles,
// statistics, precache lists, static entities, temp entity sub-types and
// protocols. --info's verdict and the one block mending both use them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "message/client_limits.h"
#include "message/message.h"
#include "message/numbers.h"
#include "message/protocol.h"
#include "verdict/demo_summary.h"

namespace kel::verdict {

// What a client keeps of the level in progress to check messages against,
// carried from block to block. Before any SERVERINFO nothing is checked
// against the level; the largest numbers met are kept instead, so that a
// walk that starts inside a level can be checked later (Summariser::Join).
struct LevelState {
  bool named = false;  // a SERVERINFO was seen
  int32_t maxClients = 0;
  int32_t models = 0;   // names in the model list (numbers 0 to models are taken)
  int32_t sounds = 0;   // the same for sounds
  int32_t statics = 0;  // static entities so far in the level
  // What came before the first SERVERINFO.
  struct Head {
    int32_t topSlot = -1, topModel = 0, topSound = 0;
    int32_t statics = 0;
    bool operator==(const Head&) const = default;
  } head;
  bool operator==(const LevelState&) const = default;
};

// A message a client refuses: why, and (for a SERVERINFO whose lists are too
// long) the bytes that take its place in a mended block, its lists cut to
// the protocol's limits.
struct Refusal {
  ProblemKind kind = ProblemKind::kBadMessage;
  std::string message;  // "update_name (0x0D)"
  std::string why;      // "slot 20, max clients 16"
  std::vector<uint8_t> replacement;
  // "update_name (0x0D): slot 20, max clients 16", with " at offset N"
  // after the message's name when `at` is given.
  std::string What(std::optional<int64_t> at = std::nullopt) const {
    return message + (at ? " at offset " + std::to_string(*at) : std::string()) + ": " + why;
  }
};

namespace detail {
inline constexpr auto kChecked = [] {
  std::array<bool, 256> t{};
  for (const int type :
       {msg::BAD, msg::UPDATESTAT, msg::VERSION, msg::SETVIEW, msg::SOUND, msg::SERVERINFO, msg::LIGHTSTYLE,
        msg::UPDATENAME, msg::UPDATEFRAGS, msg::UPDATECOLORS, msg::SPAWNSTATIC, msg::SPAWNBASELINE, msg::TEMP_ENTITY,
        msg::SPAWNSTATICSOUND, msg::SPAWNBASELINE2, msg::SPAWNSTATIC2, msg::SPAWNSTATICSOUND2})
    t[static_cast<size_t>(type)] = true;
  return t;
}();
}  // namespace detail

// The message types CheckMessage looks at besides the entity updates.
inline bool IsChecked(uint8_t type) { return detail::kChecked[type]; }

// Checks the whole message of `length` bytes at p, read in `protocol`, as a
// client would, and moves `level` on (a SERVERINFO starts a level, a static
// entity counts).
std::optional<Refusal> CheckMessage(const uint8_t* p, size_t length, const msg::Protocol& protocol, LevelState& level);

// Whether a client takes model (or sound) number `number` against the
// level's list of `listed` names; before any SERVERINFO the highest one met
// is noted in `top`, for the level it turns out to belong to.
[[gnu::always_inline]] inline bool NumberTaken(int32_t number, int32_t listed, bool named, int32_t& top) {
  if (named) return number <= listed;
  if (number > top) top = number;
  return true;
}
[[gnu::always_inline]] inline bool ModelTaken(int32_t model, LevelState& level) {
  return NumberTaken(model, level.models, level.named, level.head.topModel);
}
[[gnu::always_inline]] inline bool SoundTaken(int32_t sound, LevelState& level) {
  return NumberTaken(sound, level.sounds, level.named, level.head.topSound);
}

// Whether a client takes the protocol-15 entity update at p, which lies
// there whole. Notes the model met before any SERVERINFO.
[[gnu::always_inline]] inline bool UpdateTaken(const uint8_t* p, LevelState& level) {
  const msg::UpdateNumbers numbers = msg::ReadUpdateNumbers15(p);
  if (numbers.entity >= static_cast<uint32_t>(msg::EntityLimit(msg::kDefaultProtocol))) return false;
  return numbers.model < 0 || ModelTaken(numbers.model, level);
}

// The same for an entity update of any protocol, `length` bytes at p.
[[gnu::always_inline]] inline bool WideUpdateTaken(const uint8_t* p, size_t length, const msg::Protocol& protocol,
                                                   LevelState& level) {
  const msg::UpdateNumbers numbers = msg::ReadUpdateNumbers(p, length, protocol);
  if (numbers.entity >= static_cast<uint32_t>(msg::EntityLimit(protocol))) return false;
  return numbers.model < 0 || ModelTaken(numbers.model, level);
}

// Whether a client takes the protocol-15 sound or temp entity at p, which
// lies there whole, read as CheckMessage reads it: the messages of most
// blocks that a check looks at. False for the other types, which
// CheckMessage decides. Notes the sound met before any SERVERINFO.
[[gnu::always_inline]] inline bool SoundOrTempEntityTaken(const uint8_t* p, LevelState& level) {
  if (p[0] == msg::TEMP_ENTITY) {
    const msg::TempEntityShape shape = msg::TempEntityShapeOf(p[1]);
    if (shape == msg::TempEntityShape::kNothing) return false;
    return shape != msg::TempEntityShape::kBeam ||
           msg::BeamSource(p) < static_cast<uint32_t>(msg::EntityLimit(msg::kDefaultProtocol));
  }
  if (p[0] != msg::SOUND) return false;
  // The packed entity (13 bits) never passes the limit.
  return SoundTaken(msg::ReadSoundNumbers(p, msg::kDefaultProtocol).sound, level);
}

// Whether a client takes the whole message at p, read in a protocol that
// does not extend messages (protocol-15 layouts), by the quick tests above
// alone: true for most messages; false leaves the answer to CheckMessage.
[[gnu::always_inline]] inline bool QuicklyTaken15(const uint8_t* p, LevelState& level) {
  if (p[0] & msg::UPDATEENTITY) return UpdateTaken(p, level);
  return !IsChecked(p[0]) || SoundOrTempEntityTaken(p, level);
}
// The same for the whole message of `length` bytes at p in any protocol.
[[gnu::always_inline]] inline bool QuicklyTaken(const uint8_t* p, size_t length, const msg::Protocol& protocol,
                                                LevelState& level) {
  if (!protocol.Extended()) return QuicklyTaken15(p, level);
  return (p[0] & msg::UPDATEENTITY) ? WideUpdateTaken(p, length, protocol, level) : !IsChecked(p[0]);
}

// What a client refuses in the whole message of `length` bytes at p, read in
// `protocol`, if anything: the quick tests above first, CheckMessage for what
// they leave open. Moves `level` on as CheckMessage does.
inline std::optional<Refusal> Refused(const uint8_t* p, size_t length, const msg::Protocol& protocol,
                                      LevelState& level) {
  if (QuicklyTaken(p, length, protocol, level)) return std::nullopt;
  return CheckMessage(p, length, protocol, level);
}

}  // namespace kel::verdict
