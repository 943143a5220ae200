// Runs the parser over small in-memory demos for the parser tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "codec/demo_stream.h"
#include "parser/parser.h"
#include "parser/walk.h"
#include "scratch_dir.h"
#include "switches/modes.h"
#include "tiny_demo.h"

namespace kel::test {

// Where block 0's messages start in a TinyDemo with the "-1\n" header.
inline constexpr int64_t kFirstMessage = 3 + 16;

struct Parsed {
  int result = 0;
  int64_t consumed = 0;  // bytes read by the call, type byte included
  std::string text;
  Bytes before;  // the demo as built
  Bytes after;   // the demo after the call
};

// One parser call at the first message of block 0. Blocks after the first
// (`next`) let a test see that nothing beyond block 0 is read or written.
inline Parsed ParseFirst(parser::RunState& run, const std::vector<Bytes>& messages, int searchedType, int entityNumber,
                         const std::vector<Bytes>& next = {}) {
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, messages);
  if (!next.empty()) demo.AddBlock({0, 0, 0}, next);
  Parsed p;
  p.before = demo.DemoBytes();
  codec::MemoryStream in(p.before);
  const std::vector<int32_t> blockOffsets = demo.Offsets();
  std::ostringstream out;
  const demo::BlockSpan block = parser::EnterBlock(in, blockOffsets, 0);
  p.result = switches::ParseMessage(in, run, block, searchedType, entityNumber, out);
  p.consumed = in.Tell() - block.begin;
  in.ClearLimit();
  p.text = out.str();
  p.after = in.Bytes();
  return p;
}

// One parser call on a message alone in its block, with a fresh state.
inline Parsed ParseOne(const Bytes& message, int searchedType = parser::kShowAll, int entityNumber = 0) {
  parser::RunState run;
  return ParseFirst(run, {message}, searchedType, entityNumber);
}

struct Walked {
  std::vector<int> results;        // one per call
  std::vector<int64_t> positions;  // the position after each call
  std::string text;
  Bytes after;
  bool inStep = true;  // the walk landed on the block's end
};

// Calls the parser until the walk reaches or passes the end of block 0.
inline Walked ParseBlock(parser::RunState& run, const std::vector<Bytes>& messages, int searchedType, int entityNumber,
                         const std::vector<Bytes>& next = {}) {
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, messages);
  if (!next.empty()) demo.AddBlock({0, 0, 0}, next);
  codec::MemoryStream in(demo.DemoBytes());
  const std::vector<int32_t> blockOffsets = demo.Offsets();
  std::ostringstream out;
  Walked w;
  const demo::BlockSpan block = parser::EnterBlock(in, blockOffsets, 0);
  while (in.Tell() < block.end) {
    w.results.push_back(switches::ParseMessage(in, run, block, searchedType, entityNumber, out));
    w.positions.push_back(in.Tell());
  }
  w.inStep = parser::LeaveBlock(in, block, out);
  w.text = out.str();
  w.after = in.Bytes();
  return w;
}

}  // namespace kel::test
