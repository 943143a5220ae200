// The parser's modes as the single-letter switches give them: a search value
// and an entity number, named once here with the edits of their operation.
#pragma once

#include <ostream>

#include "codec/demo_stream.h"
#include "demo/demo_file.h"
#include "parser/parser.h"
#include "parser/run_state.h"
#include "parser/walk.h"

namespace kel::switches {

// `searchedType` selects show mode (kShowAll), compression (kModeCompress) or the
// message whose position a removal reports; `entityNumber` selects a removal
// (kModeBlankDamage, kModeCleanClientData, kModeCleanAll, kModeAnglesOnly), camera placement
// (kModePlaceCamera), or names an entity: set-view messages are then made to name
// it, and its updates are answered for.
// `keeps` says what of the demo state the passes after this one read.
parser::ParserMode ModeOf(int searchedType, int entityNumber, parser::Keeps keeps = parser::Keeps::kAll);

// One parser call in the mode ModeOf names.
bool ParseMessage(codec::DemoStream& stream, parser::RunState& run, const demo::BlockSpan& block, int searchedType,
                  int entityNumber, std::ostream& out);

// The block walks of parser/walk.h in the mode ModeOf names.
inline parser::BlockRun WalkBlock(codec::DemoStream& in, parser::RunState& run, int32_t i, int searchedType,
                                  int entityNumber, std::ostream& out) {
  return WalkBlock(in, run, i, ModeOf(searchedType, entityNumber), out);
}
inline parser::BlockRun WalkBlockToAnswer(codec::DemoStream& in, parser::RunState& run, int32_t i, int searchedType,
                                          int entityNumber, std::ostream& out) {
  return WalkBlockToAnswer(in, run, i, ModeOf(searchedType, entityNumber), out);
}

}  // namespace kel::switches
