// Moving long runs of a demo's bytes into another file through the kernel,
// so a copy of hundreds of MB needs no buffer of that size.
#pragma once

#include <cstdint>

namespace kel::edit {

// The editing commands' copy of a run of blocks: CopyFileBytes (demo/copy.h),
// which --repair shares.
int CopyRange(int inFd, int64_t from, int64_t to, int outFd);

}  // namespace kel::edit
