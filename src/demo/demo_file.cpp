// Header line and block walk.
#include "demo/demo_file.h"

#include <limits>

#include "codec/field_codec.h"
#include "codec/print.h"

namespace kel {

int64_t FindFirstBlock(DemoStream& arc) {
  arc.Seek(0);
  int64_t found = -1;
  for (int i = 0; i < kMaxHeaderLine; ++i) {
    const int c = arc.Get();
    if (c < 0) break;
    if (c == '\n') {
      found = i + 1;
      break;
    }
  }
  arc.Seek(0);
  return found;
}

int32_t NextBlock(DemoStream& arc) { return ReadLong(arc); }

BlockWalk NumBlocks(DemoStream& arc, int64_t first, std::ostream& out) {
  BlockWalk walk;
  const int64_t size = arc.Size();
  int64_t nextbl = first;
  for (;;) {
    walk.offsets.push_back(static_cast<int32_t>(nextbl));
    Print(out, "Block %d\r", static_cast<int>(walk.offsets.size()));
    if (nextbl == size) break;
    arc.Seek(nextbl);
    const int32_t length = NextBlock(arc);
    const int64_t end = nextbl + kBlockHeader + int64_t{length};
    if (length < 0 || size - nextbl < kBlockHeader || end > size ||
        end > std::numeric_limits<int32_t>::max()) {
      Print(out, "Demo ends inside block %d at offset %d; it is left out.\n",
            static_cast<int>(walk.offsets.size() - 1), static_cast<int>(nextbl));
      walk.truncated = true;
      break;
    }
    nextbl = end;
  }
  arc.Seek(0);
  return walk;
}

}  // namespace kel
