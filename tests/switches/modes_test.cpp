/*
 * Checks ModeOf, which turns a searched message type and an entity number into a parser mode,
 * against a table of expected results. Each row of kModes gives the two inputs and the operation,
 * show flag and edits table that ModeOf must return. The edits are compared by address, so ModeOf
 * must hand back the very table each getter returns, not an equal copy. A second test checks that
 * the four cleaning operations get four distinct edits tables.
 */
#include "switches/modes.h"

#include <gtest/gtest.h>

#include "message/message_codes.h"
#include "switches/clean.h"
#include "switches/compress.h"
#include "switches/place_camera.h"
#include "switches/setview.h"
#include "switches/view_angles.h"

namespace kel::switches {
namespace {

// Names which edits getter a row expects; ExpectedEdits turns it into that table's address.
enum class EditsKind { kReading, kCleaning, kCamera, kViewEntity, kCompression };

// The two inputs passed to ModeOf, followed by the operation, show flag and edits kind the
// resulting mode must carry.
struct ModeCase {
  int searchedType;
  int entityNumber;
  parser::Operation op;
  bool show;
  EditsKind edits;
};

// The walkers' numeric modes, and the odd ones a caller may pass.
constexpr ModeCase kModes[] = {
    {parser::kShowAll, 0, parser::Operation::kRead, true, EditsKind::kReading},
    {0, 0, parser::Operation::kRead, false, EditsKind::kReading},
    {msg::DAMAGE, parser::kModeBlankDamage, parser::Operation::kBlankDamage, false, EditsKind::kCleaning},
    {msg::CLIENTDATA, parser::kModeCleanClientData, parser::Operation::kCleanClientData, false, EditsKind::kCleaning},
    {msg::DAMAGE, parser::kModeCleanAll, parser::Operation::kCleanAll, false, EditsKind::kCleaning},
    {msg::DAMAGE, parser::kModeAnglesOnly, parser::Operation::kAnglesOnly, false, EditsKind::kCleaning},
    {parser::kNoSearch, parser::kModePlaceCamera, parser::Operation::kPlaceCamera, false, EditsKind::kCamera},
    {parser::kModeCompress, 1, parser::Operation::kCompress, false, EditsKind::kCompression},
    {parser::kModeCompress, -1, parser::Operation::kCompress, false, EditsKind::kCompression},
    {parser::kModeCompress, parser::kModeBlankDamage, parser::Operation::kBlankDamage, false,
     EditsKind::kCleaning},  // the removal wins
    {msg::SETVIEW, 5, parser::Operation::kSetView, false, EditsKind::kViewEntity},
    {msg::UPDATEENTITY, msg::kCameraEntity, parser::Operation::kSetView, false, EditsKind::kViewEntity},
    {parser::kAnglePassSearch, 449, parser::Operation::kSetView, false, EditsKind::kViewEntity},
    {parser::kAnglePassSearch, 450, parser::Operation::kRead, false, EditsKind::kReading},  // no view entity
    {parser::kShowAll, -3, parser::Operation::kSetView, true, EditsKind::kViewEntity},      // written as it is
    {parser::kShowAll, parser::kModeBlankDamage, parser::Operation::kBlankDamage, true, EditsKind::kCleaning},
};

// Returns the address that the matching getter gives, so the test compares identity rather than
// contents. kReading breaks out to the shared return, which also catches any value outside the
// enum.
const parser::MessageEdits* ExpectedEdits(EditsKind kind, parser::Operation op) {
  switch (kind) {
    case EditsKind::kCleaning:
      // The cleaning table depends on the operation, so a row's op picks among the four tables
      // that the second test requires to be distinct.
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
    // Prints both inputs so a failing row can be told apart from the other rows of the table.
    SCOPED_TRACE(::testing::Message() << c.searchedType << " " << c.entityNumber);
    const parser::ParserMode mode = ModeOf(c.searchedType, c.entityNumber);
    EXPECT_EQ(mode.op, c.op);
    EXPECT_EQ(mode.show, c.show);
    // ModeOf must keep both inputs in the mode unchanged, even for rows such as entity -1 or -3.
    EXPECT_EQ(mode.searchedType, c.searchedType);
    EXPECT_EQ(mode.entity, c.entityNumber);
    EXPECT_EQ(mode.edits, ExpectedEdits(c.edits, c.op));
  }
}

// Compares every ordered pair of different cleanings by address: with four operations that makes
// twelve checks, and any two operations sharing one table fail it.
TEST(ModesTest, EachCleaningHasItsOwnEdits) {
  const parser::Operation cleanings[] = {parser::Operation::kBlankDamage, parser::Operation::kCleanClientData,
                                         parser::Operation::kCleanAll, parser::Operation::kAnglesOnly};
  for (const parser::Operation a : cleanings) {
    for (const parser::Operation b : cleanings) {
      if (a != b) {
        EXPECT_NE(&CleaningEdits(a), &CleaningEdits(b));
      }
    }
  }
}

}  // namespace
}  // namespace kel::switches
