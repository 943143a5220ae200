/*
 * Tests CompressDemo, which copies whole block records from the input stream to the end of the
 * output stream and never writes the input. The first four blocks are always copied; as the cases
 * show, each later block is copied once for every update naming the reference entity, frags
 * change, name change or colour change it holds, and is dropped when it holds none. Blocks are
 * compared as concatenations of the original records, so any repeat or omission shows up byte by
 * byte.
 */
#include "switches/compress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "parser/parser.h"
#include "placed_demo.h"

namespace kel::switches {
namespace {

using test::Bytes;
using test::PlacedDemo;

// An entity update with only x and the middle angle set, for the entity given by the caller.
Bytes Update(int entity) {
  test::EntityFields f;
  f.x = 8;
  f.a1 = 64;
  return test::EntityUpdate(entity, f);
}

// Blocks 0 to 3 are lead-in (whatever they hold); the rest are judged.
PlacedDemo SampleDemo() {
  PlacedDemo d;
  d.Block({Update(6)}, {1, 2, 3});
  d.Block({});
  d.Block({test::Time(1)});
  d.Block({test::Damage(1, 2, 3, 4, 5)});
  d.Block({test::Nop(), Update(5)}, {4, 5, 6});                             // 4: once
  d.Block({Update(6), Update(7)});                                          // 5: left out
  d.Block({Update(5), test::Time(2), test::UpdateFrags(1, 3)}, {7, 8, 9});  // 6: twice
  d.Block({test::UpdateName(0, "who")});                                    // 7: once
  d.Block({test::UpdateColors(1, 2), test::Nop()});                         // 8: once
  d.Block({});                                                              // 9: left out
  d.Block({test::SetView(5), test::Damage(1, 1, 0, 0, 0)});                 // 10: left out, input unchanged
  d.Block({test::Time(3)});                                                 // 11: left out
  return d;
}

// Comparing the input afterwards shows that the pass only reads it; the output starts as an empty
// stream.
Bytes Compress(const PlacedDemo& d, int32_t count, int32_t entity, std::string* printed = nullptr) {
  const Bytes input = d.Data();
  codec::MemoryStream in(input);
  codec::MemoryStream outDemo;
  parser::RunState run;
  run.blockOffsets = d.Offsets();
  std::ostringstream out;
  CompressDemo(in, outDemo, run, count, entity, out);
  EXPECT_EQ(in.Bytes(), input) << "the input is never written";
  if (printed != nullptr) *printed = out.str();
  return outDemo.Bytes();
}

// The expected output: the listed whole block records in order, repeats included.
Bytes Blocks(const PlacedDemo& d, std::initializer_list<size_t> which) {
  const Bytes data = d.Data();
  Bytes out;
  for (const size_t b : which) {
    const Bytes block = d.BlockBytes(data, b);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

TEST(ComprimirDemoTest, KeepsLeadInAndAcceptedBlocksOncePerMessage) {
  const PlacedDemo d = SampleDemo();
  const int32_t count = static_cast<int32_t>(d.Offsets().size());
  struct Case {
    const char* what;
    int32_t entity;
    std::initializer_list<size_t> blocks;
  };
  // With entities that no update names, block 4 is dropped and block 6 keeps one copy, for its
  // frags change.
  const Case cases[] = {
      {"reference entity 5", 5, {0, 1, 2, 3, 4, 6, 6, 7, 8}},
      {"no update names the entity", 9, {0, 1, 2, 3, 6, 7, 8}},
      {"a number that names no entity", 500, {0, 1, 2, 3, 6, 7, 8}},
      {"a negative number", -1, {0, 1, 2, 3, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string printed;
    EXPECT_EQ(Compress(d, count, c.entity, &printed), Blocks(d, c.blocks));
    EXPECT_EQ(printed, "");
  }
}

TEST(ComprimirDemoTest, ShortDemosCopyOnlyTheBlocksTheyHold) {
  const PlacedDemo d = SampleDemo();
  struct Case {
    int32_t count;
    std::initializer_list<size_t> blocks;
  };
  // A count includes the end entry, so a count n covers the first n-1 blocks; 8 gives blocks 0 to
  // 6, with block 6 twice.
  const Case cases[] = {
      {1, {}}, {0, {}}, {2, {0}}, {4, {0, 1, 2}}, {5, {0, 1, 2, 3}}, {6, {0, 1, 2, 3, 4}}, {8, {0, 1, 2, 3, 4, 6, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(Compress(d, c.count, 5), Blocks(d, c.blocks));
  }
}

TEST(ComprimirDemoTest, WritesAfterWhatTheOutputAlreadyHolds) {
  const PlacedDemo d = SampleDemo();
  const Bytes old = {'o', 'l', 'd'};
  codec::MemoryStream in(d.Data());
  codec::MemoryStream outDemo(old);
  // Seeking to 3 places the write position after "old", so the copied blocks follow it.
  outDemo.Seek(3);
  parser::RunState run;
  run.blockOffsets = d.Offsets();
  std::ostringstream out;
  CompressDemo(in, outDemo, run, static_cast<int32_t>(run.blockOffsets.size()), 5, out);
  EXPECT_EQ(outDemo.Bytes(), test::Cat({old, Blocks(d, {0, 1, 2, 3, 4, 6, 6, 7, 8})}));
}

TEST(ComprimirDemoTest, AcceptedMessageCutByTheBlockEndCopiesTheBlockOnce) {
  PlacedDemo d;
  for (int k = 0; k < 4; ++k) d.Block({test::Nop()});
  d.Block({test::Nop(), Bytes{0x0E, 1}});  // a frags change missing its last byte
  d.Block({Update(5)});
  std::string printed;
  const Bytes got = Compress(d, static_cast<int32_t>(d.Offsets().size()), 5, &printed);
  // Block 4 is copied once for its cut frags change, and block 5 once for its update of entity 5.
  EXPECT_EQ(got, Blocks(d, {0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(printed, "Block 4 out of step at offset " + std::to_string(d.At(4, 1) + 4) + "; rest of block skipped.\n");
}

}  // namespace
}  // namespace kel::switches
