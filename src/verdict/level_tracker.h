// Follows the messages that describe levels, players and the playing clock,
// and turns them into the levels of a summary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "demo/play_clock.h"
#include "message/protocol.h"
#include "verdict/demo_summary.h"

namespace kel::verdict {

// UPDATESTAT indices of the level statistics.
inline constexpr int kStatTotalSecrets = 11;
inline constexpr int kStatTotalMonsters = 12;
inline constexpr int kStatSecrets = 13;
inline constexpr int kStatMonsters = 14;
// Player slots beyond this are not tracked (a slot byte cannot exceed it).
inline constexpr int kMaxSlots = 256;

class LevelTracker {
 public:
  LevelTracker() = default;
  // A tracker of the blocks that follow those another tracker saw, for Join:
  // until its first SERVERINFO it keeps what changes the level in progress
  // (last times, statistics set or counted on, players changed, the finish),
  // and after it the steps of the playing clock, which goes on from a time
  // it does not know. What it keeps is bounded by the levels and slots.
  struct Continuing {};
  explicit LevelTracker(Continuing) : inHead_(true) {}

  // Takes in what `later`, a Continuing tracker, saw of the blocks right after
  // this one's: the same levels, players and times as one tracker that saw
  // them all. `blocksBefore` is the number of blocks this one saw.
  void Join(LevelTracker&& later, int32_t blocksBefore);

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
  // What a Continuing tracker saw before its first SERVERINFO.
  struct Head {
    std::optional<float> firstBefore, lastBefore;  // TIMEs before the first SIGNONNUM 3
    bool signonDone = false;
    std::optional<float> firstAfter, lastAfter;  // and after it
    bool touchesLevel = false;                   // needs the level in progress (or an unnamed one)
    const char* finishedBy = nullptr;            // the first finish
    std::optional<float> finishAt;               // the head's last TIME before it, if any
    struct Stat {
      std::optional<int32_t> set;  // the last value an UPDATESTAT gave
      uint32_t added = 0;          // counted on after it
    };
    std::array<Stat, 4> stats;  // secrets total, monsters total, secrets found, monsters killed
    struct SlotChange {
      bool seen = false;
      std::optional<std::string> name;
      std::optional<int> colors, frags;
    };
    std::vector<SlotChange> slots;
  };
  // A step of the playing clock as a Continuing tracker keeps it after its head.
  struct ClockStep {
    enum Kind : uint8_t { kStartLevel, kSignonDone, kTime } kind;
    float time = 0;
  };

  Level* Current();
  Slot* SlotAt(int slot);
  void CloseLevel();
  void HeadTime(float serverTime);
  Head::SlotChange* HeadSlot(int slot);
  void ClockStart();
  void ClockSignonDone();
  void LogTime(float serverTime);

  std::vector<Level> levels_;
  std::vector<Slot> slots_;
  demo::PlayClock clock_;
  bool signingOn_ = false;  // between a SERVERINFO and its first SIGNONNUM 3
  bool restartTimes_ = false;
  bool inHead_ = false;    // a Continuing tracker before its first SERVERINFO
  bool logClock_ = false;  // a Continuing tracker after it: clock steps go to clockLog_
  bool logSigningOn_ = false;
  Head head_;
  std::vector<ClockStep> clockLog_;
};

}  // namespace kel::verdict
