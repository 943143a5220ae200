// Inside the parser: what one call knows, and the handlers it dispatches to.
#pragma once

#include <cstdint>
#include <ostream>

#include "codec/demo_stream.h"
#include "demo/demo_file.h"
#include "parser/parser.h"
#include "parser/run_state.h"

namespace kel::handlers {

// One parser call: the stream, the state, the block and the mode.
struct Call {
  DemoStream& arc;
  RunState& run;
  const BlockSpan& block;
  std::ostream& out;
  const ParserMode& mode;
  Operation op = mode.op;
  bool showflag = mode.show;
  int entnum = mode.entity;
  bool compressflag = op == Operation::kCompress;
};

// The removal operations, which report the searched message's position.
constexpr bool Removes(Operation op) {
  return op == Operation::kBlankDamage || op == Operation::kCleanClientData || op == Operation::kCleanAll ||
         op == Operation::kAnglesOnly;
}
// The operations that blank damage messages.
constexpr bool BlanksDamage(Operation op) {
  return op == Operation::kBlankDamage || op == Operation::kCleanAll || op == Operation::kAnglesOnly;
}
// The operations that neutralise client data.
constexpr bool CleansClientData(Operation op) {
  return op == Operation::kCleanClientData || op == Operation::kCleanAll || op == Operation::kAnglesOnly;
}

// True when `length` bytes from `start` lie inside the block, so that an
// in-place edit of them cannot touch the next block.
inline bool FitsInBlock(const BlockSpan& block, int64_t start, int64_t length) {
  return start >= block.begin && length <= block.end - start;
}

// One dispatcher per group of message types; each reads the message after
// its type byte and returns the parser's result.
int ServerMessage(Call& c, int msgtype);  // BAD to UPDATEFRAGS
int ClientData(Call& c);                  // CLIENTDATA
int SpawnMessage(Call& c, int msgtype);   // STOPSOUND to SPAWNBASELINE
int EventMessage(Call& c, int msgtype);   // TEMP_ENTITY to SELLSCREEN
int EntityUpdate(Call& c, int typebyte);  // 0x80 to 0xFF

}  // namespace kel::handlers
