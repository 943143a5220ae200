// Walks the messages of one block for --info: feeds the level facts to the
// tracker and says whether the block holds a DISCONNECT and where its
// messages stop decoding.
#pragma once

#include <cstdint>
#include <optional>

#include "summary/block_reader.h"
#include "summary/level_tracker.h"
#include "summary/summary.h"

namespace kel::summary {

// The protocol whose messages are decoded.
inline constexpr int32_t kProtocol = 15;

struct BlockMessages {
  bool disconnect = false;
  std::optional<Problem> undecodable;
};

// `otherProtocol` is set (and then read) once a SERVERINFO names a protocol
// other than kProtocol: from there on messages are not decoded.
BlockMessages WalkBlock(const BlockRecord& block, LevelTracker* tracker, int32_t* otherProtocol);

}  // namespace kel::summary
