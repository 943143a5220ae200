// What a walk of a demo gathers: its blocks, levels, players, playing time,
// and whether and where playback stops.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kel::verdict {

// Kinds of damage, in the order the problem list shows them.
enum class ProblemKind {
  kZeroLength,    // a block of length 0: playback ends there
  kOverLong,      // a block over 64,000 bytes: refused
  kUndecodable,   // a message that does not decode: playback stops
  kTruncated,     // a cut last block: never read
  kNoDisconnect,  // no DISCONNECT at the end: playback never finishes
  // A message a client refuses (client_check.h): playback stops there.
  kBadMessage,       // kind 0
  kPlayerSlot,       // a player slot at or beyond the level's max clients
  kEntityNumber,     // an entity number at or beyond the protocol's limit
  kModelNumber,      // a model number beyond the level's model list
  kSoundNumber,      // a sound number beyond the level's sound list
  kLightStyle,       // a light style of 64 or more
  kStatIndex,        // a statistic of 32 or more
  kPrecacheList,     // more model or sound names than the protocol holds
  kStaticEntities,   // more static entities than the protocol holds
  kTempEntity,       // a temp entity sub-type that names none
  kUnknownProtocol,  // a SERVERINFO or VERSION naming a protocol kel does not decode
  kEarlyDisconnect,  // a DISCONNECT with blocks after it, which never play
};
inline constexpr int kProblemKinds = 17;
// At most this many problems of each kind are listed; the rest are counted.
inline constexpr int kListedProblems = 10;

struct Problem {
  ProblemKind kind = ProblemKind::kZeroLength;
  int32_t block = 0;   // -1 when no block is concerned
  int64_t offset = 0;  // of the block, or of the message a client refuses; -1 when none
  std::string what;
};

struct Player {
  int slot = 0;
  std::string name;  // bytes as sent
  int colors = 0;    // shirt * 16 + pants
  int frags = 0;
};

struct Level {
  bool serverInfo = false;  // false for messages before the first SERVERINFO
  int32_t block = 0;        // where its SERVERINFO is
  int32_t protocol = 0;
  uint32_t flags = 0;  // the flags word of protocol 999
  int maxClients = 0;
  int gameMode = 0;
  std::string title;  // bytes as sent
  std::string map;    // from maps/NAME.bsp
  std::optional<float> firstTime, lastTime;
  std::optional<float> finishTime;  // the TIME before INTERMISSION or FINALE
  std::string finishedBy;           // "intermission" or "finale"
  int monstersKilled = 0, monstersTotal = 0, secretsFound = 0, secretsTotal = 0;
  std::vector<Player> players;  // best first
};

struct DemoSummary {
  int64_t bytes = 0;
  std::string header;              // the header line without its line end
  std::optional<int64_t> cdTrack;  // the number it names
  int32_t blocks = 0;              // whole blocks
  bool cleanEnd = true;            // the file ends at a block boundary
  std::vector<Level> levels;
  double playingTime = 0;
  bool plays = true;
  std::string verdict;
  std::vector<Problem> problems;  // at most kListedProblems of each kind, by kind then block
  std::array<int64_t, kProblemKinds> problemCounts{};
};

// Stable names of the problem kinds ("zero_length", ...), for --json.
const char* ProblemKindName(ProblemKind kind);

}  // namespace kel::verdict
