// The camera-position and angle walks.
#include "switches/camera_passes.h"

#include <algorithm>
#include <cstdint>

#include "codec/field_codec.h"
#include "demo/block_head.h"
#include "parser/parser.h"
#include "parser/walk.h"
#include "switches/modes.h"

namespace kel::switches {
namespace {

int32_t LastBlock(const parser::RunState& run, int32_t count) {
  return std::min(count, static_cast<int32_t>(run.blockOffsets.size())) - 1;
}

}  // namespace

void AutoCam(codec::DemoStream& in, parser::RunState& run, int32_t blockLimit, std::ostream& out) {
  const int32_t last = LastBlock(run, blockLimit);
  if (in.Eof()) return;
  parser::ParserMode mode = ModeOf(parser::kNoSearch, parser::kModePlaceCamera, parser::Keeps::kTracked);
  mode.hookEntity = run.camera;  // the camera's updates go to the placement
  parser::BlockWalker walker(in, run, mode, out, last);
  for (int32_t i = 0; i < last; ++i)
    if (walker.Walk(i).dataEnded) return;
}

void FollowEntityAngles(codec::DemoStream& in, parser::RunState& run, int messageType, int entity, int32_t blockLimit,
                        std::ostream& out) {
  const int32_t last = LastBlock(run, blockLimit);
  const int64_t size = in.Size();  // the pass writes only inside the file
  const parser::ParserMode mode = ModeOf(messageType, entity, parser::Keeps::kTracked);
  parser::BlockWalker walker(in, run, mode, out, last);
  for (int32_t i = 0; i < last; ++i) {
    const bool ended = walker.WalkToAnswer(i).dataEnded;
    // Every block gets the angles, even one whose walk went out of step.
    const int64_t angles = int64_t{run.blockOffsets[static_cast<size_t>(i)]} + demo::BlockAngleAt(0);
    if (12 <= size - angles) {  // 12 = three floats
      // As WriteFloat writes them, in one piece.
      uint8_t bytes[12];
      for (int k = 0; k < 3; ++k)
        codec::StoreLong(bytes + demo::BlockAngleAt(k) - demo::BlockAngleAt(0),
                         codec::BitsOfFloat(run.changeangle[static_cast<size_t>(k)]));
      in.Seek(angles);
      in.Write(bytes, sizeof bytes);
    }
    if (ended) return;
  }
}

}  // namespace kel::switches
