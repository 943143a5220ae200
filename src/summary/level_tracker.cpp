/*
 * Builds the levels of a summary from calls made while messages are read. Each SERVERINFO closes
 * the newest level and opens another, and times, statistics, finishes and player updates all go to
 * the newest level. Player slots are kept apart from the levels and are copied into a level only
 * when it closes, through the next SERVERINFO or TakeLevels. A level's players are therefore the
 * final state of its scoreboard.
 */
#include "summary/level_tracker.h"

#include <algorithm>

#include "command/map_name.h"

namespace kel::summary {

Level* LevelTracker::Current() {
  // Messages before any SERVERINFO belong to an unnamed level, so that their
  // times and statistics are not lost.
  if (levels_.empty()) levels_.emplace_back();
  return &levels_.back();
}

LevelTracker::Slot* LevelTracker::SlotAt(int slot) {
  // Slots outside 0..kMaxSlots-1 yield nullptr, so their updates are ignored. Otherwise the vector
  // grows on demand: slot 5 on an empty vector resizes it to 6, and slots 0 to 4 stay unseen.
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
  // The sort is stable, so players with equal frags keep slot order: frags 3, 7, 3 in slots 0, 1,
  // 2 give slots 1, 0, 2.
  std::stable_sort(level.players.begin(), level.players.end(),
                   [](const Player& a, const Player& b) { return a.frags > b.frags; });
}

void LevelTracker::OnServerInfo(int32_t block, const msg::Protocol& protocol, int maxClients, int gameMode,
                                const std::string& title, const std::string& firstModel) {
  CloseLevel();
  // Cleared only after CloseLevel has copied the slots, so one level's names never carry into the
  // next.
  slots_.clear();
  Level level;
  level.serverInfo = true;
  level.block = block;
  level.protocol = protocol.version;
  level.flags = protocol.WireFlags();
  level.maxClients = maxClients;
  level.gameMode = gameMode;
  level.title = title;
  level.map = command::MapName(firstModel);
  levels_.push_back(std::move(level));
  clock_.StartLevel();
  signingOn_ = true;
  restartTimes_ = false;
}

void LevelTracker::OnSignonDone() {
  clock_.SignonDone();
  // The clock hears every SIGNONNUM 3. The level's first time restarts only at the first one after
  // a SERVERINFO.
  if (!signingOn_) return;
  signingOn_ = false;
  // If a TIME already came during signon, the next TIME replaces firstTime. For example, TIME 1.0,
  // then SIGNONNUM 3, then TIME 1.1 gives firstTime 1.1.
  restartTimes_ = levels_.back().firstTime.has_value();
}

void LevelTracker::OnTime(float serverTime) {
  Level* level = Current();
  if (!level->firstTime || restartTimes_) level->firstTime = serverTime;
  restartTimes_ = false;
  level->lastTime = serverTime;
  clock_.OnTime(serverTime);
}

void LevelTracker::OnUpdateStat(int index, int32_t value) {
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

void LevelTracker::OnKilledMonster() { ++Current()->monstersKilled; }
void LevelTracker::OnFoundSecret() { ++Current()->secretsFound; }

void LevelTracker::OnFinish(const char* how) {
  Level* level = Current();
  // The first finish of a level wins. Its time is the last TIME seen, which may be empty.
  if (!level->finishedBy.empty()) return;
  level->finishedBy = how;
  level->finishTime = level->lastTime;
}

void LevelTracker::OnUpdateName(int slot, const std::string& name) {
  if (Slot* s = SlotAt(slot)) s->name = name;
}
void LevelTracker::OnUpdateColors(int slot, int colors) {
  if (Slot* s = SlotAt(slot)) s->colors = colors;
}
void LevelTracker::OnUpdateFrags(int slot, int frags) {
  if (Slot* s = SlotAt(slot)) s->frags = frags;
}

std::vector<Level> LevelTracker::TakeLevels() {
  CloseLevel();
  // Moves the levels out, so this should be called once, after all messages.
  return std::move(levels_);
}

}  // namespace kel::summary
