// What the editing commands need to know of one block: whether a level
// starts or finishes signing on there, its playing time, and how it closes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "demo/demo_file.h"
#include "demo/play_clock.h"
#include "edit/lasting_state.h"
#include "message/demo_reader.h"
#include "message/message.h"

namespace kel::edit {

// Where a block of the input ends: after its length, angles and messages.
inline int64_t BlockEnd(const msg::Block& block) { return block.offset + kBlockHeader + block.length; }

// A run of whole blocks: the bytes [begin, end) hold blocks first to last.
struct BlockRun {
  int64_t first = 0, last = -1;
  int64_t begin = 0, end = 0;
  int64_t Count() const { return last - first + 1; }
  bool Empty() const { return last < first; }
};

// Adds `block`, which follows the run's last block (or starts an empty run).
void Extend(BlockRun& run, const msg::Block& block);

struct BlockFacts {
  bool serverInfo = false;  // a level starts here
  int32_t protocol = 0;     // of the first SERVERINFO, when serverInfo
  msg::Protocol after;      // the protocol in force after the block
  std::string map;          // "e1m1" from its first model name, when serverInfo
  bool signonDone = false;  // holds SIGNONNUM 3
  bool timed = false;       // holds a TIME
  // The playing time of its first TIME; without one, that of the latest TIME
  // before it (the block belongs to that moment), 0 before any.
  double time = 0;
  bool closingDisconnect = false;  // its last message is a DISCONNECT
  bool onlyDisconnect = false;     // it holds DISCONNECTs and nothing else
  bool damaged = false;            // a message runs past its end or is unknown
  std::vector<size_t> lastingAt;   // where its lasting messages start in `messages`
};

// Reads the block's messages in order, in the level's `protocol`, moving
// `clock` on at each SERVERINFO and TIME and `protocol` at each SERVERINFO
// and VERSION. A message that runs past the block or is unknown ends the
// reading (the rest of the block is not understood, only copied).
BlockFacts ReadBlock(const msg::Block& block, PlayClock& clock, msg::Protocol& protocol);

// Hands the block's lasting messages that ReadBlock found to `lasting`.
void NoteLasting(const msg::Block& block, const BlockFacts& facts, LastingState& lasting);

// The map of a level: its first model name from the first '/' on, up to the
// following '.' ("maps/e1m1.bsp" gives "e1m1"); the whole name without a '/'.
std::string MapName(const msg::ServerInfo& info);

// The block's message bytes without its DISCONNECT messages.
std::vector<uint8_t> WithoutDisconnect(msg::ByteSpan messages, msg::Protocol protocol);

}  // namespace kel::edit
