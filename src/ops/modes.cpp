// The numeric modes named, each with its operation's edits.
#include "ops/modes.h"

#include "message/message_codes.h"
#include "ops/clean.h"
#include "ops/compress.h"
#include "ops/place_camera.h"
#include "ops/setview.h"
#include "ops/view_angles.h"

namespace kel {
namespace {

// The removal and camera entity numbers take precedence over the search value; only then does
// COMPRESSION pick compression, and any other nonzero entity number not above kEntityLimit picks
// the view change.
Operation OperationOf(int searchbyte, int entnum) {
  switch (entnum) {
    case REMDAMAGE:
      return Operation::kBlankDamage;
    case REMCLIENTDATA:
      return Operation::kCleanClientData;
    case RCLANDAMAGE:
      return Operation::kCleanAll;
    case REMANGLESONLY:
      return Operation::kAnglesOnly;
    case CAMPOSITION:
      return Operation::kPlaceCamera;
    default:
      break;
  }
  if (searchbyte == COMPRESSION) return Operation::kCompress;
  if (entnum != 0 && entnum <= kEntityLimit) return Operation::kSetView;
  return Operation::kRead;
}

// The four cleaning operations share one lookup that is keyed by the operation; kRead leaves the
// switch and gets the reading edits.
const MessageEdits* EditsOf(Operation op) {
  switch (op) {
    case Operation::kBlankDamage:
    case Operation::kCleanClientData:
    case Operation::kCleanAll:
    case Operation::kAnglesOnly:
      return &CleaningEdits(op);
    case Operation::kPlaceCamera:
      return &CameraEdits();
    case Operation::kSetView:
      return &ViewEntityEdits();
    case Operation::kCompress:
      return &CompressionEdits();
    case Operation::kRead:
      break;
  }
  return &ReadingEdits();
}

// The mode without its walk plan, for one parser call.
ParserMode CallMode(int searchbyte, int entnum) {
  ParserMode mode;
  mode.op = OperationOf(searchbyte, entnum);
  // Show mode belongs to NOSEARCH alone, whatever the entity number.
  mode.show = searchbyte == NOSEARCH;
  mode.searchbyte = searchbyte;
  mode.entity = entnum;
  mode.edits = EditsOf(mode.op);
  return mode;
}

}  // namespace

ParserMode ModeOf(int searchbyte, int entnum, Keeps keeps) {
  ParserMode mode = CallMode(searchbyte, entnum);
  mode.keeps = keeps;
  // PlanSteps runs only after every other field is set, so it sees the whole mode.
  PlanSteps(mode);
  return mode;
}

bool parser(DemoStream& stream, RunState& run, const BlockSpan& block, int searchbyte, int entnum, std::ostream& out) {
  // Each call builds a fresh mode with no keeps and no walk plan, and looks up the operation and
  // its edits again.
  return parser(stream, run, block, CallMode(searchbyte, entnum), out);
}

}  // namespace kel
