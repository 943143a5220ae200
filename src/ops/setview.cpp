// The view change walk.
#include "ops/setview.h"

#include <algorithm>

#include "message/message_codes.h"
#include "parser/parser.h"
#include "parser/walk.h"

namespace kel {

void SetViewTo(DemoStream& in, RunState& run, int entity, int32_t numbl, int changeflag, std::ostream& out) {
  const int32_t last = std::min(numbl, static_cast<int32_t>(run.blpos.size())) - 1;
  if (in.Eof()) return;
  for (int32_t i = 0; i < last; ++i) {
    const BlockRun r = WalkBlockToAnswer(in, run, i, SETVIEW, entity, out);
    if (r.dataEnded || (r.answer != 0 && changeflag == QUICKCHANGE)) return;
  }
}

}  // namespace kel
