#include "events/event_walk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <thread>
#include <variant>

#include "demo/play_clock.h"
#include "events/report.h"
#include "message/demo_reader.h"
#include "message/message_codes.h"
#include "message/stepper.h"
#include "picture/path_collect.h"
#include "verdict/block_messages.h"
#include "verdict/level_tracker.h"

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
    case EventType::kProblem:
      return "problem";
  }
  return "?";
}

namespace {

// The sign-on stage after which the player is in the game: values sent
// before it (names, frags, colours, light styles) set the level up and are
// no changes.
constexpr int kInGameStage = 3;
constexpr size_t kLightStyles = 256;  // a style is one byte
// Events found before --info's pass has told its problems wait for it, up
// to about this many bytes; then the walk waits instead.
constexpr size_t kMostWaiting = size_t{8} << 20;

// A level's path is thinned once it holds this many positions, as for a
// picture this many pixels wide: sixteen times the report's.
constexpr size_t kMostHeldPoints = size_t{1} << 16;
constexpr double kHeldWidth = 17280;

// A problem is told after its block; one of no block at the end.
constexpr int64_t kEveryBlock = std::numeric_limits<int64_t>::max();
int64_t BlockKey(const verdict::Problem& p) { return p.block < 0 ? kEveryBlock : p.block; }

// Where the walk stood after a block: the events waiting so far and the
// clocks. Small: one is kept for most blocks while the problems are not known.
struct Stamp {
  int32_t block = -1;
  uint32_t events = 0;
  double playingTime = 0;
  float time = 0;
  bool timed = false;  // the level has had a TIME
  std::optional<float> Time() const { return timed ? std::optional<float>(time) : std::nullopt; }
  bool SameAs(const Stamp& o) const {
    return events == o.events && timed == o.timed && time == o.time && playingTime == o.playingTime;
  }
};

// The message types that make events or set what they tell; the entity
// updates too when paths are collected.
msg::KindFilter Telling(bool withPaths) {
  return msg::KindFilter(
      {msg::SERVERINFO, msg::TIME, msg::SIGNONNUM, msg::PRINT, msg::CENTERPRINT, msg::UPDATESTAT, msg::KILLEDMONSTER,
       msg::FOUNDSECRET, msg::INTERMISSION, msg::FINALE, msg::UPDATENAME, msg::UPDATECOLORS, msg::UPDATEFRAGS,
       msg::CLIENTDATA, msg::SETPAUSE, msg::LIGHTSTYLE, msg::SETVIEW, msg::VERSION, msg::DAMAGE},
      withPaths);
}

// A player slot's values as last sent in this level.
struct SlotState {
  std::string name;
  int colors = 0;
  int frags = 0;
};

class EventWalk {
 public:
  EventWalk(bool withPaths, const EventSink& sink, DemoFacts* out)
      : withPaths_(withPaths), telling_(Telling(withPaths)), sink_(sink), out_(out) {}

  // The one walk over a block's messages: those that tell something are
  // decoded, the rest stepped over by their length. It stops, as
  // ForEachMessage does, at the first message that is cut or unknown.
  void OnBlock(const msg::Block& block) {
    block_ = block.index;
    updated_ = false;
    // What the walk decodes goes to the handlers below.
    struct Handlers {
      EventWalk& walk;
      void Time(size_t, uint32_t bits) { walk(msg::Time{bits}); }
      bool Take(size_t, const msg::Decoded& d) {
        std::visit(walk, d.message);
        const msg::Protocol after = msg::ProtocolAfter(walk.protocol_, d.message);
        if (msg::IsDecodable(after)) return true;
        walk.otherProtocol_ = after.version;
        return false;
      }
    } handlers{*this};
    // Under another protocol the bytes after its SERVERINFO are not read.
    if (!otherProtocol_) msg::StepMessages(block.messages, 0, protocol_, telling_, handlers);
    // A print without its line feed ends with its block.
    ClosePrint();
    if (updated_ && withPaths_) AddPosition();
    if (!problemsKnown_) {
      if (const Stamp here = Here(); stamps_.empty() || !here.SameAs(stamps_.back())) {
        stamps_.push_back(here);
        waitingBytes_ += sizeof(Stamp);
      }
    } else {
      TellProblems(block_);
    }
  }

  bool ProblemsKnown() const { return problemsKnown_; }
  size_t WaitingBytes() const { return waitingBytes_; }

  // --info's problems are known: the events waiting are handed on with the
  // problems of the blocks walked so far, each after its block; from here
  // on events go straight to the sink.
  void KnowProblems(const std::vector<verdict::Problem>& problems) {
    problems_.assign(problems.begin(), problems.end());
    std::stable_sort(problems_.begin(), problems_.end(),
                     [](const verdict::Problem& a, const verdict::Problem& b) { return BlockKey(a) < BlockKey(b); });
    size_t told = 0;
    while (!problems_.empty() && BlockKey(problems_.front()) <= block_) {
      const Stamp at = At(BlockKey(problems_.front()));
      for (; told < at.events && told < waiting_.size(); ++told) sink_(waiting_[told]);
      TellProblem(problems_.front(), at);
      problems_.pop_front();
    }
    for (; told < waiting_.size(); ++told) sink_(waiting_[told]);
    waiting_ = {};
    stamps_ = {};
    waitingBytes_ = 0;
    problemsKnown_ = true;
  }

  // After the last whole block (the problems known): the last level ends
  // there; a cut block and problems of no block come after it.
  void Finish() {
    if (levelOpen_ && !finished_) Emit(New(EventType::kEnd, kByDemoEnd));
    const Stamp after = Here();
    for (const verdict::Problem& p : problems_) TellProblem(p, after);
    problems_.clear();
    std::erase_if(out_->paths, [](const LevelPath& p) { return p.path.points.empty(); });
  }

  void operator()(const msg::ServerInfo& m) {
    if (levelOpen_ && !finished_) Emit(New(EventType::kEnd, kByNextLevel));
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
    Event e = New(EventType::kLevel);
    e.map = msg::MapName(m);
    e.text = m.level;
    if (withPaths_) out_->paths.push_back({block_, 1, {e.map, {}, 1}});
    Emit(std::move(e));
  }
  void operator()(const msg::Time& m) {
    const float t = msg::FloatValue(m.bits);
    time_ = t;
    clock_.OnTime(t);
  }
  void operator()(const msg::SignonNum& m) {
    if (m.stage >= kInGameStage) signOn_ = false;
    // The playing clock measures a level from its first frame, as --info
    // and --path do: a TIME in the sign-on may lie far before it.
    if (m.stage == kInGameStage) clock_.SignonDone();
  }
  void operator()(const msg::Print& m) {
    // A server sends a line in pieces ("You got the ", "shells", "\n"): the
    // pieces of a block up to a line feed are one event, whatever makes no
    // event between them (a TIME, an update).
    if (!openPrint_) openPrint_ = New(EventType::kPrint);
    openPrint_->text += m.text;
    if (!m.text.empty() && m.text.back() == '\n') ClosePrint();
  }
  void operator()(const msg::CenterPrint& m) { Emit(New(EventType::kCenterPrint, {}, m.text)); }
  void operator()(const msg::UpdateStat& m) {
    if (!msg::StatHasValue(m.index)) return;
    if (m.index == verdict::kStatMonsters) killed_ = m.value;
    if (m.index == verdict::kStatTotalMonsters) killTotal_ = m.value;
    if (m.index == verdict::kStatSecrets) found_ = m.value;
    if (m.index == verdict::kStatTotalSecrets) secretTotal_ = m.value;
  }
  void operator()(const msg::KilledMonster&) {
    Event e = New(EventType::kKill);
    e.value = ++killed_;
    e.total = killTotal_;
    Emit(std::move(e));
  }
  void operator()(const msg::FoundSecret&) {
    Event e = New(EventType::kSecret);
    e.value = ++found_;
    e.total = secretTotal_;
    Emit(std::move(e));
  }
  void operator()(const msg::Damage& m) {
    // Only the player who takes damage is sent it: in a recording, always
    // the recording player.
    Event e = New(EventType::kDamage);
    e.value = m.armor;
    e.total = m.health;
    for (size_t k = 0; k < 3; ++k) e.from[k] = msg::CoordValue(m.origin[k], protocol_.Coords());
    Emit(std::move(e));
  }
  void operator()(const msg::Intermission&) { Finished(kByIntermission, {}); }
  void operator()(const msg::Finale& m) { Finished(kByFinale, m.text); }
  void operator()(const msg::UpdateName& m) {
    SlotState& s = Slot(m.client);
    if (s.name == m.name) return;
    s.name = m.name;
    if (!signOn_) PlayerEvent(EventType::kName, m.client, 0);
  }
  void operator()(const msg::UpdateColors& m) {
    SlotState& s = Slot(m.player);
    if (s.colors == m.colors) return;
    s.colors = m.colors;
    if (!signOn_) PlayerEvent(EventType::kColors, m.player, s.colors);
  }
  void operator()(const msg::UpdateFrags& m) {
    SlotState& s = Slot(m.client);
    if (s.frags == m.frags) return;
    s.frags = m.frags;
    if (!signOn_) PlayerEvent(EventType::kFrags, m.client, s.frags);
  }
  void operator()(const msg::ClientData& m) {
    const bool alive = m.health > 0;
    if (alive_ && *alive_ != alive) {
      Event e = New(alive ? EventType::kRespawn : EventType::kDeath);
      e.value = m.health;
      Emit(std::move(e));
    }
    alive_ = alive;
  }
  void operator()(const msg::SetPause& m) {
    Event e = New(EventType::kPause);
    e.value = m.state != 0 ? 1 : 0;
    Emit(std::move(e));
  }
  void operator()(const msg::LightStyle& m) {
    if (lightStyles_.empty()) lightStyles_.resize(kLightStyles);
    std::string& value = lightStyles_[m.style];
    if (value == m.value) return;
    value = m.value;
    if (signOn_) return;
    Event e = New(EventType::kLightStyle, {}, value);
    e.slot = m.style;
    Emit(std::move(e));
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
    updated_ = picture::FollowUpdate(u, viewEntity_.value_or(1), protocol_.Coords(), origin_) || updated_;
  }
  template <class Other>
  void operator()(const Other&) {}

 private:
  // An event here and now.
  Event New(EventType type, std::string_view how = {}, std::string_view text = {}) const {
    Event e;
    e.type = type;
    e.block = block_;
    e.time = time_;
    e.playingTime = clock_.Now();
    e.how = how;
    e.text = text;
    return e;
  }
  // Every other event closes the print in progress: it happened first.
  void Emit(Event&& e) {
    ClosePrint();
    Hand(std::move(e));
  }
  void ClosePrint() {
    if (!openPrint_) return;
    Event e = std::move(*openPrint_);
    openPrint_.reset();
    Hand(std::move(e));
  }
  void Hand(Event&& e) {
    if (problemsKnown_) return sink_(e);
    waitingBytes_ += sizeof(Event) + e.text.size() + e.map.size();
    waiting_.push_back(std::move(e));
  }
  void TellProblem(const verdict::Problem& p, const Stamp& at) {
    Event e;
    e.type = EventType::kProblem;
    e.block = p.block;
    e.time = at.Time();
    e.playingTime = at.playingTime;
    e.how = verdict::ProblemKindName(p.kind);
    e.text = p.what;
    e.offset = p.offset;
    sink_(e);
  }
  // The problems of the blocks up to `block`, after it.
  void TellProblems(int64_t block) {
    while (!problems_.empty() && BlockKey(problems_.front()) <= block) {
      TellProblem(problems_.front(), Here());
      problems_.pop_front();
    }
  }
  SlotState& Slot(int slot) {
    if (static_cast<size_t>(slot) >= slots_.size()) slots_.resize(static_cast<size_t>(slot) + 1);
    return slots_[static_cast<size_t>(slot)];
  }
  void PlayerEvent(EventType type, int slot, int value) {
    Event e = New(type, {}, Slot(slot).name);
    e.slot = slot;
    e.value = value;
    Emit(std::move(e));
  }
  void Finished(const char* how, std::string_view text) {
    // The first of a level counts, as --info counts it.
    if (finished_) return;
    finished_ = true;
    Emit(New(EventType::kEnd, how, text));
  }
  void AddPosition() {
    LevelPath& level = CurrentPath();
    ++level.positions;
    std::vector<picture::PathPoint>& points = level.path.points;
    points.push_back({clock_.Now(), block_, origin_});
    // Thinned more finely than the picture will be, and again as they grow.
    if (points.size() >= kMostHeldPoints) points = ThinPath(points, kHeldWidth, kMostHeldPoints / 2);
  }
  LevelPath& CurrentPath() {
    // Positions before any SERVERINFO make a level of their own.
    if (out_->paths.empty()) out_->paths.push_back({-1, viewEntity_.value_or(1), {}});
    return out_->paths.back();
  }
  Stamp Here() const {
    return {block_, static_cast<uint32_t>(waiting_.size()), clock_.Now(), time_.value_or(0.0f), time_.has_value()};
  }

  // Where the walk stood after `block` (walked): the last stamp at or before it.
  Stamp At(int64_t block) const {
    const auto past =
        std::upper_bound(stamps_.begin(), stamps_.end(), block, [](int64_t b, const Stamp& s) { return b < s.block; });
    return past == stamps_.begin() ? Stamp{} : *(past - 1);
  }

  bool withPaths_;
  msg::KindFilter telling_;  // the messages the walk decodes
  const EventSink& sink_;
  DemoFacts* out_;
  // Until --info's problems are known: the events found, and a stamp after
  // each block where the clocks or the events moved on.
  bool problemsKnown_ = false;
  std::deque<Event> waiting_;
  std::deque<Stamp> stamps_;
  size_t waitingBytes_ = 0;
  std::deque<verdict::Problem> problems_;  // the problems still to tell, by block
  std::optional<Event> openPrint_;
  int32_t block_ = -1;  // none walked yet
  demo::PlayClock clock_;
  std::optional<float> time_;
  msg::Protocol protocol_;                // of the level, from its server info
  std::optional<int32_t> otherProtocol_;  // one kel does not decode, once met
  std::vector<SlotState> slots_;
  std::vector<std::string> lightStyles_;
  std::optional<bool> alive_;
  int killed_ = 0, killTotal_ = 0, found_ = 0, secretTotal_ = 0;
  bool levelOpen_ = false, finished_ = false, signOn_ = false;
  std::optional<int32_t> viewEntity_;
  camera::Vec3 origin_{};
  bool updated_ = false;
};

}  // namespace

bool ReadDemoEvents(const std::string& path, bool withPaths, const EventSink& sink, DemoFacts* result,
                    std::string* error) {
  // --info's pass runs beside the walk; the walk's events wait for its
  // problems (up to kMostWaiting bytes of them) and then flow on.
  bool summarised = false;
  std::atomic<bool> summaryDone{false};
  std::string summaryError;
  std::jthread summariser([&] {
    summarised = summary::SummariseFile(path, &result->summary, &summaryError);
    summaryDone.store(true, std::memory_order_release);
  });
  EventWalk walk(withPaths, sink, result);
  const auto knowProblems = [&] {
    summariser.join();
    if (!summarised) return false;
    walk.KnowProblems(result->summary.problems);
    return true;
  };
  std::string walkError;
  msg::DemoReader reader;
  if (reader.Open(path, &walkError) && reader.IsDemo()) {
    msg::Block block;
    while (reader.Next(&block)) {
      walk.OnBlock(block);
      if (!walk.ProblemsKnown() &&
          (summaryDone.load(std::memory_order_acquire) || walk.WaitingBytes() > kMostWaiting) && !knowProblems())
        break;
    }
    if (reader.Result().status == msg::WalkStatus::kReadError) walkError = "read error";
  } else if (walkError.empty()) {
    walkError = "not a demo (no line feed in its first 16 bytes)";
  }
  if (summariser.joinable()) summariser.join();
  if (!summarised) {
    *error = summaryError;
    return false;
  }
  if (!walkError.empty()) {
    *error = walkError;
    return false;
  }
  if (!walk.ProblemsKnown()) walk.KnowProblems(result->summary.problems);
  walk.Finish();
  return true;
}

bool ReadDemoEvents(const std::string& path, bool withPaths, DemoEvents* result, std::string* error) {
  std::vector<Event> events;
  const EventSink keep = [&events](const Event& e) { events.push_back(e); };
  if (!ReadDemoEvents(path, withPaths, keep, result, error)) return false;
  result->events = std::move(events);
  return true;
}

}  // namespace kel::events
