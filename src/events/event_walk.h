// What happened when in a demo: the events of --events and of the report,
// in the order the demo plays them, each on the level's clock and on the
// demo's playing clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "picture/path.h"
#include "summary/summary.h"

namespace kel::events {

enum class EventType {
  kLevel,        // a SERVERINFO: map and title
  kEnd,          // the level ends: intermission, finale, the next level or the demo's end
  kPrint,        // PRINT: the pieces of a block up to a line feed
  kCenterPrint,  // CENTERPRINT
  kKill,         // KILLEDMONSTER
  kSecret,       // FOUNDSECRET
  kFrags,        // a player's frags change
  kName,         // a player's name changes
  kColors,       // a player's colours change
  kDeath,        // the recording player's health reaches 0
  kRespawn,      // ... and rises above 0 again
  kPause,        // SETPAUSE
  kLightStyle,   // a light style changes
  kDamage,       // DAMAGE: what the recording player lost, and where from
  kProblem,      // what --info lists as a problem: a block that stops playback, ...
};

// Stable lower-case names: "level", "end", "print", "centerprint", ...
const char* EventTypeName(EventType type);

// How a level ended (kEnd).
inline constexpr const char* kByIntermission = "intermission";
inline constexpr const char* kByFinale = "finale";
inline constexpr const char* kByNextLevel = "next_level";
inline constexpr const char* kByDemoEnd = "demo_end";

struct Event {
  EventType type = EventType::kLevel;
  int32_t block = 0;          // -1 for a problem that belongs to no block
  std::optional<float> time;  // the level's server time; none before its first TIME
  double playingTime = 0;     // seconds of the demo's playing clock
  // Game text as sent (code page 437 bytes): the print, the level's title,
  // the finale's text, the player's name, the light style's value, or what
  // the problem is.
  std::string text;
  std::string map;  // kLevel
  std::string how;  // kEnd: one of kBy*; kProblem: the problem kind's name
  int slot = 0;     // kFrags, kName, kColors: the player; kLightStyle: the style
  // kFrags: the new total; kColors: shirt * 16 + pants; kKill, kSecret: the
  // level's count so far; kDeath, kRespawn: the health; kPause: 1 paused, 0 not;
  // kDamage: the armour lost.
  int value = 0;
  int total = 0;        // kKill, kSecret: the level's total as announced; kDamage: the health lost
  int64_t offset = -1;  // kProblem: the block's offset, -1 when none
  std::array<double, 3>
      from{};  // kDamage: where the damage came from, game units (a float coordinate may be no number)
};

// The recording player's path through one level (the entity its view
// follows), for the report.
struct LevelPath {
  int32_t block = -1;  // the level's SERVERINFO; -1 before any
  int32_t entity = 1;
  // Its positions, thinned as the walk goes once they are many (see
  // ThinPath) so that memory does not grow with the demo.
  picture::EntityPath path;
  size_t positions = 0;  // how many there were
};

struct DemoFacts {
  verdict::DemoSummary summary;  // what --info tells
  std::vector<LevelPath> paths;  // only when asked, levels with no positions left out
};

struct DemoEvents : DemoFacts {
  std::vector<Event> events;
};

// Takes each event in the demo's order.
using EventSink = std::function<void(const Event&)>;

// Reads the demo at `path`: its summary (the sink is called only once it is
// in `result`), then its events, handed to `sink` as they are found (memory
// holds a block's worth, not the demo's), and its paths when `withPaths`.
// False, with the reason in `error`, when it cannot be read; the events
// before a read error have been handed on.
bool ReadDemoEvents(const std::string& path, bool withPaths, const EventSink& sink, DemoFacts* result,
                    std::string* error);
// The same, every event kept in `result->events`.
bool ReadDemoEvents(const std::string& path, bool withPaths, DemoEvents* result, std::string* error);

}  // namespace kel::events
