// The message parser: reads one message per call in a named mode, keeps the
// demo state, prints in show mode and hands each message to the mode's edits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>

#include "codec/demo_stream.h"
#include "demo/demo_file.h"
#include "message/message.h"
#include "message/message_codes.h"
#include "parser/run_state.h"

namespace kel::parser {

// Search and mode values.
inline constexpr int kShowAll = 21;
inline constexpr int kModeBlankDamage = 500;
inline constexpr int kModeCleanClientData = 501;
inline constexpr int kModePlaceCamera = 502;
inline constexpr int kModeCleanAll = 503;
inline constexpr int kModeAnglesOnly = 504;
inline constexpr int kModeCompress = 505;

// Search values that match no type byte and select no mode: the camera
// placement walk's (also the silent search of tests and checks), and the
// angle pass's.
inline constexpr int kNoSearch = -39;
inline constexpr int kAnglePassSearch = -49;

// Kinds of view change.
inline constexpr int kQuickChange = 1;
inline constexpr int kFullChange = 2;

// What a parser call does to the messages it reads, besides keeping the
// demo state. The removal and camera operations edit in place.
enum class Operation {
  kRead,             // reads only; answers for the entity or message searched
  kBlankDamage,      // kModeBlankDamage: damage messages become NOOPs
  kCleanClientData,  // kModeCleanClientData: client data neutralised
  kCleanAll,         // kModeCleanAll: both of the above
  kAnglesOnly,       // kModeAnglesOnly: damage blanked, client angles and velocity zeroed
  kPlaceCamera,      // kModePlaceCamera: the camera entity placed in its region
  kCompress,         // kModeCompress: answers for the messages a compressed demo keeps
  kSetView,          // reads; set-view messages made to name the entity searched
};

class MessageEdits;

// True when the level being walked is of protocol 15, whose layouts the
// walk's fast paths and the in-place edits know by heart; under 666 and 999
// every message goes through the field lists in the level's protocol.
inline bool FastLayouts(const RunState& run) { return run.protocol == msg::kDefaultProtocol; }

// What a walk keeps of the demo state that its own operation never reads,
// for the passes after it in the same run.
enum class Keeps : uint8_t {
  kAll,      // the whole entity table and the player's statistics
  kTracked,  // only the tracked entity (run.track): all that the camera passes read of it later
  kNothing,  // nothing: no pass after it reads the entity table or the statistics
};

// How a walk in a mode passes over a message, by its type byte. A mode fixes
// it for the whole walk (PlanSteps): the parser reads what may print, edit
// or answer; the walk itself keeps the state of the others.
enum class Step : uint8_t {
  kParse,         // one parser call
  kSkip,          // changes nothing: stepped over by its length
  kEntityUpdate,  // into the entity table, unless it is of the mode's entity
  kClientData,    // into the player's statistics
  kTempEntity,    // stepped over unless its type is one the parser warns of
};

// One call's mode, named: the operation, whether every message is printed,
// the type byte whose position a removal reports, the entity searched, and
// the operation's edits (src/switches/ makes modes with them; none edits nothing).
struct ParserMode {
  Operation op = Operation::kRead;
  bool show = false;
  int searchedType = kNoSearch;
  int entity = 0;
  const MessageEdits* edits = nullptr;
  // Filled by PlanSteps; all kParse reads every message through the parser.
  std::array<Step, 256> steps{};
  int hookEntity = -1;  // updates of this entity go to the parser too (and to a kHooked edit; -1: every one)
  Keeps keeps = Keeps::kAll;
};

// Fills mode.steps (and hookEntity) from the mode's other fields.
void PlanSteps(ParserMode& mode);

// Keeps an entity update in the entity table as the message layer reads its
// fields (msg::ReadEntityUpdate); an entity beyond the table is read into
// `alone` and changes nothing. It refuses the updates of `refused` and
// `alsoRefused` (kNoEntity: none), which the parser reads itself.
struct EntityTableSink {
  static constexpr int kNoEntity = -0x10000;  // below every stored entity number

  RunState& run;
  int refused = kNoEntity;
  int alsoRefused = kNoEntity;
  std::optional<EntityState> alone{};  // made on the first update beyond the table
  EntityState* e = nullptr;
  int entity = 0;
  uint32_t mask = 0;
  // The transparency floats of the last update with mask bit 15 (float
  // bits), which the entity table does not keep.
  std::array<uint32_t, 3> transparency{};

  bool Start(uint8_t type, uint8_t moreBits, int16_t number) {
    if (number == refused || number == alsoRefused) return false;
    entity = number;
    mask = (type & 0x7Fu) | (uint32_t{moreBits} << 8);
    e = number >= 0 && number < msg::kEntityLimit ? &run.ent[static_cast<size_t>(number)] : &alone.emplace();
    e->isNew = (mask & msg::kUpdateNew) ? 1 : 0;
    return true;
  }
  void Model(uint8_t v) { e->modelIndex = static_cast<int8_t>(v); }
  void Frame(uint8_t v) { e->frame = static_cast<int8_t>(v); }
  void Colormap(uint8_t v) { e->colormap = static_cast<int8_t>(v); }
  void Skin(uint8_t v) { e->skin = static_cast<int8_t>(v); }
  void Effects(uint8_t v) { e->effects = static_cast<int8_t>(v); }
  void Origin(size_t k, int16_t steps) { e->origin[k] = msg::CoordValue(steps); }
  void Angle(size_t k, uint8_t steps) { e->angles[k] = msg::AngleValue(steps); }
  void Transparency(uint32_t kind, uint32_t alpha, uint32_t fullbright) { transparency = {kind, alpha, fullbright}; }
};

// What a client data message changes in the player's statistics; a byte
// the mask leaves out reads as 0.
inline void ApplyClientData(const msg::ClientData& m, RunState& run) {
  run.items = m.items;
  run.weaponFrame = m.weaponFrame;
  run.armor = m.armor;
  run.weaponModel = m.weaponModel;
  run.health = m.health;
  run.ammo = m.currentAmmo;
  run.shells = m.shells;
  run.nails = m.nails;
  run.rockets = m.rockets;
  run.cells = m.cells;
  run.weapon = m.weapon;
}

// Reads one message at `stream`'s position inside `block` in `mode` (ops/modes.h
// has the numeric form, with `searchedType` and `entityNumber`). Returns true when it
// acted on the message for its caller. Never reads or writes outside the block: the
// caller bounds `stream` with the block's end (see EnterBlock).
bool ParseMessage(codec::DemoStream& stream, RunState& run, const demo::BlockSpan& block, const ParserMode& mode,
                  std::ostream& out);

}  // namespace kel::parser
