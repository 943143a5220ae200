// The camera-position and angle walks.
#include "ops/camera_passes.h"

#include <algorithm>

#include "codec/field_codec.h"
#include "parser/parser.h"
#include "parser/walk.h"

namespace kel {
namespace {

// The view angles follow the block's length field.
constexpr int64_t kViewAngles = 4;

int32_t LastBlock(const RunState& run, int32_t count) {
  return std::min(count, static_cast<int32_t>(run.blpos.size())) - 1;
}

}  // namespace

void AutoCam(DemoStream& in, RunState& run, int32_t maxbl, std::ostream& out) {
  const int32_t last = LastBlock(run, maxbl);
  for (int32_t i = 0; i < last && !in.Eof(); ++i) {
    const BlockSpan block = EnterBlock(in, run.blpos, i);
    while (in.Tell() < block.end && !in.Eof()) parser(in, run, block, kNoSearch, CAMPOSITION, out);
    LeaveBlock(in, block, out);
  }
}

void AngulosDeOtro(DemoStream& in, RunState& run, int msgtype, int entity, int32_t numbl, std::ostream& out) {
  const int32_t last = LastBlock(run, numbl);
  const int64_t size = in.Size();  // the pass writes only inside the file
  for (int32_t i = 0; i < last; ++i) {
    const BlockSpan block = EnterBlock(in, run.blpos, i);
    int ch = 0;
    while (ch == 0 && in.Tell() < block.end && !in.Eof()) ch = parser(in, run, block, msgtype, entity, out);
    LeaveBlock(in, block, out);
    const bool ended = in.Eof();
    // Every block gets the angles, even one whose walk went out of step.
    const int64_t angles = int64_t{run.blpos[static_cast<size_t>(i)]} + kViewAngles;
    if (12 <= size - angles) {  // 12 = three floats
      in.Seek(angles);
      for (const float a : run.changeangle) WriteFloat(in, a);
    }
    if (ended) return;
  }
}

}  // namespace kel
