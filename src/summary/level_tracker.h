// Follows the messages that describe levels, players and the playing clock,
// and turns them into the levels of a summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demo/play_clock.h"
#include "message/protocol.h"
#include "summary/summary.h"

namespace kel::summary {

// UPDATESTAT indices of the level statistics.
inline constexpr int kStatTotalSecrets = 11;
inline constexpr int kStatTotalMonsters = 12;
inline constexpr int kStatSecrets = 13;
inline constexpr int kStatMonsters = 14;
// Player slots beyond this are not tracked (a slot byte cannot exceed it).
inline constexpr int kMaxSlots = 256;

class LevelTracker {
 public:
  void OnServerInfo(int32_t block, const msg::Protocol& protocol, int maxClients, int gameMode,
                    const std::string& title, const std::string& firstModel);
  void OnTime(float serverTime);
  // SIGNONNUM 3: the level's times start again at its first frame, as its
  // playing clock does (see PlayClock::SignonDone).
  void OnSignonDone();
  void OnUpdateStat(int index, int32_t value);
  void OnKilledMonster();
  void OnFoundSecret();
  // `how` is "intermission" or "finale"; the first of a level counts.
  void OnFinish(const char* how);
  void OnUpdateName(int slot, const std::string& name);
  void OnUpdateColors(int slot, int colors);
  void OnUpdateFrags(int slot, int frags);

  // The levels seen (players sorted best first) and the demo's playing time.
  std::vector<Level> TakeLevels();
  double PlayingTime() const { return clock_.Now(); }
  bool AnyLevel() const { return !levels_.empty(); }

 private:
  struct Slot {
    std::string name;
    int colors = 0;
    int frags = 0;
    bool seen = false;
  };
  Level* Current();
  Slot* SlotAt(int slot);
  void CloseLevel();

  std::vector<Level> levels_;
  std::vector<Slot> slots_;
  PlayClock clock_;
  bool signingOn_ = false;  // between a SERVERINFO and its first SIGNONNUM 3
  bool restartTimes_ = false;
};

}  // namespace kel::summary
