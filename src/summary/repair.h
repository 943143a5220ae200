// Mends a demo into one that plays to its end, block by block, in one pass
// with bounded memory.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "summary/block_reader.h"

namespace kel::summary {

// Called with each change as it is made ("block 4 at offset 120: length 0; dropped").
using ChangeSink = std::function<void(const std::string&)>;

// Reads the rest of the demo from `reader` (its header line already read
// into `header`) and writes the mended demo to `out`: a cut last block is
// dropped, so are blocks of length 0, the undecodable rest of a block is
// dropped, a block over 64,000 bytes is split at message boundaries into
// blocks with its view angles, and a DISCONNECT block is appended when the
// demo does not end with one. Returns the number of changes, or -1 on a read
// error (reader.Error()).
int64_t RepairDemo(BlockReader& reader, const std::string& header, std::ostream& out, const ChangeSink& changed,
                   const std::function<void(int64_t)>& progress = {});

}  // namespace kel::summary
