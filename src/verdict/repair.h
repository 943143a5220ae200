// Mends a demo into one that plays to its end, block by block, in one pass
// with bounded memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "demo/block_reader.h"
#include "demo/copy.h"
#include "verdict/mend.h"

namespace kel::verdict {

struct Repaired {
  enum class Status {
    kDone,
    kReadError,      // reader.Error() says why
    kOtherProtocol,  // `protocol`, named in `block`, is not decoded: nothing can be mended
    kCopyError,      // the copy of a run failed with errno `error`
  };
  Status status = Status::kDone;
  int64_t changes = 0;
  int32_t protocol = 0;
  int32_t block = 0;
  int error = 0;
};

// Reads the rest of the demo from `reader` (its header line already read
// into `header`) and writes the mended demo to `out`: every block mended as
// BlockMender mends it, a cut last block dropped, a DISCONNECT that more of
// the demo follows taken out, and a DISCONNECT block appended when the demo
// does not end with one. Unless kDone, what `out` holds is no demo.
// With `copy` (from the reader's file to the one `out` writes to), the runs
// of blocks that play as they are are copied in bulk while the walk goes on
// (`out` flushed before each), and only the blocks that change are written
// to `out`; a failed copy ends the walk with kCopyError.
// With `copy` and `fd` (the descriptor `reader` reads, a regular file from
// its start), a long demo is walked by two threads: the second mends from a
// block near the middle, in the state its first blocks leave, and notes the
// blocks that play as they are; the first walks up to that block and, when
// it comes there in that state, copies those and mends the others again
// itself (read back from `fd`). The same bytes and changes as one thread.
Repaired RepairDemo(demo::BlockReader& reader, const std::string& header, std::ostream& out, const ChangeSink& changed,
                    const std::function<void(int64_t)>& progress = {}, demo::BackgroundCopy* copy = nullptr,
                    int fd = -1);

// Where RepairDemo's second thread starts: kRepairNearTheMiddle unless set
// (tests set an offset, or kRepairOneThread, to compare the outputs).
inline constexpr int64_t kRepairOneThread = -2;
inline constexpr int64_t kRepairNearTheMiddle = -1;
void SetRepairSplit(int64_t at);
// How many walks have taken a second thread's notes (for tests).
int64_t JoinedRepairs();

}  // namespace kel::verdict
