#include "verdict/client_check.h"

#include <gtest/gtest.h>

#include "../../fuzz/check_repair.h"
#include "check_cases.h"
#include "scratch_dir.h"
#include "summary/info_format.h"
#include "summary_support.h"

namespace kel::verdict {
namespace {

using test::Bytes;

std::string Named(const msg::Protocol& p) { return "protocol " + std::to_string(p.version); }

// The level every case starts from plays to its end under each protocol.
TEST(ClientCheckTest, TheBaseDemoPlays) {
  const test::Scratch dir;
  for (const msg::Protocol& p : test::kCheckProtocols) {
    SCOPED_TRACE(Named(p));
    DemoSummary s;
    std::string error;
    ASSERT_TRUE(summary::SummariseFile(dir.Write("base.dem", test::BaseDemo(p).Demo()), &s, &error)) << error;
    EXPECT_TRUE(s.plays) << s.verdict;
    EXPECT_EQ(summary::FormatText("base", s).find("problems      none\n"),
              summary::FormatText("base", s).rfind("problems"))
        << s.verdict;
  }
}

// Each case stops a client where its message lies, and --info says so with
// the problem's kind, block and the message's offset; two threads say the
// same; --repair writes a demo that plays and keeps every other message.
TEST(ClientCheckTest, EachCheckStopsTheDemoAndIsRepaired) {
  const test::Scratch dir;
  const test::ScratchDir work;  // the fuzz checks write in the current folder
  for (const msg::Protocol& p : test::kCheckProtocols) {
    for (const test::CheckCase& c : test::CheckCases()) {
      if (c.extendedOnly && !p.Extended()) continue;
      SCOPED_TRACE(Named(p) + ": " + c.name);
      test::CheckDemo demo = test::BaseDemo(p);
      const size_t block = c.make(demo);
      const Bytes bytes = demo.Demo();
      const std::string path = dir.Write("case.dem", bytes);
      DemoSummary s;
      std::string error;
      ASSERT_TRUE(summary::SummariseFile(path, &s, &error)) << error;
      EXPECT_FALSE(s.plays);
      const auto kind = static_cast<size_t>(c.kind);
      EXPECT_EQ(s.problemCounts[kind], 1) << summary::FormatText("case", s);
      int64_t total = 0;
      for (const int64_t n : s.problemCounts) total += n;
      EXPECT_EQ(total, 1) << summary::FormatText("case", s);
      const auto listed =
          std::find_if(s.problems.begin(), s.problems.end(), [&](const Problem& q) { return q.kind == c.kind; });
      ASSERT_NE(listed, s.problems.end());
      EXPECT_EQ(listed->block, static_cast<int32_t>(block));
      if (c.kind == ProblemKind::kUnknownProtocol) {
        EXPECT_EQ(s.verdict.rfind("protocol ", 0), 0u) << s.verdict;
      } else if (c.kind == ProblemKind::kEarlyDisconnect) {
        EXPECT_EQ(s.verdict.rfind("ends at the DISCONNECT in block " + std::to_string(block) + ";", 0), 0u)
            << s.verdict;
      } else {
        EXPECT_EQ(s.verdict, "stops at block " + std::to_string(block) + ": " +
                                 listed->what.substr(0, listed->what.find(':')) + " at offset " +
                                 std::to_string(listed->offset) + listed->what.substr(listed->what.find(':')));
      }
      if (block == test::kDamaged && c.kind != ProblemKind::kStaticEntities) {
        // The message follows the block's TIME.
        const test::Walked walked = test::WalkFile(path);
        EXPECT_EQ(listed->offset, walked.blocks[block].offset + 16 + 5);
      }
      // From every block, a second thread gives the same.
      const std::string want = summary::FormatText("d", s) + summary::FormatJson("d", s);
      for (const test::WalkedBlock& b : test::WalkFile(path).blocks) {
        DemoSummary two;
        bool joined = false;
        ASSERT_TRUE(summary::SummariseSplit(path, b.offset, &two, &error, &joined)) << error;
        EXPECT_EQ(summary::FormatText("d", two) + summary::FormatJson("d", two), want) << "from offset " << b.offset;
      }
      // A protocol kel does not decode is refused; everything else is mended.
      EXPECT_EQ(fuzz::CheckRepair(bytes.data(), bytes.size()), "");
      const std::optional<Repaired> repaired = fuzz::Mend(bytes);
      ASSERT_TRUE(repaired);
      EXPECT_EQ(repaired->status == Repaired::Status::kOtherProtocol, c.kind == ProblemKind::kUnknownProtocol);
    }
  }
}

}  // namespace
}  // namespace kel::verdict
