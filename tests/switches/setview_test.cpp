/*
 * Runs SetViewTo over small demos built with PlacedDemo and checks which set-view messages it
 * rewrites to the chosen entity. Each case lists the rewritten messages by block and message
 * index. From them the test builds the expected printed lines and the byte spans allowed to
 * change, then checks that nothing else moved and that a fresh block walk still finds the same
 * offsets. Entity 7's origin after the run shows whether the walk read kUpdate7.
 */
#include "switches/setview.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "parser/parser.h"
#include "placed_demo.h"

namespace kel::switches {
namespace {

using test::Bytes;
using test::PlacedDemo;

// Block index and message index within that block, in the form PlacedDemo::At and End take them.
struct Place {
  size_t block, message;
};

// One run of SetViewTo: the blocks to build, the target entity, the change flag, and the messages
// expected to be rewritten, in the order their lines are printed.
struct ViewCase {
  const char* what;
  std::vector<std::vector<Bytes>> blocks;
  int entity;
  int changeflag;
  std::vector<Place> rewritten;
  float x7;  // entity 7's origin x after the walk: 0 when its update was not read
};

// Moves entity 7 to x=10, which is the 10 a case expects in x7 once the walk has read this update.
const Bytes kUpdate7 = test::MoveTo(7, 10, 0, 0);

// Block 0 holds two set-views and block 3 none; the full-change cases expect only the first
// set-view of each block to be rewritten, so block 0's second one stays as built.
const std::vector<std::vector<Bytes>> kSample = {
    {test::Nop(), test::SetView(1), test::SetView(2)},
    {kUpdate7, test::SetView(3)},
    {test::SetView(4)},
    {},
    {test::Time(1), test::SetView(5)},
};

const ViewCase kCases[] = {
    {"quick: the first set-view only, nothing after it read", kSample, 440, parser::kQuickChange, {{0, 1}}, 0},
    {"full: the first set-view of each block", kSample, 440, parser::kFullChange, {{0, 1}, {1, 1}, {2, 0}, {4, 1}}, 10},
    {"full: an update of the entity ends its block", kSample, 7, parser::kFullChange, {{0, 1}, {2, 0}, {4, 1}}, 10},
    {"quick: an update of the entity ends the pass before any rewrite",
     {{kUpdate7, test::SetView(1)}, {test::SetView(2)}},
     7,
     parser::kQuickChange,
     {},
     10},
    {"entity 0 writes nothing", kSample, 0, parser::kFullChange, {}, 10},
    {"entity 449 is written", kSample, 449, parser::kFullChange, {{0, 1}, {1, 1}, {2, 0}, {4, 1}}, 10},
    {"entity 450 is not", kSample, 450, parser::kFullChange, {}, 10},
    {"negative entity is written as 16 bits", {{test::SetView(1)}}, -2, parser::kQuickChange, {{0, 0}}, 0},
};

TEST(SetViewToTest, RewritesTheSetViewMessagesThatTheWalkReaches) {
  for (const ViewCase& c : kCases) {
    SCOPED_TRACE(c.what);
    PlacedDemo d;
    for (const std::vector<Bytes>& block : c.blocks) d.Block(block);
    const Bytes before = d.Data();
    codec::MemoryStream in(before);
    parser::RunState run;
    run.blockOffsets = d.Offsets();
    std::ostringstream out;
    // The block count passed is the number of offsets, the same count the one-offset test passes
    // as 1.
    SetViewTo(in, run, c.entity, static_cast<int32_t>(run.blockOffsets.size()), c.changeflag, out);

    const Bytes after = in.Bytes();
    std::string printed;
    std::vector<test::Span> edited;
    for (const Place& p : c.rewritten) {
      printed += "Cambiado a entidad " + std::to_string(c.entity) + "\n";
      edited.push_back({d.At(p.block, p.message), d.End(p.block, p.message)});
      // The rewritten message must equal a fresh SetView of the target, so a rewrite keeps the
      // message's length; ExpectSameOutside also asserts that the demo's size is unchanged.
      EXPECT_EQ(test::Slice(after, d.At(p.block, p.message), d.End(p.block, p.message)), test::SetView(c.entity));
    }
    EXPECT_EQ(out.str(), printed);
    test::ExpectSameOutside(before, after, edited);
    test::ExpectOffsetsHold(after, d.Offsets());
    EXPECT_EQ(run.ent[7].origin[0], c.x7);
  }
}

// A single offset with a count of 1 walks no block: nothing is printed and the bytes stay as
// built.
TEST(SetViewToTest, TableWithoutBlocksWalksNothing) {
  PlacedDemo d;
  d.Block({test::SetView(1)});
  codec::MemoryStream in(d.Data());
  parser::RunState run;
  run.blockOffsets = {d.Offsets().front()};
  std::ostringstream out;
  SetViewTo(in, run, 440, 1, parser::kFullChange, out);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(in.Bytes(), d.Data());
}

TEST(SetViewToTest, FullChangeGoesOnAfterABlockOutOfStep) {
  PlacedDemo d;
  d.Block({test::Nop(), Bytes{0x05, 0x01}});  // a set-view cut by the block end
  d.Block({test::SetView(2)});
  const Bytes before = d.Data();
  codec::MemoryStream in(before);
  parser::RunState run;
  run.blockOffsets = d.Offsets();
  std::ostringstream out;
  SetViewTo(in, run, 440, static_cast<int32_t>(run.blockOffsets.size()), parser::kFullChange, out);
  // The report points three bytes past the type byte of the cut message, after which the walk goes
  // on and rewrites block 1's set-view; only that message's bytes may differ.
  EXPECT_EQ(out.str(), "Cambiado a entidad 440\nBlock 0 out of step at offset " + std::to_string(d.At(0, 1) + 3) +
                           "; rest of block skipped.\nCambiado a entidad 440\n");
  test::ExpectSameOutside(before, in.Bytes(), {{d.At(1, 0), d.End(1, 0)}});
  EXPECT_EQ(test::Slice(in.Bytes(), d.At(1, 0), d.End(1, 0)), test::SetView(440));
}

}  // namespace
}  // namespace kel::switches
