// What happened when in a demo: the events of --events and of the report,
// in the order the demo plays them, each on the level's clock and on the
// demo's playing clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/path.h"
#include "summary/summary.h"

namespace kel::events {

enum class EventType {
  kLevel,        // a SERVERINFO: map and title
  kEnd,          // the level ends: intermission, finale, the next level or the demo's end
  kPrint,        // PRINT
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
  kDamage,       // a block that stops playback (the --info problems)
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
  int32_t block = 0;          // -1 for damage that belongs to no block
  std::optional<float> time;  // the level's server time; none before its first TIME
  double playingTime = 0;     // seconds of the demo's playing clock
  // Game text as sent (code page 437 bytes): the print, the level's title,
  // the finale's text, the player's name, the light style's value, or what
  // the damage is.
  std::string text;
  std::string map;  // kLevel
  std::string how;  // kEnd: one of kBy*; kDamage: the problem kind's name
  int slot = 0;     // kFrags, kName, kColors: the player; kLightStyle: the style
  // kFrags: the new total; kColors: shirt * 16 + pants; kKill, kSecret: the
  // level's count so far; kDeath, kRespawn: the health; kPause: 1 paused, 0 not.
  int value = 0;
  int total = 0;        // kKill, kSecret: the level's total as announced
  int64_t offset = -1;  // kDamage: the block's offset, -1 when none
};

// The recording player's path through one level (the entity its view
// follows), for the report.
struct LevelPath {
  int32_t block = -1;  // the level's SERVERINFO; -1 before any
  int32_t entity = 1;
  picture::EntityPath path;
};

struct DemoEvents {
  summary::DemoSummary summary;  // what --info tells
  std::vector<Event> events;
  std::vector<LevelPath> paths;  // only when asked, levels with no positions left out
};

// Reads the demo at `path`: its summary, then its events (and its paths when
// `withPaths`). False, with the reason in `error`, when it cannot be read.
bool ReadDemoEvents(const std::string& path, bool withPaths, DemoEvents* result, std::string* error);

}  // namespace kel::events
