// What a client of each protocol refuses to play: the limits it checks a
// level's messages against, each defined once for every protocol.
#pragma once

#include <cstdint>

#include "message/protocol.h"

namespace kel::msg {

// Entity numbers from this on stop a client. Protocol 15 could name up to
// 32767 and its first client held 600 entities, but the clients in use cap
// every protocol at a setting whose default is 8192, and a recording made
// for 666 or 999 may use them all.
constexpr int32_t EntityLimit(const Protocol&) { return 8192; }

// Names a level's precache lists may hold (index 0 is "none", so the names
// are 1 to the limit): protocol 15 sends model and sound numbers in a byte;
// 666 and 999 send two, and the clients in use hold 2047 names of each.
constexpr int32_t ModelNamesLimit(const Protocol& p) { return p.Extended() ? 2047 : 255; }
constexpr int32_t SoundNamesLimit(const Protocol& p) { return p.Extended() ? 2047 : 255; }

// Static entities a client holds for one level.
constexpr int32_t StaticEntitiesLimit(const Protocol& p) { return p.Extended() ? 4096 : 128; }

// Light styles and statistics: the same under every protocol.
constexpr int32_t LightStylesLimit(const Protocol&) { return 64; }
constexpr int32_t StatsLimit(const Protocol&) { return 32; }

}  // namespace kel::msg
