// What the editing commands need to know of one block: whether a level
// starts or finishes signing on there, its playing time, and how it closes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "demo/demo_file.h"
#include "demo/play_clock.h"
#include "edit/lasting_state.h"
#include "message/demo_reader.h"
#include "message/message.h"
#include "verdict/client_check.h"

namespace kel::edit {

// Where a block of the input ends: after its length, angles and messages.
inline int64_t BlockEnd(const msg::Block& block) { return block.offset + demo::kBlockHeader + block.length; }

// A block that may stop a player: of length 0 or over 64,000 bytes, with a
// message that does not decode or that a client refuses, or with a DISCONNECT (which only the last
// block written may end with).
struct Suspect {
  int32_t index = 0;
  int64_t offset = 0;
  int32_t length = 0;
  bool closingDisconnect = false;  // its last message is a DISCONNECT
  msg::Protocol protocol;          // in force at its start
  verdict::LevelState level;       // what its messages are checked against
};

// A run of whole blocks: the bytes [begin, end) hold blocks first to last.
struct BlockRun {
  int64_t first = 0, last = -1;
  int64_t begin = 0, end = 0;
  int64_t lastOffset = 0;         // of the last block
  std::vector<Suspect> suspects;  // in order
  int64_t Count() const { return last - first + 1; }
  bool Empty() const { return last < first; }
};

struct BlockFacts;
// Adds `block`, which follows the run's last block (or starts an empty run);
// `facts` are ReadBlock's (null: not read, taken as a suspect).
void Extend(BlockRun& run, const msg::Block& block, const BlockFacts* facts);

struct BlockFacts {
  bool serverInfo = false;               // a level starts here
  int32_t protocol = 0;                  // of the first SERVERINFO, when serverInfo
  msg::Protocol before, after;           // the protocol in force at the block's start and after it
  verdict::LevelState levelBefore;       // what its messages are checked against
  std::optional<int32_t> otherProtocol;  // the first one named whose messages are not decoded
  std::string map;                       // "e1m1" from its first model name, when serverInfo
  bool signonDone = false;               // holds SIGNONNUM 3
  bool timed = false;                    // holds a TIME
  // The playing time of its first TIME; without one, that of the latest TIME
  // before it (the block belongs to that moment), 0 before any.
  double time = 0;
  bool closingDisconnect = false;  // its last message is a DISCONNECT
  bool onlyDisconnect = false;     // it holds DISCONNECTs and nothing else
  bool damaged = false;            // a message runs past its end or is unknown
  bool refused = false;            // a client refuses one of its messages
  int32_t disconnects = 0;         // DISCONNECTs among its messages
  std::vector<size_t> lastingAt;   // where its lasting messages start in `messages`
};

// The steps of the playing clock a block takes, in order, noted by a survey
// ahead of the clock (a second thread's) and taken by the clock later.
struct ClockStep {
  enum Kind : uint8_t { kStartLevel, kSignonDone, kTime } kind;
  float serverTime = 0;
};
class ClockLog {
 public:
  void StartLevel() { steps.push_back({ClockStep::kStartLevel}); }
  void SignonDone() { steps.push_back({ClockStep::kSignonDone}); }
  // The playing time is not known yet: Replay gives it.
  double OnTime(float serverTime) {
    steps.push_back({ClockStep::kTime, serverTime});
    return 0;
  }
  double Now() const { return 0; }
  // Takes the steps on `clock` and gives `facts` the playing time ReadBlock
  // gives with that clock.
  void Replay(demo::PlayClock& clock, BlockFacts& facts) const;
  std::vector<ClockStep> steps;
};

// Reads the block's messages in order, in the level's `protocol`, moving
// `clock` on at each SERVERINFO and TIME and `protocol` at each SERVERINFO
// and VERSION, and checks them as a client does against `level`. A message that runs past the block or is unknown ends
// the reading (the rest of the block is not understood, only copied).
BlockFacts ReadBlock(const msg::Block& block, demo::PlayClock& clock, msg::Protocol& protocol,
                     verdict::LevelState& level);
// The same with the clock's steps noted in `clock` (cleared first), and no playing time.
BlockFacts ReadBlock(const msg::Block& block, ClockLog& clock, msg::Protocol& protocol, verdict::LevelState& level);

// The first level whose protocol's messages are not decoded, if any: what
// the editing commands write of such a demo cannot be mended.
struct OtherProtocol {
  std::optional<int32_t> protocol;
  int32_t block = 0;
  void Note(const msg::Block& block, const BlockFacts& facts);
  // "protocol 99 (block 0): ..." for the refusal.
  std::string Refusal() const;
};

// Whether the block may stop a player (see Suspect).
bool IsSuspect(const msg::Block& block, const BlockFacts& facts);

// Hands the block's lasting messages that ReadBlock found to `lasting`.
void NoteLasting(const msg::Block& block, const BlockFacts& facts, LastingState& lasting);

// The block's message bytes without its DISCONNECT messages.
std::vector<uint8_t> WithoutDisconnect(msg::ByteSpan messages, msg::Protocol protocol);

}  // namespace kel::edit
