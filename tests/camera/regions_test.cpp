/*
 * Tests reading of camera region files. ParseRegions takes a title word, a region count and then,
 * per region, a label and nine 32-bit integers, all split on whitespace; it replaces the table,
 * names the file in any complaint and returns whether every counted region was read. LoadRegions
 * looks for the map name plus .cam in the current directory only, refuses names that are not plain
 * file names, leaves the table untouched when no file is read, and reports how many regions it
 * loaded. File tests run in a fresh scratch directory; one forks a child that drops root to meet
 * an unreadable file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "scratch_dir.h"

namespace kel::camera {
namespace {

// Text order is field order: the nine numbers after a label fill the region's fields in turn, as
// kMain's row in the text cases shows.
const CameraRegion kMain{640, -640, 512, -512, 300, -100, 0, -600, 250};
const CameraRegion kSide{10, 0, 20, 5, 30, -30, 1, 2, 3};

// whole is ParseRegions' return value; printed is everything it wrote to its stream, empty when
// nothing went wrong.
struct ParseCase {
  const char* what;
  std::string text;
  std::vector<CameraRegion> regions;
  std::string printed;
  bool whole;
};

// Tokens split on spaces, tabs, CR and LF, so line layout does not matter; a label is any token,
// even digits or a bare -, while a number must be a whole integer with an optional sign within int
// range. A count of 0 reads nothing, and text after the last region is ignored. A bad count gives
// "no region count" (4294967297, which is 2^32 + 1, is refused rather than cut to 1); a bad or
// missing region stops the read, keeping the regions already whole.
const ParseCase kParse[] = {
    {"one region on one line", "hall 1 main 640 -640 512 -512 300 -100 0 -600 250", {kMain}, "", true},
    {"one token per line", "hall\n1\nmain\n640\n-640\n512\n-512\n300\n-100\n0\n-600\n250\n", {kMain}, "", true},
    {"CR LF line ends",
     "hall 2\r\nmain 640 -640 512 -512\r\n300 -100 0 -600 250\r\nb 10 0 20 5 30 -30 1 2 3\r\n",
     {kMain, kSide},
     "",
     true},
    {"tabs and blank lines", "\t\nhall\t 1 \n\n main\t640 -640 512 -512 300 -100 +0 -600 250", {kMain}, "", true},
    {"label of digits", "hall 1 12345 640 -640 512 -512 300 -100 0 -600 250", {kMain}, "", true},
    {"label that looks like a sign", "hall 1 - 640 -640 512 -512 300 -100 0 -600 250", {kMain}, "", true},
    {"count 0 loads nothing and says nothing", "hall 0 main 640 -640 512 -512 300 -100 0 -600 250", {}, "", true},
    {"what follows the regions is not read",
     "hall 1 main 640 -640 512 -512 300 -100 0 -600 250 junk x y",
     {kMain},
     "",
     true},
    {"extreme values",
     "t 1 l 2147483647 -2147483648 0 0 0 0 0 0 0",
     {{INT_MAX, INT_MIN, 0, 0, 0, 0, 0, 0, 0}},
     "",
     true},
    {"count larger than the regions held",
     "hall 3 main 640 -640 512 -512 300 -100 0 -600 250",
     {kMain},
     "Region file tower.cam: only 1 of 3 regions read.\n",
     false},
    {"huge count is not trusted",
     "hall 2147483647 main 640 -640 512 -512 300 -100 0 -600 250",
     {kMain},
     "Region file tower.cam: only 1 of 2147483647 regions read.\n",
     false},
    {"region cut short at the end",
     "hall 2 main 640 -640 512 -512 300 -100 0 -600 250 b 10 0 20",
     {kMain},
     "Region file tower.cam: only 1 of 2 regions read.\n",
     false},
    {"label missing at the end",
     "hall 2 main 640 -640 512 -512 300 -100 0 -600 250",
     {kMain},
     "Region file tower.cam: only 1 of 2 regions read.\n",
     false},
    {"word where a number belongs",
     "hall 2 main 640 -640 512 -512 300 -100 0 -600 250 b 10 0 x 5 30 -30 1 2 3",
     {kMain},
     "Region file tower.cam: only 1 of 2 regions read.\n",
     false},
    {"number with a tail",
     "hall 1 main 640 -640 512 -512 300 -100 0 -600 250.5",
     {},
     "Region file tower.cam: only 0 of 1 regions read.\n",
     false},
    {"lone sign",
     "hall 1 main 640 - 512 -512 300 -100 0 -600 250",
     {},
     "Region file tower.cam: only 0 of 1 regions read.\n",
     false},
    {"value past 32 bits",
     "hall 1 main 2147483648 0 0 0 0 0 0 0 0",
     {},
     "Region file tower.cam: only 0 of 1 regions read.\n",
     false},
    {"value below 32 bits",
     "hall 1 main -2147483649 0 0 0 0 0 0 0 0",
     {},
     "Region file tower.cam: only 0 of 1 regions read.\n",
     false},
    {"a title of two words shifts the count",
     "great hall 1 main 640 -640 512 -512 300 -100 0 -600 250",
     {},
     "Region file tower.cam has no region count.\n",
     false},
    {"negative count",
     "hall -1 main 640 -640 512 -512 300 -100 0 -600 250",
     {},
     "Region file tower.cam has no region count.\n",
     false},
    {"count past 32 bits",
     "hall 4294967297 main 640 -640 512 -512 300 -100 0 -600 250",
     {},
     "Region file tower.cam has no region count.\n",
     false},
    {"title only", "hall\n", {}, "Region file tower.cam has no region count.\n", false},
    {"empty file", "", {}, "Region file tower.cam has no region count.\n", false},
    {"only white space", " \r\n\t ", {}, "Region file tower.cam has no region count.\n", false},
};

// Rows that expect fewer entries than the three kSide start with show the old entries are gone
// even when the parse fails.
TEST(ParseRegionsTest, Grammar) {
  for (const ParseCase& c : kParse) {
    SCOPED_TRACE(c.what);
    std::vector<CameraRegion> region{kSide, kSide, kSide};  // an earlier load is replaced
    std::ostringstream out;
    EXPECT_EQ(ParseRegions(c.text, "tower.cam", region, out), c.whole);
    EXPECT_EQ(region, c.regions);
    EXPECT_EQ(out.str(), c.printed);
  }
}

TEST(ParseRegionsTest, BytesPastSevenBitsAreWordCharacters) {
  std::vector<CameraRegion> region;
  std::ostringstream out;
  // Bytes past seven bits are neither whitespace nor separators, so a title and a label made of
  // them still parse and the region loads.
  EXPECT_TRUE(ParseRegions("h\xA4l 1 \xFF\x80 640 -640 512 -512 300 -100 0 -600 250", "m.cam", region, out));
  EXPECT_EQ(region, std::vector<CameraRegion>{kMain});
}

// Runs each test in a fresh scratch directory and returns to the old one.
class RegionFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(scratch_.Path().empty()); }
  // A file a test locked is unlocked so that the scratch directory goes whole.
  void TearDown() override {
    // The error_code form does not throw, so tests that made no locked.cam tear down quietly;
    // owner_all gives back the rights a test took away.
    std::error_code ec;
    std::filesystem::permissions(scratch_.File("locked.cam"), std::filesystem::perms::owner_all, ec);
  }
  static void WriteFile(const std::string& name, const std::string& text) {
    // Binary mode writes the text byte for byte, with no line-end translation.
    std::ofstream f(name, std::ios::binary);
    f << text;
  }

  test::ScratchDir scratch_;
};

TEST_F(RegionFileTest, ReadsTheMapsFileFromTheCurrentDirectory) {
  WriteFile("tower.cam", "hall 1 main 640 -640 512 -512 300 -100 0 -600 250\n");
  std::vector<CameraRegion> region;
  std::ostringstream out;
  // The map name gets .cam appended and is looked up relative to the current directory, here the
  // scratch directory.
  EXPECT_TRUE(LoadRegions("tower", region, out).whole);
  EXPECT_EQ(region, std::vector<CameraRegion>{kMain});
  EXPECT_EQ(out.str(), "");
}

TEST_F(RegionFileTest, BrokenFileNamesTheFile) {
  WriteFile("tower.cam", "hall\n");
  std::vector<CameraRegion> region{kSide};
  std::ostringstream out;
  // A file that exists but is broken empties the table, unlike a missing file, and the message
  // names the file with its .cam ending.
  EXPECT_FALSE(LoadRegions("tower", region, out).whole);
  EXPECT_TRUE(region.empty());
  EXPECT_EQ(out.str(), "Region file tower.cam has no region count.\n");
}

TEST_F(RegionFileTest, MissingFileLeavesTheTable) {
  struct Missing {
    const char* what;
    std::string mapName;
    std::string printed;
  };
  std::filesystem::create_directory("e1m1.cam");  // not a regular file
  std::filesystem::create_directory("sub");
  WriteFile("sub/deep.cam", "hall 1 main 640 -640 512 -512 300 -100 0 -600 250\n");
  const Missing cases[] = {
      {"no file", "tower", "File tower.cam not found.\n"},
      {"a directory of that name", "e1m1", "File e1m1.cam not found.\n"},
      {"only the current directory is searched", "deep", "File deep.cam not found.\n"},
  };
  for (const Missing& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CameraRegion> region{kSide};
    std::ostringstream out;
    // Nothing was read, so the table keeps kSide; each case prints a not-found line naming the
    // file looked for.
    EXPECT_FALSE(LoadRegions(c.mapName, region, out).whole);
    EXPECT_EQ(region, std::vector<CameraRegion>{kSide});
    EXPECT_EQ(out.str(), c.printed);
  }
}

TEST_F(RegionFileTest, UnsafeMapNamesReadNoFile) {
  struct Unsafe {
    std::string mapName;
    std::string shown;
  };
  std::filesystem::create_directory("sub");
  WriteFile("sub/deep.cam", "hall 1 main 640 -640 512 -512 300 -100 0 -600 250\n");
  WriteFile(".cam", "hall 1 main 640 -640 512 -512 300 -100 0 -600 250\n");
  WriteFile(".hidden.cam", "hall 1 main 640 -640 512 -512 300 -100 0 -600 250\n");
  // Each name is refused before any file is opened, even where a matching file exists
  // (sub/deep.cam, .cam, .hidden.cam): an empty name, a separator of either kind, a leading dot,
  // control bytes and a byte past seven bits. In the message each such byte shows as ?, so no raw
  // newline or escape reaches the terminal.
  const Unsafe cases[] = {
      {"", ""},
      {"sub/deep", "sub/deep"},
      {"sub\\deep", "sub\\deep"},
      {"../tower", "../tower"},
      {".hidden", ".hidden"},
      {std::string("a\nb"), "a?b"},
      {std::string("a\x7F"
                   "b"),
       "a?b"},
      {std::string("a\x1B"
                   "[2J"),
       "a?[2J"},
      {std::string("x\0y", 3), "x?y"},
      {std::string("/etc/passwd"), "/etc/passwd"},
      {std::string("\xA4/x"), "?/x"},
  };
  for (const Unsafe& c : cases) {
    SCOPED_TRACE(c.shown);
    std::vector<CameraRegion> region{kSide};
    std::ostringstream out;
    EXPECT_FALSE(LoadRegions(c.mapName, region, out).whole);
    EXPECT_EQ(region, std::vector<CameraRegion>{kSide});
    EXPECT_EQ(out.str(), "Map name " + c.shown + " is not a plain file name; no region file read.\n");
  }
}

// What LoadRegions reported in a child process.
struct ChildRead {
  int status = -1;  // 0: false, table kept; 1: true; 2: table changed; 99: could not drop privileges
  // Everything the child's LoadRegions wrote to its stream, passed back through the pipe.
  std::string printed;
};

// Reads a region file as an unprivileged user (root opens any file), in a
// child process, starting from the table {kSide}.
ChildRead ReadAsNobody(const std::string& mapName) {
  // status stays -1 when the pipe cannot be made or the child ends without a normal exit.
  ChildRead r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  const pid_t pid = fork();
  // The child process does the read, so dropping root there leaves the test process as it was.
  if (pid == 0) {
    close(fds[0]);
    // Group before user: once the user id is no longer root, setgid would fail.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    std::vector<CameraRegion> region{kSide};
    std::ostringstream out;
    const bool whole = LoadRegions(mapName, region, out).whole;
    const std::string text = out.str();
    // Exit 98 flags a short write to the pipe, which matches none of the statuses the tests
    // accept.
    if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(98);
    _exit(whole ? 1 : region == std::vector<CameraRegion>{kSide} ? 0 : 2);
  }
  // The parent closes its write end so that read returns 0 once the child exits; otherwise the
  // loop would block.
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.printed.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

TEST_F(RegionFileTest, UnopenableFileGetsTheFileErrorText) {
  // Group and others get execute on the scratch directory, so the child, running as another user,
  // can reach locked.cam by name.
  std::filesystem::permissions(scratch_.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_exec);
  WriteFile("locked.cam", "hall 1 main 640 -640 512 -512 300 -100 0 -600 250\n");
  // With no permission bits, opening fails for anyone but root, which is why the read runs in a
  // child without root.
  std::filesystem::permissions("locked.cam", std::filesystem::perms::none);
  const ChildRead r = ReadAsNobody("locked");
  ASSERT_NE(r.status, 99) << "cannot drop privileges";
  EXPECT_EQ(r.status, 0);
  // Expected: the table kept (status 0) and this fixed text rather than a not-found line.
  EXPECT_EQ(r.printed,
            "Some file may not be properly closed. Maybe Windows did not finish writing\n"
            "yet. I suggest writing KEL alone, with no parameters. This may help.\n"
            "Try again, it will probably work. Apologies for the inconvenience.\n");
}

TEST_F(RegionFileTest, LoadRegionsCountsWhatCanBePlacedBy) {
  struct Count {
    const char* what;
    const char* text;  // nullptr: no file
    int32_t loaded;
  };
  // loaded counts the whole regions read even when the file is incomplete; a bad count, a missing
  // file or a refused name all give 0.
  const Count cases[] = {
      {"whole file", "hall 2 a 1 0 1 0 1 0 5 5 5 b 1 0 1 0 1 0 6 6 6", 2},
      {"some regions", "hall 3 a 1 0 1 0 1 0 5 5 5 b 1 0", 1},
      {"no whole region", "hall 3 a 1 0", 0},
      {"a count of none", "hall 0", 0},
      {"no count", "hall", 0},
      {"no file", nullptr, 0},
  };
  for (const Count& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing first makes sure the no-file row finds no file left by an earlier row.
    std::filesystem::remove("tower.cam");
    if (c.text != nullptr) WriteFile("tower.cam", c.text);
    std::vector<CameraRegion> region{kSide};
    std::ostringstream out;
    EXPECT_EQ(LoadRegions("tower", region, out).loaded, c.loaded);
  }
  std::vector<CameraRegion> region;
  std::ostringstream out;
  // A name refused as not plain loads 0 regions.
  EXPECT_EQ(LoadRegions("../tower", region, out).loaded, 0);
}

}  // namespace
}  // namespace kel::camera
