#include "verdict/level_tracker.h"

#include <algorithm>

#include "message/map_name.h"

namespace kel::verdict {

Level* LevelTracker::Current() {
  // Messages before any SERVERINFO belong to an unnamed level, so that their
  // times and statistics are not lost.
  if (levels_.empty()) levels_.emplace_back();
  return &levels_.back();
}

LevelTracker::Slot* LevelTracker::SlotAt(int slot) {
  if (slot < 0 || slot >= kMaxSlots) return nullptr;
  if (static_cast<size_t>(slot) >= slots_.size()) slots_.resize(static_cast<size_t>(slot) + 1);
  Slot* s = &slots_[static_cast<size_t>(slot)];
  s->seen = true;
  return s;
}

void LevelTracker::CloseLevel() {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  level.players.clear();
  for (size_t k = 0; k < slots_.size(); ++k) {
    const Slot& s = slots_[k];
    // A slot with no name and no frags is an empty seat.
    if (!s.seen || (s.name.empty() && s.frags == 0)) continue;
    level.players.push_back({static_cast<int>(k), s.name, s.colors, s.frags});
  }
  std::stable_sort(level.players.begin(), level.players.end(),
                   [](const Player& a, const Player& b) { return a.frags > b.frags; });
}

void LevelTracker::OnServerInfo(int32_t block, const msg::Protocol& protocol, int maxClients, int gameMode,
                                const std::string& title, const std::string& firstModel) {
  if (inHead_) {
    // The level in progress before it is closed by Join, with the players
    // of the tracker before.
    inHead_ = false;
    logClock_ = true;
  }
  CloseLevel();
  slots_.clear();
  Level level;
  level.serverInfo = true;
  level.block = block;
  level.protocol = protocol.version;
  level.flags = protocol.WireFlags();
  level.maxClients = maxClients;
  level.gameMode = gameMode;
  level.title = title;
  level.map = msg::MapName(firstModel);
  levels_.push_back(std::move(level));
  ClockStart();
  signingOn_ = true;
  restartTimes_ = false;
}

void LevelTracker::OnSignonDone() {
  if (inHead_) {
    // Only the first can end a sign-on: the tracker before says whether it does.
    head_.signonDone = true;
    return;
  }
  ClockSignonDone();
  if (!signingOn_) return;
  signingOn_ = false;
  restartTimes_ = levels_.back().firstTime.has_value();
}

void LevelTracker::OnTime(float serverTime) {
  if (inHead_) return HeadTime(serverTime);
  Level* level = Current();
  if (!level->firstTime || restartTimes_) level->firstTime = serverTime;
  restartTimes_ = false;
  level->lastTime = serverTime;
  if (logClock_)
    LogTime(serverTime);
  else
    clock_.OnTime(serverTime);
}

void LevelTracker::HeadTime(float serverTime) {
  head_.touchesLevel = true;
  // Between the first and the last of a run only the last TIME tells: each
  // sets the level's last time and the clock's reading afresh.
  std::optional<float>& first = head_.signonDone ? head_.firstAfter : head_.firstBefore;
  std::optional<float>& last = head_.signonDone ? head_.lastAfter : head_.lastBefore;
  if (!first) first = serverTime;
  last = serverTime;
}

void LevelTracker::ClockStart() {
  if (!logClock_) return clock_.StartLevel();
  clockLog_.push_back({ClockStep::kStartLevel});
  logSigningOn_ = true;
}

void LevelTracker::ClockSignonDone() {
  if (!logClock_) return clock_.SignonDone();
  if (!logSigningOn_) return;  // the clock takes only the first after a level's start
  logSigningOn_ = false;
  clockLog_.push_back({ClockStep::kSignonDone});
}

void LevelTracker::LogTime(float serverTime) {
  // The clock restarts at most at the first of a run; the rest only move it.
  const size_t n = clockLog_.size();
  if (n >= 2 && clockLog_[n - 1].kind == ClockStep::kTime && clockLog_[n - 2].kind == ClockStep::kTime)
    clockLog_[n - 1].time = serverTime;
  else
    clockLog_.push_back({ClockStep::kTime, serverTime});
}

void LevelTracker::OnUpdateStat(int index, int32_t value) {
  if (inHead_) {
    head_.touchesLevel = true;  // any statistic makes a level, as Current() does
    const int k = index - kStatTotalSecrets;
    if (k >= 0 && k < 4) head_.stats[static_cast<size_t>(k)] = {value, 0};
    return;
  }
  Level* level = Current();
  switch (index) {
    case kStatTotalSecrets:
      level->secretsTotal = value;
      break;
    case kStatTotalMonsters:
      level->monstersTotal = value;
      break;
    case kStatSecrets:
      level->secretsFound = value;
      break;
    case kStatMonsters:
      level->monstersKilled = value;
      break;
    default:
      break;
  }
}

void LevelTracker::OnKilledMonster() {
  if (!inHead_) return static_cast<void>(++Current()->monstersKilled);
  head_.touchesLevel = true;
  ++head_.stats[kStatMonsters - kStatTotalSecrets].added;
}
void LevelTracker::OnFoundSecret() {
  if (!inHead_) return static_cast<void>(++Current()->secretsFound);
  head_.touchesLevel = true;
  ++head_.stats[kStatSecrets - kStatTotalSecrets].added;
}

void LevelTracker::OnFinish(const char* how) {
  if (inHead_) {
    head_.touchesLevel = true;
    if (head_.finishedBy != nullptr) return;
    head_.finishedBy = how;
    head_.finishAt = head_.lastAfter ? head_.lastAfter : head_.lastBefore;
    return;
  }
  Level* level = Current();
  if (!level->finishedBy.empty()) return;
  level->finishedBy = how;
  level->finishTime = level->lastTime;
}

LevelTracker::Head::SlotChange* LevelTracker::HeadSlot(int slot) {
  if (slot < 0 || slot >= kMaxSlots) return nullptr;
  if (static_cast<size_t>(slot) >= head_.slots.size()) head_.slots.resize(static_cast<size_t>(slot) + 1);
  Head::SlotChange* s = &head_.slots[static_cast<size_t>(slot)];
  s->seen = true;
  return s;
}

void LevelTracker::OnUpdateName(int slot, const std::string& name) {
  if (inHead_) {
    if (Head::SlotChange* s = HeadSlot(slot)) s->name = name;
  } else if (Slot* s = SlotAt(slot)) {
    s->name = name;
  }
}
void LevelTracker::OnUpdateColors(int slot, int colors) {
  if (inHead_) {
    if (Head::SlotChange* s = HeadSlot(slot)) s->colors = colors;
  } else if (Slot* s = SlotAt(slot)) {
    s->colors = colors;
  }
}
void LevelTracker::OnUpdateFrags(int slot, int frags) {
  if (inHead_) {
    if (Head::SlotChange* s = HeadSlot(slot)) s->frags = frags;
  } else if (Slot* s = SlotAt(slot)) {
    s->frags = frags;
  }
}

void LevelTracker::Join(LevelTracker&& later, int32_t blocksBefore) {
  const Head& h = later.head_;
  // The head, in an order that leaves the same state as its messages did:
  // a finish before any of its TIMEs took the level's last time from here.
  if (h.touchesLevel) Current();
  if (h.finishedBy != nullptr && !h.finishAt) OnFinish(h.finishedBy);
  if (h.firstBefore) {
    OnTime(*h.firstBefore);
    OnTime(*h.lastBefore);
  }
  if (h.signonDone) OnSignonDone();
  if (h.firstAfter) {
    OnTime(*h.firstAfter);
    OnTime(*h.lastAfter);
  }
  if (h.finishedBy != nullptr && h.finishAt) {
    Level* level = Current();
    if (level->finishedBy.empty()) {
      level->finishedBy = h.finishedBy;
      level->finishTime = h.finishAt;
    }
  }
  if (h.touchesLevel) {
    Level* level = Current();
    int* fields[4] = {&level->secretsTotal, &level->monstersTotal, &level->secretsFound, &level->monstersKilled};
    for (size_t k = 0; k < h.stats.size(); ++k) {
      if (h.stats[k].set) *fields[k] = *h.stats[k].set;
      // Counted on as the counting would wrap.
      *fields[k] = static_cast<int>(static_cast<uint32_t>(*fields[k]) + h.stats[k].added);
    }
  }
  for (size_t k = 0; k < h.slots.size(); ++k) {
    const Head::SlotChange& change = h.slots[k];
    if (!change.seen) continue;
    Slot* s = SlotAt(static_cast<int>(k));
    if (change.name) s->name = *change.name;
    if (change.colors) s->colors = *change.colors;
    if (change.frags) s->frags = *change.frags;
  }
  if (!later.logClock_) return;  // no SERVERINFO after the head
  // Its levels are its own from their SERVERINFO on, but for where they start
  // and the playing clock, which goes on from this one's.
  CloseLevel();
  for (Level& level : later.levels_) {
    level.block += blocksBefore;
    levels_.push_back(std::move(level));
  }
  slots_ = std::move(later.slots_);
  signingOn_ = later.signingOn_;
  restartTimes_ = later.restartTimes_;
  for (const ClockStep& step : later.clockLog_) {
    switch (step.kind) {
      case ClockStep::kStartLevel:
        clock_.StartLevel();
        break;
      case ClockStep::kSignonDone:
        clock_.SignonDone();
        break;
      case ClockStep::kTime:
        clock_.OnTime(step.time);
        break;
    }
  }
}

std::vector<Level> LevelTracker::TakeLevels() {
  CloseLevel();
  return std::move(levels_);
}

}  // namespace kel::verdict
