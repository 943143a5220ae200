// Making, loading and checking blockfiles.
#include "demo/blockfile.h"

#include <algorithm>

#include "codec/field_codec.h"
#include "command/print.h"
#include "demo/block_reader.h"

namespace kel::demo {

BlockWalk BuildBlockfile(codec::DemoStream& in, codec::DemoStream& out, int64_t first, std::ostream& console) {
  BlockWalk walk;
  const BlockCount found = WriteBlockfile(in, out, first, console, &walk.offsets);
  walk.truncated = found.truncated;
  walk.pastOffsets = found.pastOffsets;
  return walk;
}

BlockCount WriteBlockfile(codec::DemoStream& in, codec::DemoStream& out, int64_t first, std::ostream& console,
                          std::vector<int32_t>* keep) {
  const int64_t start = out.Tell();
  codec::WriteLong(out, 0);  // the count, known at the end
  std::vector<uint8_t> bytes(kOffsetPiece * 4);
  const BlockCount found = WalkBlocks(in, first, console, [&](std::span<const int32_t> piece) {
    uint8_t* p = bytes.data();
    for (const int32_t offset : piece) {
      codec::StoreLong(p, static_cast<uint32_t>(offset));
      p += 4;
    }
    out.Write(bytes.data(), piece.size() * 4);
    if (keep != nullptr) keep->insert(keep->end(), piece.begin(), piece.end());
  });
  const int64_t end = out.Tell();
  out.Seek(start);
  codec::WriteLong(out, static_cast<int32_t>(found.entries));
  out.Seek(end);
  command::Print(console, "\nPreparing blockfile...\n");
  command::Print(console, "Done.\n");
  return found;
}

void WriteBlockfileOffsets(codec::DemoStream& out, const std::vector<int32_t>& offsets, std::ostream& console) {
  codec::WriteLong(out, static_cast<int32_t>(offsets.size()));
  command::Print(console, "\nPreparing blockfile...\n");
  for (const int32_t offset : offsets) codec::WriteLong(out, offset);
  command::Print(console, "Done.\n");
}

int32_t ReadBlockfile(codec::DemoStream& stream, std::vector<int32_t>& blockOffsets) {
  blockOffsets.clear();
  const int32_t count = codec::ReadLong(stream);
  if (count <= 0) return count;
  // Never trust the count for the allocation: take what the file holds.
  const int64_t available = (stream.Size() - stream.Tell()) / 4;
  const int64_t n = count < available ? count : available;
  if (n <= 0) return count;
  // In one read; bytes a failed read leaves out read as 0xFF, as ReadLong's do.
  std::vector<uint8_t> bytes(static_cast<size_t>(n) * 4, 0xFF);
  stream.Read(bytes.data(), bytes.size());
  blockOffsets.resize(static_cast<size_t>(n));
  for (size_t i = 0; i < blockOffsets.size(); ++i)
    blockOffsets[i] = static_cast<int32_t>(codec::LoadLong(&bytes[4 * i]));
  return count;
}

bool CheckBlockfile(codec::DemoStream& demo, int64_t first, int32_t count, const std::vector<int32_t>& blockOffsets) {
  if (count < 1 || blockOffsets.size() != static_cast<size_t>(count)) return false;
  if (blockOffsets[0] != first) return false;
  if (blockOffsets.back() > demo.Size()) return false;
  // Each entry after the first must be where the reader finds the end of
  // the block that starts at the one before it.
  BlockReader reader(demo, kHoldNoBlock);
  reader.StartBlocksAt(first);
  size_t i = 1;
  ReadStatus status;
  const size_t want = blockOffsets.size() - 1;
  return reader.NextEnds(want, &status, [&](int64_t end) { return end == blockOffsets[i++]; }) == want;
}

}  // namespace kel::demo
