// The parser's modes as the single-letter switches give them: a search value
// and an entity number, named once here with the edits of their operation.
#pragma once

#include <ostream>

#include "codec/demo_stream.h"
#include "demo/demo_file.h"
#include "parser/parser.h"
#include "parser/run_state.h"
#include "parser/walk.h"

namespace kel {

// `searchbyte` selects show mode (NOSEARCH), compression (COMPRESSION) or the
// message whose position a removal reports; `entnum` selects a removal
// (REMDAMAGE, REMCLIENTDATA, RCLANDAMAGE, REMANGLESONLY), camera placement
// (CAMPOSITION), or names an entity: set-view messages are then made to name
// it, and its updates are answered for.
// `keeps` says what of the demo state the passes after this one read.
ParserMode ModeOf(int searchbyte, int entnum, Keeps keeps = Keeps::kAll);

// One parser call in the mode ModeOf names.
bool parser(DemoStream& stream, RunState& run, const BlockSpan& block, int searchbyte, int entnum, std::ostream& out);

// The block walks of parser/walk.h in the mode ModeOf names.
inline BlockRun WalkBlock(DemoStream& in, RunState& run, int32_t i, int searchbyte, int entnum, std::ostream& out) {
  return WalkBlock(in, run, i, ModeOf(searchbyte, entnum), out);
}
inline BlockRun WalkBlockToAnswer(DemoStream& in, RunState& run, int32_t i, int searchbyte, int entnum,
                                  std::ostream& out) {
  return WalkBlockToAnswer(in, run, i, ModeOf(searchbyte, entnum), out);
}

}  // namespace kel
