// The camera demo writer.
#include "ops/camera_demo.h"

#include "demo/copy.h"
#include "message/augment.h"
#include "message/message_codes.h"
#include "message/synthetic.h"

namespace kel {

// Block 0 is copied unchanged, block 1 gets a camera spawn appended, and blocks 2 to 4 are copied
// as a range before the camera updates begin.
void WriteCameraDemo(DemoStream& in, DemoStream& out, const std::vector<int32_t>& blp) {
  WriteHeader(out);
  CopyBlock(in, out, blp, 0);
  AppendToBlock(in, out, blp, 1, SPAWNCAMERA);
  CopyBlockRange(in, out, blp, 2, 4);
  const int32_t count = static_cast<int32_t>(blp.size());
  // With 8 entries in blp, blocks 5 and 6 get an update appended; the last entry is never passed
  // to AppendToBlock here.
  for (int32_t i = 5; i <= count - 2; ++i) AppendToBlock(in, out, blp, i, UPDATECAMERA);
}

}  // namespace kel
