// The numeric modes named, each with its operation's edits.
#include "switches/modes.h"

#include "message/message_codes.h"
#include "switches/clean.h"
#include "switches/compress.h"
#include "switches/place_camera.h"
#include "switches/setview.h"
#include "switches/view_angles.h"

namespace kel {
namespace {

Operation OperationOf(int searchedType, int entityNumber) {
  switch (entityNumber) {
    case kModeBlankDamage:
      return Operation::kBlankDamage;
    case kModeCleanClientData:
      return Operation::kCleanClientData;
    case kModeCleanAll:
      return Operation::kCleanAll;
    case kModeAnglesOnly:
      return Operation::kAnglesOnly;
    case kModePlaceCamera:
      return Operation::kPlaceCamera;
    default:
      break;
  }
  if (searchedType == kModeCompress) return Operation::kCompress;
  if (entityNumber != 0 && entityNumber <= kEntityLimit) return Operation::kSetView;
  return Operation::kRead;
}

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
ParserMode CallMode(int searchedType, int entityNumber) {
  ParserMode mode;
  mode.op = OperationOf(searchedType, entityNumber);
  mode.show = searchedType == kShowAll;
  mode.searchedType = searchedType;
  mode.entity = entityNumber;
  mode.edits = EditsOf(mode.op);
  return mode;
}

}  // namespace

ParserMode ModeOf(int searchedType, int entityNumber, Keeps keeps) {
  ParserMode mode = CallMode(searchedType, entityNumber);
  mode.keeps = keeps;
  PlanSteps(mode);
  return mode;
}

bool ParseMessage(DemoStream& stream, RunState& run, const BlockSpan& block, int searchedType, int entityNumber,
                  std::ostream& out) {
  return ParseMessage(stream, run, block, CallMode(searchedType, entityNumber), out);
}

}  // namespace kel
