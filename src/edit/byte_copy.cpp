/*
 * Forwards the editing commands' range copies to the shared file copier.
 */
#include "edit/byte_copy.h"

#include "demo/copy.h"

namespace kel::edit {

int CopyRange(int inFd, int64_t from, int64_t to, int outFd) { return CopyFileBytes(inFd, from, to, outFd); }

}  // namespace kel::edit
