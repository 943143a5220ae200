// Where a second thread may start reading a demo: a block near a given
// offset, found by its lengths and messages alone.
#pragma once

#include <atomic>
#include <cstdint>

#include "message/protocol.h"

namespace kel::verdict {

// What FindBlockStart returns when it finds no block.
inline constexpr int64_t kNoBlockStart = -2;
// Files this long or longer are worth reading with two threads.
inline constexpr int64_t kSplitFileBytes = int64_t{16} << 20;

// The first offset at or after `from` in the file `fd` (of `fileSize`
// bytes) where a run of blocks (or all up to the end of the file) read whole
// and decode in `protocol`; kNoBlockStart when none is near, or before
// `cancel`. Only a guess: a reader from the start checks that its own walk
// comes to the same offset.
int64_t FindBlockStart(int fd, int64_t from, int64_t fileSize, const msg::Protocol& protocol,
                       const std::atomic<bool>& cancel);

}  // namespace kel::verdict
