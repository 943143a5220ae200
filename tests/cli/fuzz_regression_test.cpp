// Replays the fuzz seeds and every input that once made a fuzz target fail
// through the same checks, without libFuzzer, so that a fixed fault stays
// fixed in every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/check_blocks.h"
#include "../../fuzz/check_edit.h"
#include "../../fuzz/check_events.h"
#include "../../fuzz/check_info.h"
#include "../../fuzz/check_message.h"
#include "../../fuzz/check_parser.h"
#include "../../fuzz/check_picture.h"
#include "../../fuzz/check_ranges.h"
#include "../../fuzz/check_regions.h"
#include "../../fuzz/check_repair.h"
#include "../../fuzz/check_run.h"
#include "cli_support.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

using Check = fuzz::Verdict (*)(const uint8_t*, size_t);

struct Target {
  const char* name;
  Check check;
};

// Shown by GoogleTest wherever it names a case's parameter.
void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

constexpr Target kTargets[] = {
    {"parser", fuzz::CheckParser},   {"blocks", fuzz::CheckBlocks}, {"ranges", fuzz::CheckRanges},
    {"regions", fuzz::CheckRegions}, {"run", fuzz::CheckRun},       {"message", fuzz::CheckMessage},
    {"picture", fuzz::CheckPicture}, {"repair", fuzz::CheckRepair}, {"edit", fuzz::CheckEdit},
    {"events", fuzz::CheckEvents},   {"info", fuzz::CheckInfo},
};

fs::path FuzzDir() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz"; }

// The seeds, then the saved failures, of one target.
std::vector<fs::path> SavedInputs(const std::string& target) {
  std::vector<fs::path> files;
  for (const char* set : {"corpus", "regressions"}) {
    const fs::path dir = FuzzDir() / set / target;
    if (!fs::is_directory(dir)) continue;
    std::vector<fs::path> found;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) found.push_back(e.path());
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

class FuzzRegressionTest : public testing::TestWithParam<Target> {};

TEST_P(FuzzRegressionTest, SavedInputsPassTheChecks) {
  const Target& t = GetParam();
  const std::vector<fs::path> files = SavedInputs(t.name);
  ASSERT_FALSE(files.empty()) << "no seeds found under " << FuzzDir();
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const Bytes bytes = ReadFileBytes(file.string());
    ScratchDir dir;
    ASSERT_TRUE(fuzz::PrepareWorkDir());
    EXPECT_EQ(t.check(bytes.data(), bytes.size()), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressionTest, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kel::test
