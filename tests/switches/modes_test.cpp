#include "switches/modes.h"

#include <gtest/gtest.h>

#include "message/message_codes.h"
#include "switches/clean.h"
#include "switches/compress.h"
#include "switches/place_camera.h"
#include "switches/setview.h"
#include "switches/view_angles.h"

namespace kel {
namespace {

enum class EditsKind { kReading, kCleaning, kCamera, kViewEntity, kCompression };

struct ModeCase {
  int searchedType;
  int entityNumber;
  Operation op;
  bool show;
  EditsKind edits;
};

// The walkers' numeric modes, and the odd ones a caller may pass.
constexpr ModeCase kModes[] = {
    {kShowAll, 0, Operation::kRead, true, EditsKind::kReading},
    {0, 0, Operation::kRead, false, EditsKind::kReading},
    {DAMAGE, kModeBlankDamage, Operation::kBlankDamage, false, EditsKind::kCleaning},
    {CLIENTDATA, kModeCleanClientData, Operation::kCleanClientData, false, EditsKind::kCleaning},
    {DAMAGE, kModeCleanAll, Operation::kCleanAll, false, EditsKind::kCleaning},
    {DAMAGE, kModeAnglesOnly, Operation::kAnglesOnly, false, EditsKind::kCleaning},
    {kNoSearch, kModePlaceCamera, Operation::kPlaceCamera, false, EditsKind::kCamera},
    {kModeCompress, 1, Operation::kCompress, false, EditsKind::kCompression},
    {kModeCompress, -1, Operation::kCompress, false, EditsKind::kCompression},
    {kModeCompress, kModeBlankDamage, Operation::kBlankDamage, false, EditsKind::kCleaning},  // the removal wins
    {SETVIEW, 5, Operation::kSetView, false, EditsKind::kViewEntity},
    {UPDATEENTITY, kCameraEntity, Operation::kSetView, false, EditsKind::kViewEntity},
    {kAnglePassSearch, 449, Operation::kSetView, false, EditsKind::kViewEntity},
    {kAnglePassSearch, 450, Operation::kRead, false, EditsKind::kReading},  // no view entity
    {kShowAll, -3, Operation::kSetView, true, EditsKind::kViewEntity},      // written as it is
    {kShowAll, kModeBlankDamage, Operation::kBlankDamage, true, EditsKind::kCleaning},
};

const MessageEdits* ExpectedEdits(EditsKind kind, Operation op) {
  switch (kind) {
    case EditsKind::kCleaning:
      return &CleaningEdits(op);
    case EditsKind::kCamera:
      return &CameraEdits();
    case EditsKind::kViewEntity:
      return &ViewEntityEdits();
    case EditsKind::kCompression:
      return &CompressionEdits();
    case EditsKind::kReading:
      break;
  }
  return &ReadingEdits();
}

TEST(ModesTest, ModeOfNamesEachNumericModeWithItsEdits) {
  for (const ModeCase& c : kModes) {
    SCOPED_TRACE(::testing::Message() << c.searchedType << " " << c.entityNumber);
    const ParserMode mode = ModeOf(c.searchedType, c.entityNumber);
    EXPECT_EQ(mode.op, c.op);
    EXPECT_EQ(mode.show, c.show);
    EXPECT_EQ(mode.searchedType, c.searchedType);
    EXPECT_EQ(mode.entity, c.entityNumber);
    EXPECT_EQ(mode.edits, ExpectedEdits(c.edits, c.op));
  }
}

TEST(ModesTest, EachCleaningHasItsOwnEdits) {
  const Operation cleanings[] = {Operation::kBlankDamage, Operation::kCleanClientData, Operation::kCleanAll,
                                 Operation::kAnglesOnly};
  for (const Operation a : cleanings) {
    for (const Operation b : cleanings) {
      if (a != b) {
        EXPECT_NE(&CleaningEdits(a), &CleaningEdits(b));
      }
    }
  }
}

}  // namespace
}  // namespace kel
