// The header check, the block walk, and the loading and checking of a
// blockfile, on an arbitrary demo and an arbitrary blockfile.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

#include "check_support.h"
#include "command/print.h"
#include "demo/block_reader.h"
#include "demo/blockfile.h"
#include "demo/demo_file.h"
#include "parser/parser.h"
#include "switches/inspect.h"

namespace kel::fuzz {

// Where block 0 starts by the header rule: after the first line feed within
// the first 16 bytes, else -1.
inline int64_t ExpectedFirstBlock(const Bytes& demo) {
  for (size_t i = 0; i < demo.size() && i < static_cast<size_t>(demo::kMaxHeaderLine); ++i)
    if (demo[i] == '\n') return static_cast<int64_t>(i) + 1;
  return -1;
}

// The walk's offsets must describe complete blocks whose length fields match
// their gaps, and it must say "truncated" exactly when data is left over.
inline Verdict CheckWalk(const Bytes& demo, int64_t first, const demo::BlockWalk& walk, const std::string& text) {
  const std::vector<int32_t>& o = walk.offsets;
  const int64_t size = static_cast<int64_t>(demo.size());
  if (o.empty() || o[0] != first) return "walk does not start at the first block";
  const int64_t end = o.back();
  if (end > size) return "walk ends past the end of the file";
  for (size_t i = 0; i + 1 < o.size(); ++i) {
    const int64_t gap = int64_t{o[i + 1]} - o[i];
    if (gap < 16) return "walk holds a block shorter than 16 bytes";
    if (LoadLong(demo, static_cast<size_t>(o[i])) != gap - 16) return "walk offset disagrees with a length field";
  }
  if (walk.truncated != (end != size)) return "walk's truncated flag is wrong";
  if (walk.truncated) {
    // The block at `end` must really not fit.
    const bool fits = size - end >= 16 && LoadLong(demo, static_cast<size_t>(end)) >= 0 &&
                      int64_t{LoadLong(demo, static_cast<size_t>(end))} <= size - end - 16;
    if (fits) return "walk left out a complete block";
  }
  std::ostringstream expect;
  for (size_t i = 1; i <= o.size(); ++i) command::Print(expect, "Block %d\r", static_cast<int>(i));
  if (walk.truncated)
    command::Print(expect, "Demo ends inside block %d at offset %d; it is left out.\n", static_cast<int>(o.size() - 1),
                   static_cast<int>(end));
  if (text != expect.str()) return "walk printed other text than expected";
  return {};
}

// The table that -t writes for the demo must load back unchanged and pass
// the check that every other switch applies.
inline Verdict CheckRoundTrip(codec::MemoryStream& demo, int64_t first, const demo::BlockWalk& walk) {
  std::ostringstream console;
  codec::MemoryStream made;
  demo::WriteBlockfileOffsets(made, walk.offsets, console);
  codec::MemoryStream reread(made.Bytes());
  std::vector<int32_t> loaded;
  const int32_t count = demo::ReadBlockfile(reread, loaded);
  if (count != static_cast<int32_t>(walk.offsets.size()) || loaded != walk.offsets)
    return "a blockfile made by the walk does not load back";
  if (!demo::CheckBlockfile(demo, first, count, loaded)) return "a blockfile made by the walk is refused";
  return {};
}

// A foreign blockfile: loaded without trusting its count, and accepted
// exactly when it lists the first blocks of the demo and the end of the last.
inline Verdict CheckForeignTable(codec::MemoryStream& demo, int64_t first, const demo::BlockWalk& walk,
                                 const Bytes& blk, std::vector<int32_t>& blockOffsets, bool& accepted) {
  codec::MemoryStream in(blk);
  const int32_t count = demo::ReadBlockfile(in, blockOffsets);
  Bytes padded = blk;
  padded.resize(std::max<size_t>(blk.size(), 4), 0xFF);  // a short count reads as 0xFF bytes
  if (count != LoadLong(padded, 0)) return "ReadBlockfile returned another count than the file holds";
  const size_t held = blk.size() >= 4 ? (blk.size() - 4) / 4 : 0;
  const size_t want = count > 0 ? static_cast<size_t>(count) : 0;
  if (blockOffsets.size() != std::min(held, want))
    return "ReadBlockfile loaded another number of entries than it should";
  for (size_t i = 0; i < blockOffsets.size(); ++i)
    if (blockOffsets[i] != LoadLong(blk, 4 + 4 * i)) return "ReadBlockfile loaded a wrong entry";
  accepted = demo::CheckBlockfile(demo, first, count, blockOffsets);
  const bool prefix = count >= 1 && blockOffsets.size() == want && blockOffsets.size() <= walk.offsets.size() &&
                      std::equal(blockOffsets.begin(), blockOffsets.end(), walk.offsets.begin());
  if (accepted && !prefix) return "a blockfile that does not describe the demo was accepted";
  if (!accepted && prefix) return "a blockfile that lists the demo's first blocks was refused";
  return {};
}

// What one block reader found, whatever its source.
struct ReaderWalk {
  bool header = false;
  std::vector<int64_t> offsets;  // of the whole blocks, then the end of the last
  std::vector<Bytes> heads;
  demo::ReadStatus end = demo::ReadStatus::kEnd;
  int64_t tailOffset = 0, tailBytes = 0;
  bool tailHasLength = false;
  int32_t tailLength = 0;
  Bytes tail;
};

inline Verdict ReadAll(demo::BlockReader& reader, const Bytes& demo, ReaderWalk& w) {
  std::string header;
  w.header = reader.ReadHeader(&header);
  if (!w.header) return {};
  w.offsets.push_back(static_cast<int64_t>(header.size()));
  demo::BlockRecord b;
  while ((w.end = reader.Next(&b)) == demo::ReadStatus::kBlock) {
    if (b.offset != w.offsets.back()) return "the reader skipped bytes between blocks";
    if (b.held && !std::equal(b.messages.begin(), b.messages.end(), demo.begin() + b.offset + 16))
      return "the reader's message bytes are not the block's";
    w.offsets.push_back(b.End());
    w.heads.emplace_back(b.head.begin(), b.head.end());
  }
  if (w.end != demo::ReadStatus::kTruncated) return {};
  w.tailOffset = reader.TailOffset();
  w.tailBytes = reader.TailBytes();
  w.tailHasLength = reader.TailHasLength();
  w.tailLength = reader.TailLength();
  std::span<const uint8_t> piece;
  while (reader.NextTailPiece(&piece)) w.tail.insert(w.tail.end(), piece.begin(), piece.end());
  return {};
}

inline bool SameWalk(const ReaderWalk& a, const ReaderWalk& b) {
  return a.header == b.header && a.offsets == b.offsets && a.heads == b.heads && a.end == b.end &&
         a.tailOffset == b.tailOffset && a.tailBytes == b.tailBytes && a.tailHasLength == b.tailHasLength &&
         a.tailLength == b.tailLength && a.tail == b.tail;
}

// The block reader gives the same blocks, verdict and tail from memory (every
// block held), from a stream (none held) and from a file read in tiny pieces
// (a few held), and its blocks are the -t walk's.
inline Verdict CheckReader(const Bytes& demo, const demo::BlockWalk& walk) {
  ReaderWalk fromMemory, fromStream, fromFile;
  {
    demo::BlockReader reader(std::span<const uint8_t>(demo), demo::kHoldEveryBlock);
    if (Verdict v = ReadAll(reader, demo, fromMemory); !v.empty()) return v;
  }
  {
    codec::MemoryStream stream(demo);
    demo::BlockReader reader(stream, demo::kHoldNoBlock);
    if (Verdict v = ReadAll(reader, demo, fromStream); !v.empty()) return v;
  }
  if (!WriteWhole("reader.dem", demo)) return {};
  const int fd = open("reader.dem", O_RDONLY);
  if (fd < 0) return {};
  {
    demo::BlockReader reader(fd, 5, 8);
    const Verdict v = ReadAll(reader, demo, fromFile);
    close(fd);
    if (!v.empty()) return v;
  }
  if (!SameWalk(fromMemory, fromStream) || !SameWalk(fromMemory, fromFile))
    return "the block reader found other blocks from another source";
  if (!fromMemory.header) return {};
  const int64_t end = fromMemory.offsets.back();
  if (fromMemory.end == demo::ReadStatus::kTruncated &&
      (fromMemory.tailOffset != end || fromMemory.tailBytes != static_cast<int64_t>(demo.size()) - end ||
       fromMemory.tail != Bytes(demo.begin() + end, demo.end())))
    return "the reader's tail is not the bytes after the last whole block";
  if ((fromMemory.end == demo::ReadStatus::kEnd) != (end == static_cast<int64_t>(demo.size())))
    return "the reader's verdict disagrees with where its blocks end";
  if (!std::equal(walk.offsets.begin(), walk.offsets.end(), fromMemory.offsets.begin(), fromMemory.offsets.end()))
    return "the -t walk found other blocks than the reader";
  return {};
}

// Input: two bytes giving the blockfile's length, the blockfile, the demo.
inline Verdict CheckBlocks(const uint8_t* data, size_t size) {
  if (size < 2) return {};
  const size_t blkLen = std::min<size_t>(codec::LoadShort(data), size - 2);
  const Bytes blk = Slice(data + 2, blkLen);
  const Bytes original = Slice(data + 2 + blkLen, size - 2 - blkLen);
  codec::MemoryStream demo(original);

  const int64_t first = demo::FindFirstBlock(demo);
  if (first != ExpectedFirstBlock(original)) return "FindFirstBlock found another first block";
  if (demo.Tell() != 0) return "FindFirstBlock did not leave the demo at offset 0";
  if (first < 0) return {};

  std::ostringstream walkText;
  const demo::BlockWalk walk = demo::NumBlocks(demo, first, walkText);
  Verdict v = CheckWalk(original, first, walk, walkText.str());
  if (v.empty()) v = CheckReader(original, walk);
  if (v.empty()) v = CheckRoundTrip(demo, first, walk);
  std::vector<int32_t> blockOffsets;
  bool accepted = false;
  if (v.empty()) v = CheckForeignTable(demo, first, walk, blk, blockOffsets, accepted);
  if (v.empty() && accepted) {
    // A walk over an accepted table stays in its blocks and writes nothing.
    parser::RunState run;
    run.blockOffsets = blockOffsets;
    std::ostringstream out;
    switches::SearchDemo(demo, run, parser::kNoSearch, out);
  }
  if (v.empty() && demo.Bytes() != original) v = "reading the demo changed it";
  return v;
}

}  // namespace kel::fuzz
