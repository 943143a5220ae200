// The blockfile: a count, then the offset of every block and of the end.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "codec/demo_stream.h"
#include "demo/demo_file.h"

namespace kel::demo {

// Walks the demo `in` from its first block and writes its blockfile to `out`.
// Leaves `in` at offset 0. Returns the walk's result.
BlockWalk BuildBlockfile(codec::DemoStream& in, codec::DemoStream& out, int64_t first, std::ostream& console);

// BuildBlockfile writing each entry as the walk finds it (the count last, at
// `out`'s first position): the table is kept only when `keep` is given.
// Leaves `in` at offset 0.
BlockCount WriteBlockfile(codec::DemoStream& in, codec::DemoStream& out, int64_t first, std::ostream& console,
                          std::vector<int32_t>* keep = nullptr);

// Writes a blockfile from offsets already found by a walk.
void WriteBlockfileOffsets(codec::DemoStream& out, const std::vector<int32_t>& offsets, std::ostream& console);

// Loads the count and the entries that the file holds (at most the count).
// Returns the count as the file gives it.
int32_t ReadBlockfile(codec::DemoStream& stream, std::vector<int32_t>& blockOffsets);

// True when the loaded table describes `demo` exactly: a count of at least 1,
// every entry present, strictly ascending from `first`, the end within the
// file, and each block's length field equal to its gap less 16.
bool CheckBlockfile(codec::DemoStream& demo, int64_t first, int32_t count, const std::vector<int32_t>& blockOffsets);

}  // namespace kel::demo
