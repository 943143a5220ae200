// The numeric modes named, each with its operation's edits.
#include "switches/modes.h"

#include "message/message_codes.h"
#include "switches/clean.h"
#include "switches/compress.h"
#include "switches/place_camera.h"
#include "switches/setview.h"
#include "switches/view_angles.h"

namespace kel::switches {
namespace {

// The special entity numbers are tested first, so they win even when searchedType is
// kModeCompress.
parser::Operation OperationOf(int searchedType, int entityNumber) {
  switch (entityNumber) {
    case parser::kModeBlankDamage:
      return parser::Operation::kBlankDamage;
    case parser::kModeCleanClientData:
      return parser::Operation::kCleanClientData;
    case parser::kModeCleanAll:
      return parser::Operation::kCleanAll;
    case parser::kModeAnglesOnly:
      return parser::Operation::kAnglesOnly;
    case parser::kModePlaceCamera:
      return parser::Operation::kPlaceCamera;
    default:
      break;
  }
  if (searchedType == parser::kModeCompress) return parser::Operation::kCompress;
  // Any nonzero number up to kEntityLimit picks set-view, negatives included. Zero, or a number
  // above the limit, falls back to plain reading.
  if (entityNumber != 0 && entityNumber <= msg::kEntityLimit) return parser::Operation::kSetView;
  return parser::Operation::kRead;
}

// Each operation maps to one static edits object. kRead, and any value this switch does not list,
// get ReadingEdits.
const parser::MessageEdits* EditsOf(parser::Operation op) {
  switch (op) {
    case parser::Operation::kBlankDamage:
    case parser::Operation::kCleanClientData:
    case parser::Operation::kCleanAll:
    case parser::Operation::kAnglesOnly:
      return &CleaningEdits(op);
    case parser::Operation::kPlaceCamera:
      return &CameraEdits();
    case parser::Operation::kSetView:
      return &ViewEntityEdits();
    case parser::Operation::kCompress:
      return &CompressionEdits();
    case parser::Operation::kRead:
      break;
  }
  return &ReadingEdits();
}

// The mode without its walk plan, for one parser call.
parser::ParserMode CallMode(int searchedType, int entityNumber) {
  // Only the fields one parser call reads are set here; keeps and the walk plan keep their
  // defaults, which is why the single-call ParseMessage below uses this and not ModeOf.
  parser::ParserMode mode;
  mode.op = OperationOf(searchedType, entityNumber);
  mode.show = searchedType == parser::kShowAll;
  mode.searchedType = searchedType;
  mode.entity = entityNumber;
  mode.edits = EditsOf(mode.op);
  return mode;
}

}  // namespace

parser::ParserMode ModeOf(int searchedType, int entityNumber, parser::Keeps keeps) {
  parser::ParserMode mode = CallMode(searchedType, entityNumber);
  mode.keeps = keeps;
  // PlanSteps runs last, once op, edits and keeps are all set on the mode.
  parser::PlanSteps(mode);
  return mode;
}

bool ParseMessage(codec::DemoStream& stream, parser::RunState& run, const demo::BlockSpan& block, int searchedType,
                  int entityNumber, std::ostream& out) {
  return ParseMessage(stream, run, block, CallMode(searchedType, entityNumber), out);
}

}  // namespace kel::switches
