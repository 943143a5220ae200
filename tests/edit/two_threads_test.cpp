// The editing commands' survey split over two threads prints and writes
// exactly what one thread does, wherever the second thread starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_support.h"
#include "edit/block_survey.h"
#include "edit/edit_commands.h"
#include "edit_support.h"
#include "message/demo_reader.h"

namespace kel::test {
namespace {

struct EditRun {
  int (*main)(const command::Invocation&);
  std::vector<std::string> args;
};

// What a run printed and wrote: its exit status, its output and error
// texts, and every file in the folder but the input.
std::string Outcome(const EditRun& run) {
  std::filesystem::remove_all("parts");
  std::filesystem::create_directory("parts");
  std::filesystem::remove("out.dem");
  const CommandResult r = RunCommand(run.main, run.args);
  std::string outcome = std::to_string(r.code) + "\n" + r.out + r.err;
  for (const char* path : {"out.dem", "parts/in-1.dem", "parts/in-2.dem", "parts/in-3.dem"}) {
    const Bytes bytes = std::filesystem::exists(path) ? ReadFileBytes(path) : Bytes{};
    outcome += std::string(path) + ":" + std::string(bytes.begin(), bytes.end()) + "\n";
  }
  return outcome;
}

std::vector<int64_t> BlockStarts(const Bytes& demo) {
  msg::DemoReader reader;
  reader.OpenMemory({demo.data(), demo.size()});
  std::vector<int64_t> starts;
  msg::Block block;
  while (reader.Next(&block)) starts.push_back(block.offset);
  starts.push_back(static_cast<int64_t>(demo.size()));
  return starts;
}

Specs InProtocol(Specs level, int32_t protocol, const std::string& map) {
  level[0].messages[1] = ServerInfo(protocol, 4, 1, map, {"maps/" + map + ".bsp", "progs/player.mdl"}, {"a.wav"});
  return level;
}

TEST(TwoThreadsTest, EditsAreThoseOfOneThreadWhereverTheSecondStarts) {
  const Specs one = Level("e1m1");
  const Specs two = Level("e1m2", 50.0f);
  Specs damaged = Range(one, 0, 10);
  // A message no client knows, one it refuses (slot 9 of 4), a block of
  // nothing and one whose last message is cut short.
  damaged.insert(damaged.begin() + 5, {{1, 1, 1}, {Time(1.7f), Bytes{0xEE, 1, 2}}});
  damaged.insert(damaged.begin() + 7, {{2, 2, 2}, {Time(1.8f), UpdateName(9, "eve")}});
  damaged.insert(damaged.begin() + 8, {{2, 2, 3}, {}});
  damaged.insert(damaged.begin() + 9, {{2, 2, 4}, {Time(1.9f), Bytes{msg::UPDATESTAT}}});
  struct Case {
    const char* name;
    Bytes demo;
  };
  const std::vector<Case> cases = {
      {"one level", MakeDemo(one)},
      {"two levels", MakeDemo(Join({Range(one, 0, 10), two}))},
      {"damaged blocks", MakeDemo(damaged)},
      {"protocol change", MakeDemo(Join({Range(one, 0, 10), InProtocol(two, 666, "e1m2"), Range(one, 3, 10)}))},
      {"level in a protocol not decoded",
       MakeDemo(Join({Range(one, 0, 10), InProtocol(two, 99, "e1m2"), Range(one, 3, 10)}))},
      {"before any level", MakeDemo(Join({Range(one, 3, 10), one}))},
  };
  std::vector<EditRun> runs;
  for (const std::vector<std::string>& range : {std::vector<std::string>{"0", "end"}, {"1.5", "2.5"}, {"3.5", "end"}})
    for (const bool keep : {false, true}) {
      std::vector<std::string> args = {"in.dem", "out.dem", range[0], range[1]};
      if (keep) args.push_back("--keep-damage");
      runs.push_back({&edit::CutMain, args});
    }
  runs.push_back({&edit::SplitMain, {"in.dem", "parts"}});
  runs.push_back({&edit::SplitMain, {"in.dem", "parts", "--keep-damage"}});
  runs.push_back({&edit::JoinMain, {"out.dem", "in.dem", "in.dem"}});
  runs.push_back({&edit::JoinMain, {"out.dem", "in.dem", "in.dem", "--keep-damage"}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes("in.dem", c.demo);
    const int64_t joinedBefore = edit::JoinedSurveys();
    for (const EditRun& run : runs) {
      SCOPED_TRACE(run.args[0] + " " + run.args[1] + (run.args.size() > 2 ? " " + run.args[2] : ""));
      edit::SetSurveySplit(edit::BlockSurvey::kOneThread);
      const std::string want = Outcome(run);
      for (const int64_t at : BlockStarts(c.demo)) {
        edit::SetSurveySplit(at);
        EXPECT_EQ(Outcome(run), want) << "second thread from offset " << at;
      }
    }
    edit::SetSurveySplit(edit::BlockSurvey::kNearTheMiddle);
    // The second thread's records were taken, not only read past.
    EXPECT_GT(edit::JoinedSurveys(), joinedBefore);
  }
}

}  // namespace
}  // namespace kel::test
