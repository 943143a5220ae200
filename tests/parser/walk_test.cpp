/*
 * Checks WalkBlock and WalkBlockToAnswer, which run the parser over one whole block and report how
 * it ended in a BlockRun: the answer, the final offset, whether the walk fell out of step, and
 * whether the data ended. Each case builds block 0 followed by two no-op blocks, so data never
 * ends. Each case also checks that the stream's limit is lifted afterwards. WalkBlockToAnswer
 * returns at the first answer, while WalkBlock goes on to the block's end.
 */
#include "parser/walk.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "codec/demo_stream.h"
#include "switches/modes.h"
#include "tiny_demo.h"

namespace kel::parser {
namespace {

using test::Bytes;

struct WalkCase {
  const char* what;
  std::vector<Bytes> messages;
  int searchedType;
  int entityNumber;
  bool toAnswer;
  int answer;
  int64_t offset;  // from the block's first message
  bool outOfStep;
  std::string text;
};

// Where and how the walk over one block ended, with the same printed lines.
TEST(WalkTest, WalkBlockSaysHowAndWhereTheBlockEnded) {
  // Offsets trace message lengths: Nop is 1 byte and TIME is 5, giving 6; SETVIEW is 3 each. In
  // the out-of-step case the block holds 1+2 bytes, so messages start at 3+16=19 and end at 22,
  // but the cut TIME is read from 20 to 25.
  const WalkCase cases[] = {
      {"whole block", {test::Nop(), test::Time(1.0f)}, kNoSearch, 0, false, 0, 6, false, ""},
      {"stops at the first answer",
       {test::SetView(1), test::SetView(2)},
       msg::SETVIEW,
       5,
       true,
       true,
       3,
       false,
       "Cambiado a entidad 5\n"},
      {"goes on after answers",
       {test::SetView(1), test::SetView(2)},
       msg::SETVIEW,
       5,
       false,
       true,
       6,
       false,
       "Cambiado a entidad 5\nCambiado a entidad 5\n"},
      // A TIME cut by the block's end is read as five bytes.
      {"out of step",
       {test::Nop(), Bytes{0x07, 0x01}},
       kNoSearch,
       0,
       false,
       0,
       6,
       true,
       "Block 0 out of step at offset 25; rest of block skipped.\n"},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::TinyDemo demo;
    // The two blocks after block 0 give the walk real bytes past its end, so the case can show
    // that r.dataEnded stays false and that the offset stops where the reads stopped.
    demo.AddBlock({0, 0, 0}, c.messages).AddNoopBlock(2);
    codec::MemoryStream in(demo.DemoBytes());
    RunState run;
    run.blockOffsets = demo.Offsets();
    std::ostringstream out;
    const BlockRun r = c.toAnswer ? switches::WalkBlockToAnswer(in, run, 0, c.searchedType, c.entityNumber, out)
                                  : switches::WalkBlock(in, run, 0, c.searchedType, c.entityNumber, out);
    EXPECT_EQ(r.answer, c.answer);
    EXPECT_EQ(r.offset, run.blockOffsets[0] + 16 + c.offset);
    EXPECT_EQ(r.outOfStep, c.outOfStep);
    EXPECT_FALSE(r.dataEnded);
    EXPECT_EQ(out.str(), c.text);
    EXPECT_EQ(in.Limit(), codec::DemoStream::kNoLimit);
  }
}

}  // namespace
}  // namespace kel::parser
