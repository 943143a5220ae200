// The blocks kept are copied to their place in the new file while the walk
// goes on (DemoOutput::Ahead): the outputs are those written block by block.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "command_support.h"
#include "edit/edit_commands.h"
#include "edit_support.h"

namespace kel::test {
namespace {

// Blocks of about 59 KB, so that a level of `count` of them runs past the
// 8 MiB pieces the copy ahead is handed in.
constexpr int kBigBlocks = 170;

std::vector<Bytes> Filler(int k) {
  std::vector<Bytes> m{Time(1.0f + 0.5f * static_cast<float>(k))};
  for (int p = 0; p < 59; ++p) m.push_back(PrintMsg(std::string(998, static_cast<char>('a' + (k + p) % 26))));
  return m;
}

// Sign-on, a light style said in the first block of play, kBigBlocks blocks
// of play and a closing DISCONNECT; `disconnectAt` (a block of play) holds a
// DISCONNECT more, after its messages, which the commands take out.
Specs BigLevel(int disconnectAt = -1) {
  Specs level = Range(Level("e1m1"), 0, 2);
  for (int k = 0; k < kBigBlocks; ++k) {
    BlockSpec b{{static_cast<float>(k), 0, 0}, Filler(k)};
    if (k == 0) b.messages.push_back(LightStyle(0, "k"));
    if (k == disconnectAt) b.messages.push_back(Disconnect());
    level.push_back(std::move(b));
  }
  level.push_back({{1, 1, 1}, {Disconnect()}});
  return level;
}

Specs WithoutDisconnect(Specs level, size_t block) {
  level[block].messages.pop_back();
  return level;
}

TEST(CopyAheadTest, CutsAndSplitsOfLongLevels) {
  const Specs whole = BigLevel();
  const Specs signon = Range(whole, 0, 2);
  const size_t last = 3 + kBigBlocks;                              // the closing block
  const Specs mended = BigLevel(160);                              // a DISCONNECT past the first 8 MiB
  const Specs early = BigLevel(1);                                 // and one in the first piece
  const std::string end = std::to_string(0.5 * (kBigBlocks - 1));  // the last block of play
  const std::string before = std::to_string(0.5 * (kBigBlocks - 2));
  struct Case {
    const char* name;
    Specs input;
    std::vector<std::string> args;  // "cut" or "split" first
    Specs expected;
  };
  const Case cases[] = {
      {"cut from the first block", whole, {"cut", "0", "end"}, whole},
      {"cut after a replay",
       whole,
       {"cut", "1", "end"},
       Join({signon, {{whole[5].angles, {LightStyle(0, "k")}}}, Range(whole, 5, last)})},
      {"cut to the last block of play", whole, {"cut", "0", end}, whole},
      {"cut before the last block of play",
       whole,
       {"cut", "0", before},
       Join({Range(whole, 0, last - 2), {Closing(whole[last - 2])}})},
      {"cut of the last block alone",
       whole,
       {"cut", end, end},
       Join({signon, {{whole[last - 1].angles, {LightStyle(0, "k")}}}, Range(whole, last - 1, last)})},
      {"cut with a block mended past the first piece", mended, {"cut", "0", "end"}, WithoutDisconnect(mended, 163)},
      {"cut with a block mended in the first piece", early, {"cut", "0", "end"}, WithoutDisconnect(early, 4)},
      {"cut keeping the damage", mended, {"cut", "0", "end", "--keep-damage"}, mended},
      {"split of one level", whole, {"split"}, whole},
      {"split with a block mended", mended, {"split"}, WithoutDisconnect(mended, 163)},
      {"split keeping the damage", mended, {"split", "--keep-damage"}, mended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes("in.dem", MakeDemo(c.input));
    const bool cut = c.args[0] == "cut";
    std::vector<std::string> args{"in.dem"};
    if (cut) args.push_back("out.dem");
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const CommandResult r = cut ? RunCommand(&edit::CutMain, args) : RunCommand(&edit::SplitMain, args);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string out = cut ? "out.dem" : "in-1.dem";
    EXPECT_EQ(ReadFileBytes(out), MakeDemo(c.expected));
    // Nothing is left beside the output: no temporary file.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++files;
    EXPECT_EQ(files, 2u);
  }
}

}  // namespace
}  // namespace kel::test
