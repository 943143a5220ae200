// Moving long runs of a demo's bytes into another file through the kernel,
// so a copy of hundreds of MB needs no buffer of that size.
#pragma once

#include <cstdint>

namespace kel::edit {

// Copies the bytes [from, to) of `inFd` to `outFd`'s current position (which
// moves on past them). Uses copy_file_range and falls back to reads and writes
// where the kernel cannot (pipes, other file systems, old kernels). Returns 0, or the errno of the failure; a file that
// ends before `to` is a failure (EIO).
int CopyRange(int inFd, int64_t from, int64_t to, int outFd);

}  // namespace kel::edit
