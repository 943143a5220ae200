#include "events/event_walk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <thread>
#include <variant>

#include "command/map_name.h"
#include "demo/play_clock.h"
#include "message/demo_reader.h"
#include "message/message_codes.h"
#include "summary/block_messages.h"
#include "summary/client_check.h"
#include "summary/level_tracker.h"

namespace kel::events {

const char* EventTypeName(EventType type) {
  switch (type) {
    case EventType::kLevel:
      return "level";
    case EventType::kEnd:
      return "end";
    case EventType::kPrint:
      return "print";
    case EventType::kCenterPrint:
      return "centerprint";
    case EventType::kKill:
      return "kill";
    case EventType::kSecret:
      return "secret";
    case EventType::kFrags:
      return "frags";
    case EventType::kName:
      return "name";
    case EventType::kColors:
      return "colors";
    case EventType::kDeath:
      return "death";
    case EventType::kRespawn:
      return "respawn";
    case EventType::kPause:
      return "pause";
    case EventType::kLightStyle:
      return "lightstyle";
    case EventType::kDamage:
      return "damage";
  }
  return "?";
}

namespace {

// The sign-on stage after which the player is in the game: values sent
// before it (names, frags, colours, light styles) set the level up and are
// no changes.
constexpr int kInGameStage = 3;
constexpr size_t kLightStyles = 256;  // a style is one byte

// Damage is told after its block; damage of no block at the end.
constexpr int64_t kEveryBlock = std::numeric_limits<int64_t>::max();
int64_t BlockKey(const summary::Problem& p) { return p.block < 0 ? kEveryBlock : p.block; }

// Where the walk stood after a block: the events told so far and the clocks.
struct Stamp {
  int64_t block = -1;
  size_t events = 0;
  std::optional<float> time;
  double playingTime = 0;
};

// The message types that make events or set what they tell.
constexpr std::array<bool, 256> kTelling = [] {
  std::array<bool, 256> t{};
  for (const int type :
       {SERVERINFO, TIME, SIGNONNUM, PRINT, CENTERPRINT, UPDATESTAT, KILLEDMONSTER, FOUNDSECRET, INTERMISSION, FINALE,
        UPDATENAME, UPDATECOLORS, UPDATEFRAGS, CLIENTDATA, SETPAUSE, LIGHTSTYLE, SETVIEW, VERSION})
    t[static_cast<size_t>(type)] = true;
  return t;
}();

// A player slot's values as last sent in this level.
struct SlotState {
  std::string name;
  int colors = 0;
  int frags = 0;
};

class EventWalk {
 public:
  EventWalk(bool withPaths, DemoEvents* out) : withPaths_(withPaths), out_(out) {}

  // The one walk over a block's messages: those that tell something are
  // decoded, the rest stepped over by their length. It stops, as
  // ForEachMessage does, at the first message that is cut or unknown.
  void OnBlock(const msg::Block& block) {
    block_ = block.index;
    updated_ = false;
    const msg::ByteSpan span = block.messages;
    bool stopped = false;
    bool refused = false;  // a message --info may list as one a client refuses
    // Each whole message is checked as --info checks it, so that the damage
    // it lists can be told after its block.
    const auto check = [&](size_t begin, size_t end) {
      const uint8_t type = span.data[begin];
      if (type == DISCONNECT && !disconnectSeen_) refused = disconnectSeen_ = true;
      if (!(type & UPDATEENTITY) && !summary::IsChecked(type)) return;
      if ((type & UPDATEENTITY) && summary::WideUpdateTaken(span.data + begin, end - begin, protocol_, level_)) return;
      if (const auto r = summary::CheckMessage(span.data + begin, end - begin, protocol_, level_))
        refused = Listed(true, refusedSeen_[static_cast<size_t>(r->kind)]) || refused;
    };
    // Under another protocol the bytes after its SERVERINFO are not read.
    for (size_t offset = 0; offset < span.size && !otherProtocol_;) {
      const uint8_t type = span.data[offset];
      if (!((type & UPDATEENTITY) ? withPaths_ : kTelling[type])) {
        // Most lengths follow from the type byte and mask alone.
        const size_t left = span.size - offset;
        if (const size_t known = msg::KnownLength(span.data + offset, left, protocol_); known != 0 && known <= left) {
          check(offset, offset + known);
          offset += known;
          continue;
        }
        msg::DecodeStatus status = msg::DecodeStatus::kOk;
        const size_t end = msg::MessageEnd(span, offset, protocol_, &status);
        if (status != msg::DecodeStatus::kOk) {
          stopped = true;
          break;
        }
        check(offset, end);
        offset = end;
        continue;
      }
      const msg::Decoded d = msg::DecodeMessage(span, offset, protocol_);
      if (d.status != msg::DecodeStatus::kOk) {
        stopped = true;
        break;
      }
      check(offset, d.end);
      std::visit(*this, d.message);
      protocol_ = msg::ProtocolAfter(protocol_, d.message);
      if (!msg::IsDecodable(protocol_)) otherProtocol_ = protocol_.version;
      offset = d.end;
    }
    if (updated_ && withPaths_) CurrentPath().path.points.push_back({clock_.Now(), block_, origin_});
    // The blocks --info may list as damaged (the first few of each kind):
    // their damage is told after them.
    const bool undecodable = Listed(stopped, undecodable_);
    const bool zeroLength = Listed(block.length == 0, zeroLength_);
    const bool overLong = Listed(block.length > kMaxPlayableBlock, overLong_);
    if (undecodable || zeroLength || overLong || refused) stamps_.push_back(Here());
  }

  void Finish() {
    // The last level ends with the last whole block; a cut block and damage
    // of no block come after it.
    last_ = Here();
    if (levelOpen_ && !finished_) Add(EventType::kEnd).how = kByDemoEnd;
    after_ = Here();
    after_.block = kEveryBlock;
    std::erase_if(out_->paths, [](const LevelPath& p) { return p.path.points.empty(); });
  }

  // Tells the damage --info found, each after its block.
  void AddDamage(std::vector<summary::Problem> problems) {
    std::stable_sort(problems.begin(), problems.end(),
                     [](const summary::Problem& a, const summary::Problem& b) { return BlockKey(a) < BlockKey(b); });
    std::vector<Event> merged;
    merged.reserve(out_->events.size() + problems.size());
    size_t told = 0;
    for (const summary::Problem& p : problems) {
      const Stamp at = At(BlockKey(p));
      for (; told < at.events && told < out_->events.size(); ++told) merged.push_back(std::move(out_->events[told]));
      Event& e = merged.emplace_back();
      e.type = EventType::kDamage;
      e.block = p.block;
      e.time = at.time;
      e.playingTime = at.playingTime;
      e.how = summary::ProblemKindName(p.kind);
      e.text = p.what;
      e.offset = p.offset;
    }
    for (; told < out_->events.size(); ++told) merged.push_back(std::move(out_->events[told]));
    out_->events = std::move(merged);
  }

  void operator()(const msg::ServerInfo& m) {
    if (levelOpen_ && !finished_) Add(EventType::kEnd).how = kByNextLevel;
    clock_.StartLevel();
    time_.reset();
    slots_.clear();
    lightStyles_.assign(kLightStyles, std::string());
    alive_.reset();
    killed_ = killTotal_ = found_ = secretTotal_ = 0;
    finished_ = false;
    levelOpen_ = true;
    signOn_ = true;
    viewEntity_.reset();
    origin_ = {};
    size_t pos = 0;
    std::string_view firstModel;
    Event& e = Add(EventType::kLevel);
    e.map = msg::NextName(m.models, &pos, &firstModel) ? command::MapName(firstModel) : "";
    e.text = m.level;
    if (withPaths_) out_->paths.push_back({block_, 1, {e.map, {}, 1}});
  }
  void operator()(const msg::Time& m) {
    const float t = msg::FloatValue(m.bits);
    time_ = t;
    clock_.OnTime(t);
  }
  void operator()(const msg::SignonNum& m) {
    if (m.stage >= kInGameStage) signOn_ = false;
  }
  void operator()(const msg::Print& m) { Add(EventType::kPrint).text = m.text; }
  void operator()(const msg::CenterPrint& m) { Add(EventType::kCenterPrint).text = m.text; }
  void operator()(const msg::UpdateStat& m) {
    if (!msg::StatHasValue(m.index)) return;
    if (m.index == summary::kStatMonsters) killed_ = m.value;
    if (m.index == summary::kStatTotalMonsters) killTotal_ = m.value;
    if (m.index == summary::kStatSecrets) found_ = m.value;
    if (m.index == summary::kStatTotalSecrets) secretTotal_ = m.value;
  }
  void operator()(const msg::KilledMonster&) {
    Event& e = Add(EventType::kKill);
    e.value = ++killed_;
    e.total = killTotal_;
  }
  void operator()(const msg::FoundSecret&) {
    Event& e = Add(EventType::kSecret);
    e.value = ++found_;
    e.total = secretTotal_;
  }
  void operator()(const msg::Intermission&) { Finished(kByIntermission, {}); }
  void operator()(const msg::Finale& m) { Finished(kByFinale, m.text); }
  void operator()(const msg::UpdateName& m) {
    SlotState& s = Slot(m.client);
    if (s.name == m.name) return;
    s.name = m.name;
    if (!signOn_) PlayerEvent(EventType::kName, m.client).text = s.name;
  }
  void operator()(const msg::UpdateColors& m) {
    SlotState& s = Slot(m.player);
    if (s.colors == m.colors) return;
    s.colors = m.colors;
    if (!signOn_) PlayerEvent(EventType::kColors, m.player).value = s.colors;
  }
  void operator()(const msg::UpdateFrags& m) {
    SlotState& s = Slot(m.client);
    if (s.frags == m.frags) return;
    s.frags = m.frags;
    if (!signOn_) PlayerEvent(EventType::kFrags, m.client).value = s.frags;
  }
  void operator()(const msg::ClientData& m) {
    const bool alive = m.health > 0;
    if (alive_ && *alive_ != alive) Add(alive ? EventType::kRespawn : EventType::kDeath).value = m.health;
    alive_ = alive;
  }
  void operator()(const msg::SetPause& m) { Add(EventType::kPause).value = m.state != 0 ? 1 : 0; }
  void operator()(const msg::LightStyle& m) {
    if (lightStyles_.empty()) lightStyles_.resize(kLightStyles);
    std::string& value = lightStyles_[m.style];
    if (value == m.value) return;
    value = m.value;
    if (signOn_) return;
    Event& e = Add(EventType::kLightStyle);
    e.slot = m.style;
    e.text = value;
  }
  void operator()(const msg::SetView& m) {
    // The level's first view is the recording player's; a later one (a
    // camera) does not move the player.
    if (viewEntity_) return;
    viewEntity_ = m.entity;
    if (withPaths_ && levelOpen_) out_->paths.back().entity = m.entity;
  }
  void operator()(const msg::EntityUpdate& u) {
    if (!withPaths_) return;
    const int32_t number = u.Has(msg::kUpdateLongEntity) ? u.entity : (u.entity & 0xFF);
    if (number != viewEntity_.value_or(1)) return;
    updated_ = true;
    for (size_t k = 0; k < 3; ++k) {
      if (!u.Has(msg::kUpdateOriginX << k)) continue;
      // A float coordinate that is not a number keeps the point where it was.
      const double value = msg::CoordValue(u.origin[k], protocol_.Coords());
      if (std::isfinite(value)) origin_[k] = static_cast<float>(value);
    }
  }
  template <class Other>
  void operator()(const Other&) {}

 private:
  Event& Add(EventType type) {
    Event& e = out_->events.emplace_back();
    e.type = type;
    e.block = block_;
    e.time = time_;
    e.playingTime = clock_.Now();
    return e;
  }
  SlotState& Slot(int slot) {
    if (static_cast<size_t>(slot) >= slots_.size()) slots_.resize(static_cast<size_t>(slot) + 1);
    return slots_[static_cast<size_t>(slot)];
  }
  Event& PlayerEvent(EventType type, int slot) {
    Event& e = Add(type);
    e.slot = slot;
    if (type != EventType::kName) e.text = Slot(slot).name;
    return e;
  }
  void Finished(const char* how, std::string_view text) {
    // The first of a level counts, as --info counts it.
    if (finished_) return;
    finished_ = true;
    Event& e = Add(EventType::kEnd);
    e.how = how;
    e.text = text;
  }
  LevelPath& CurrentPath() {
    // Positions before any SERVERINFO make a level of their own.
    if (out_->paths.empty()) out_->paths.push_back({-1, viewEntity_.value_or(1), {}});
    return out_->paths.back();
  }
  static bool Listed(bool damaged, int& seen) { return damaged && seen++ < summary::kListedProblems; }
  Stamp Here() const { return {block_, out_->events.size(), time_, clock_.Now()}; }

  // Where the walk stood after `block`: a stamp taken there, or the last
  // one before it.
  Stamp At(int64_t block) const {
    if (block >= kEveryBlock || block > last_.block) return after_;
    if (block == last_.block) return last_;
    const auto past =
        std::upper_bound(stamps_.begin(), stamps_.end(), block, [](int64_t b, const Stamp& s) { return b < s.block; });
    return past == stamps_.begin() ? Stamp{} : *(past - 1);
  }

  bool withPaths_;
  DemoEvents* out_;
  std::vector<Stamp> stamps_;
  int undecodable_ = 0, zeroLength_ = 0, overLong_ = 0;    // damaged blocks of each kind so far
  std::array<int, summary::kProblemKinds> refusedSeen_{};  // refused messages of each kind so far
  bool disconnectSeen_ = false;
  summary::LevelState level_;  // what the level's messages are checked against
  Stamp last_, after_;
  int32_t block_ = 0;
  PlayClock clock_;
  std::optional<float> time_;
  msg::Protocol protocol_;                // of the level, from its server info
  std::optional<int32_t> otherProtocol_;  // one kel does not decode, once met
  std::vector<SlotState> slots_;
  std::vector<std::string> lightStyles_;
  std::optional<bool> alive_;
  int killed_ = 0, killTotal_ = 0, found_ = 0, secretTotal_ = 0;
  bool levelOpen_ = false, finished_ = false, signOn_ = false;
  std::optional<int32_t> viewEntity_;
  vec3 origin_{};
  bool updated_ = false;
};

}  // namespace

bool ReadDemoEvents(const std::string& path, bool withPaths, DemoEvents* result, std::string* error) {
  // --info's pass runs beside the walk; its damage is merged in after both.
  bool summarised = false;
  std::string summaryError;
  std::thread summariser([&] { summarised = summary::SummariseFile(path, &result->summary, &summaryError); });
  EventWalk walk(withPaths, result);
  std::string walkError;
  msg::DemoReader reader;
  if (reader.Open(path, &walkError) && reader.IsDemo()) {
    msg::Block block;
    while (reader.Next(&block)) walk.OnBlock(block);
    if (reader.Result().status == msg::WalkStatus::kReadError) walkError = "read error";
  } else if (walkError.empty()) {
    walkError = "not a demo (no line feed in its first 16 bytes)";
  }
  summariser.join();
  if (!summarised || !walkError.empty()) {
    *error = summarised ? walkError : summaryError;
    return false;
  }
  walk.Finish();
  walk.AddDamage(result->summary.problems);
  return true;
}

}  // namespace kel::events
