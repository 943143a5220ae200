// The inspection passes: one block in show mode, and the whole-demo walk.
#include "switches/inspect.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "parser/parser.h"
#include "tiny_demo.h"

namespace kel::test {
namespace {

// Expected show-mode text for one NOOP.
const std::string kNoop =
    "0x01 -> No hay operaci"
    "\xA2"
    "n.\n";
const std::string kTrack = "0x20 -> Track CD: From 2 to 3\n";
// Killed-monster output includes the running total, one after the first kill.
const std::string kKilled = "0x1B -> Killed Monster.\nTotal kills: 1\n";

// A demo of three blocks: two messages, none, one.
TinyDemo ThreeBlocks() {
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {Nop(), CdTrack(2, 3)}).AddBlock({0, 0, 0}, {}).AddBlock({0, 0, 0}, {KilledMonster()});
  return demo;
}

// Runs show mode on block i with count r and checks that the demo bytes are unchanged.
std::string RunShowBlock(const TinyDemo& demo, int i, int r) {
  codec::MemoryStream in(demo.DemoBytes());
  parser::RunState run;
  run.blockOffsets = demo.Offsets();
  std::ostringstream out;
  switches::ShowBlock(in, run, i, r, out);
  EXPECT_EQ(in.Bytes(), demo.DemoBytes());
  return out.str();
}

struct ParsearCase {
  int block, count;
  std::string text;
};

TEST(ParsearTest, PrintsThePositionAndUpToCountMessages) {
  const TinyDemo demo = ThreeBlocks();
  // Each position is the first message byte: block 0 starts at 3, after the "-1\n" header, and its
  // four-byte head plus twelve angle bytes put the first message at 19; the NOOP and the
  // three-byte track message end it at 23, so block 1's messages start at 39 and the empty block 1
  // ends at 39, putting block 2's at 55. Counts of 1 or below still print the first message.
  const ParsearCase cases[] = {
      {0, 0, "Position 19.\n" + kNoop},           {0, 1, "Position 19.\n" + kNoop},
      {0, -5, "Position 19.\n" + kNoop},          {0, 2, "Position 19.\n" + kNoop + kTrack},
      {0, 50, "Position 19.\n" + kNoop + kTrack}, {1, 3, "Position 39.\n"},  // an empty block
      {2, 3, "Position 55.\n" + kKilled},
  };
  for (const ParsearCase& c : cases) {
    SCOPED_TRACE(c.block * 100 + c.count);
    EXPECT_EQ(RunShowBlock(demo, c.block, c.count), c.text);
  }
}

TEST(ParsearTest, BlocksOutsideTheTablePrintNothing) {
  const TinyDemo demo = ThreeBlocks();
  // Index 3 is the end entry, not a block, so it prints nothing, like -1.
  EXPECT_EQ(RunShowBlock(demo, -1, 1), "");
  EXPECT_EQ(RunShowBlock(demo, 3, 1), "");
}

TEST(ParsearTest, AWalkOutOfStepWarnsAndStops) {
  TinyDemo demo;
  // A statistic cut after one byte of its value: the read runs past the end.
  demo.AddBlock({0, 0, 0}, {Bytes{0x03, 0x00, 0x64}}).AddBlock({0, 0, 0}, {Nop()});
  // 25 is 19 plus the six bytes a whole statistic would take, and the walk stops there.
  EXPECT_EQ(RunShowBlock(demo, 0, 10),
            "Position 19.\n0x03 -> Update stats:Health: -156\n"
            "Block 0 out of step at offset 25; rest of block skipped.\n");
}

// An empty blockOffsets means the demo's own table is used.
std::string RunSearchDemo(const TinyDemo& demo, int messageType, std::vector<int32_t> blockOffsets = {}) {
  codec::MemoryStream in(demo.DemoBytes());
  parser::RunState run;
  run.blockOffsets = blockOffsets.empty() ? demo.Offsets() : blockOffsets;
  std::ostringstream out;
  switches::SearchDemo(in, run, messageType, out);
  EXPECT_EQ(in.Bytes(), demo.DemoBytes());
  return out.str();
}

TEST(BusquedaTest, ShowValuePrintsEveryMessageInOrder) {
  EXPECT_EQ(RunSearchDemo(ThreeBlocks(), parser::kShowAll), kNoop + kTrack + kKilled);
}

TEST(BusquedaTest, OtherValuesPrintOnlyWarnings) {
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {Version(16), ClientData(0, {}, 0, {}, 1, 0, 0, 0, 0, 0, 0), Damage(1, 2, 0, 0, 0)})
      .AddBlock({0, 0, 0}, {UpdateStat(40, std::nullopt)});
  const std::string warnings =
      "Cuidado! la versi"
      "\xA2"
      "n del serverprotocol es 16 en vez de 15\n"
      "Cuidado, index inv"
      "\xA0"
      "lido!->40\n";
  // Message types, a mode and zero all print the same output, only the warnings.
  for (const int value : {int{msg::CLIENTDATA}, int{msg::DAMAGE}, parser::kModeCompress, 0}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(RunSearchDemo(demo, value), warnings);
  }
}

TEST(BusquedaTest, AWalkOutOfStepGoesOnAtTheNextBlock) {
  TinyDemo demo;
  // Unlike show mode, the search goes on at block 1 after the out-of-step line.
  demo.AddBlock({0, 0, 0}, {Bytes{0x03, 0x00, 0x64}}).AddBlock({0, 0, 0}, {Nop()});
  EXPECT_EQ(RunSearchDemo(demo, parser::kShowAll),
            "0x03 -> Update stats:Health: -156\n"
            "Block 0 out of step at offset 25; rest of block skipped.\n" +
                kNoop);
}

TEST(BusquedaTest, TablesWithoutBlocksVisitNothing) {
  const TinyDemo demo = ThreeBlocks();
  // A one-entry table and a RunState with no table both visit no block.
  EXPECT_EQ(RunSearchDemo(demo, parser::kShowAll, {3}), "");
  codec::MemoryStream in(demo.DemoBytes());
  parser::RunState run;
  std::ostringstream out;
  switches::SearchDemo(in, run, parser::kShowAll, out);
  EXPECT_EQ(out.str(), "");
}

TEST(BusquedaTest, TheEndOfTheFileEndsTheWalk) {
  const TinyDemo demo = ThreeBlocks();
  std::vector<int32_t> blockOffsets = demo.Offsets();
  blockOffsets.push_back(blockOffsets.back() + 40);  // a block that the file does not hold
  blockOffsets.push_back(blockOffsets.back() + 40);
  // Blocks past the end of the file add nothing to the output.
  EXPECT_EQ(RunSearchDemo(demo, parser::kShowAll, blockOffsets), kNoop + kTrack + kKilled);
}

}  // namespace
}  // namespace kel::test
