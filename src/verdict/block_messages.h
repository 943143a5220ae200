// Walks the messages of one block: feeds the level facts to a tracker, and
// says where each whole message ends, whether a DISCONNECT is among them and
// where the messages stop decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "demo/block_reader.h"
#include "message/protocol.h"
#include "verdict/client_check.h"
#include "verdict/demo_summary.h"
#include "verdict/level_tracker.h"

namespace kel::verdict {

// A whole message a client refuses, by its place in the block.
struct RefusedMessage {
  uint32_t begin = 0, end = 0;
  Refusal refusal;
};

struct BlockMessages {
  bool disconnect = false;               // a DISCONNECT among the whole messages
  int32_t disconnects = 0;               // how many
  bool endsWithDisconnect = false;       // the last whole message is one
  int64_t decodedEnd = 0;                // message bytes that decode (whole messages)
  std::optional<Problem> undecodable;    // the block and why decoding stopped
  std::optional<uint32_t> disconnectAt;  // where the first DISCONNECT starts
  std::vector<RefusedMessage> refused;   // in order
};

// Walks `block`'s messages. `tracker` (may be null) gets the level facts;
// `ends` (may be null) gets the end of each whole message, counted from the
// block's first message byte. Messages are decoded in `protocol`, which
// follows the server info and version messages; each message is checked
// as a client checks it (CheckMessage) against `level`, which the walk
// moves on. `otherProtocol` is set (and
// then read) once one names a protocol kel does not decode: from there on
// messages are not decoded and the rest of each block counts as one message.
BlockMessages WalkBlock(const demo::BlockRecord& block, LevelTracker* tracker, msg::Protocol& protocol,
                        LevelState& level, std::optional<int32_t>* otherProtocol, std::vector<uint32_t>* ends);

}  // namespace kel::verdict
