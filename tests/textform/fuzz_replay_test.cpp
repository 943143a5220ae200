// Replays the text form's fuzz seeds and saved failures through the fuzz
// target's own check, without libFuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/check_textform.h"

namespace kel::fuzz {
namespace {

namespace fs = std::filesystem;

TEST(TextformFuzzReplayTest, SavedInputsPassTheCheck) {
  const fs::path root = fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz";
  std::vector<fs::path> files;
  for (const char* set : {"corpus", "regressions"}) {
    const fs::path dir = root / set / "textform";
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no seeds under " << root;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const Bytes bytes = ReadWhole(file.string());
    EXPECT_EQ(CheckTextform(bytes.data(), bytes.size()), "");
  }
}

}  // namespace
}  // namespace kel::fuzz
