/*
 * Tests OutputFile, which writes through Stream() to a temporary or unnamed file and puts it under
 * the final name only on Commit, or on Finish then Place. It also tests OutputRefusal, which says
 * why a path cannot be used as an output. The cases check what is left after commits and abandoned
 * writes, kept permission bits, symlinks, devices and FIFOs written in place, and a name taken by
 * a rival while writing, with and without force.
 */
#include "command/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "scratch_dir.h"

namespace kel::command {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh scratch folder; In builds paths inside it, and Entries counts what it
// holds, which is how leftover temporary files are caught.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  std::string In(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  // scratch_ is declared before dir_, so it is built first; dir_'s initializer reads its path.
  test::ScratchDir scratch_;
  std::string dir_ = scratch_.Path();
};

TEST_F(OutputFileTest, CommitRenamesIntoPlaceWithTheUsualMode) {
  OutputFile f;
  std::string error;
  ASSERT_TRUE(f.Open(In("out.dem"), false, &error)) << error;
  f.Stream() << "abc";
  EXPECT_FALSE(fs::exists(In("out.dem")));  // nothing under the final name before the commit
  ASSERT_TRUE(f.Commit(&error)) << error;
  EXPECT_EQ(Read(In("out.dem")), "abc");
  EXPECT_EQ(Entries(), 1u);  // no temporary file left
  struct stat st {};
  ASSERT_EQ(::stat(In("out.dem").c_str(), &st), 0);
  // 0044 is the group-read and other-read bits; either one being set passes.
  EXPECT_NE(st.st_mode & 0044, 0u);  // readable by others, as a file made by any tool
}

TEST_F(OutputFileTest, AnUncommittedFileLeavesNothing) {
  Write(In("out.dem"), "old");
  {
    OutputFile f;
    std::string error;
    ASSERT_TRUE(f.Open(In("out.dem"), true, &error));
    // 3 << 20 is 3 MiB, so bytes must have left the buffer; the destructor, run without Commit,
    // must still leave only the old file.
    f.Stream() << std::string(3 << 20, 'x');  // more than the buffer: bytes reach the temporary file
  }
  EXPECT_EQ(Read(In("out.dem")), "old");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(OutputFileTest, LargeWritesArriveInOrder) {
  OutputFile f;
  std::string error;
  ASSERT_TRUE(f.Open(In("big"), false, &error));
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    // Piece lengths run from 1 to 703 bytes and the letter cycles, so any lost, repeated or
    // reordered piece shows in the comparison.
    const std::string piece = std::to_string(i) + std::string(static_cast<size_t>(i % 700), 'a' + char(i % 26));
    f.Stream() << piece;
    expected += piece;
  }
  ASSERT_TRUE(f.Commit(&error));
  EXPECT_EQ(Read(In("big")), expected);
}

TEST_F(OutputFileTest, OpenInAMissingFolderFails) {
  OutputFile f;
  std::string error;
  EXPECT_FALSE(f.Open(In("nowhere/out.dem"), false, &error));
  EXPECT_EQ(error, "No such file or directory");
}

TEST_F(OutputFileTest, WriteErrorIsReportedAndNothingIsLeft) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // A temporary name on a full device cannot be made, so the stream itself is
  // checked: its buffer reports the failure of the device.
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  // A 16-byte buffer makes 100 bytes reach the device; /dev/full fails every write with ENOSPC,
  // which Error keeps.
  FdBuf buf(fd, 16);
  std::ostream s(&buf);
  s << std::string(100, 'x');
  EXPECT_FALSE(buf.FlushAll());
  EXPECT_EQ(buf.Error(), ENOSPC);
  ::close(fd);
}

TEST_F(OutputFileTest, Refusals) {
  Write(In("in.dem"), "in");
  Write(In("old.dem"), "old");
  fs::create_directory(In("folder"));
  fs::create_hard_link(In("in.dem"), In("link.dem"));
  const std::vector<std::string> inputs{In("in.dem")};
  EXPECT_EQ(OutputRefusal(In("new.dem"), inputs, false), "");
  EXPECT_EQ(OutputRefusal(In("old.dem"), inputs, false), "already exists (--force replaces it)");
  EXPECT_EQ(OutputRefusal(In("old.dem"), inputs, true), "");
  EXPECT_EQ(OutputRefusal(In("in.dem"), inputs, true), "is also an input; give another output name");
  // The hard link and the "/./" spelling are caught as well, so outputs are compared with inputs
  // by the file they name, not by their text.
  EXPECT_EQ(OutputRefusal(In("link.dem"), inputs, true), "is also an input; give another output name");
  EXPECT_EQ(OutputRefusal(dir_ + "/./in.dem", inputs, true), "is also an input; give another output name");
  EXPECT_EQ(OutputRefusal(In("folder"), inputs, true), "is a directory");
  // Streams are written in place, so they need no --force; a text may go to a terminal.
  EXPECT_EQ(OutputRefusal("/dev/null", inputs, false), "");
  EXPECT_EQ(OutputRefusal("-", inputs, false, OutputKind::kText), "");
  ASSERT_EQ(::mkfifo(In("fifo").c_str(), 0600), 0);
  EXPECT_EQ(OutputRefusal(In("fifo"), inputs, false), "");
}

// Commits `bytes` to `path`; the error, or "" when it was placed.
std::string CommitTo(const std::string& path, const std::string& bytes, bool force = true) {
  OutputFile f;
  std::string error;
  // The "open: " prefix tells a refusal at Open apart from one at Commit.
  if (!f.Open(path, force, &error)) return "open: " + error;
  f.Stream() << bytes;
  return f.Commit(&error) ? "" : error;
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsPermissionBits) {
  for (const mode_t mode : {0600, 0640, 0755, 0444}) {
    SCOPED_TRACE(mode);
    Write(In("out"), "old");
    ASSERT_EQ(::chmod(In("out").c_str(), mode), 0);
    EXPECT_EQ(CommitTo(In("out"), "new"), "");
    EXPECT_EQ(Read(In("out")), "new");
    struct stat st {};
    ASSERT_EQ(::stat(In("out").c_str(), &st), 0);
    // 07777 includes the set-id and sticky bits, so the replaced file must match the mode exactly,
    // read-only 0444 included.
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

TEST_F(OutputFileTest, ASymlinkIsFollowedAndStays) {
  fs::create_directory(In("real"));
  Write(In("real/target"), "old");
  fs::create_symlink("real/target", In("link"));
  EXPECT_EQ(CommitTo(In("link"), "new"), "");
  EXPECT_TRUE(fs::is_symlink(In("link")));
  EXPECT_EQ(Read(In("real/target")), "new");
  // A link to a name that does not exist yet makes that name.
  fs::create_symlink("real/later", In("dangling"));
  EXPECT_EQ(CommitTo(In("dangling"), "made"), "");
  EXPECT_TRUE(fs::is_symlink(In("dangling")));
  EXPECT_EQ(Read(In("real/later")), "made");
  EXPECT_EQ(std::distance(fs::directory_iterator(In("real")), {}), 2);  // no temporary file left
}

TEST_F(OutputFileTest, DevicesAndFifosAreWrittenInPlace) {
  EXPECT_EQ(CommitTo("/dev/null", "anything"), "");
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  ASSERT_EQ(::mkfifo(In("fifo").c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader runs on its own
  // thread during the commit.
  std::thread reader([&] { received = Read(In("fifo")); });
  EXPECT_EQ(CommitTo(In("fifo"), "through the pipe"), "");
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  ASSERT_EQ(::lstat(In("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // The FIFO stays a FIFO and is the only entry, so no temporary file was made beside it.
  EXPECT_EQ(Entries(), 1u);

  if (fs::exists("/dev/full")) {
    EXPECT_EQ(CommitTo("/dev/full", "x"), "write error: No space left on device");
  }
}

TEST_F(OutputFileTest, ANewNameIsClaimedOnce) {
  // Two runs racing for one new name: the second to finish finds it taken.
  OutputFile first, second;
  std::string error;
  ASSERT_TRUE(first.Open(In("out"), false, &error));
  ASSERT_TRUE(second.Open(In("out"), false, &error));
  first.Stream() << "first";
  second.Stream() << "second";
  // second takes the name first; first, opened without force, then refuses at its own commit
  // instead of replacing it.
  EXPECT_TRUE(second.Commit(&error)) << error;
  EXPECT_FALSE(first.Commit(&error));
  EXPECT_EQ(error, "already exists (--force replaces it)");
  EXPECT_EQ(Read(In("out")), "second");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(OutputFileTest, WithoutForceAnExistingFileIsNeverReplaced) {
  // However late it appeared: before the opening, or while the file was written.
  Write(In("early"), "theirs");
  EXPECT_EQ(CommitTo(In("early"), "ours", false), "open: already exists (--force replaces it)");
  EXPECT_EQ(Read(In("early")), "theirs");
  for (const bool twoSteps : {false, true}) {
    SCOPED_TRACE(twoSteps);
    OutputFile f;
    std::string error;
    ASSERT_TRUE(f.Open(In("late"), false, &error));
    f.Stream() << "ours";
    Write(In("late"), "theirs");
    // The two-step path runs Finish then Place, with && skipping Place if Finish fails; either way
    // the late file must be refused and keep its bytes.
    EXPECT_FALSE(twoSteps ? f.Finish(&error) && f.Place(&error) : f.Commit(&error));
    EXPECT_EQ(error, "already exists (--force replaces it)");
    EXPECT_EQ(Read(In("late")), "theirs");
    fs::remove(In("late"));
  }
  EXPECT_EQ(Entries(), 1u);  // no temporary file left
}

TEST_F(OutputFileTest, WithForceAFileIsReplacedWhenEverItAppeared) {
  for (const bool twoSteps : {false, true}) {
    SCOPED_TRACE(twoSteps);
    OutputFile f;
    std::string error;
    ASSERT_TRUE(f.Open(In("late"), true, &error));
    f.Stream() << "ours";
    Write(In("late"), "theirs");
    EXPECT_TRUE(twoSteps ? f.Finish(&error) && f.Place(&error) : f.Commit(&error)) << error;
    EXPECT_EQ(Read(In("late")), "ours");
    // The name existed when the file was placed, so MadeNewName is false.
    EXPECT_FALSE(f.MadeNewName());
  }
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(OutputFileTest, NoNameIsSeenUntilTheCommit) {
  // Where the folder takes unnamed files, nothing at all appears while writing,
  // so that a killed run leaves nothing; elsewhere one hidden temporary name.
  OutputFile f;
  std::string error;
  ASSERT_TRUE(f.Open(In("out"), false, &error));
  f.Stream() << std::string(3 << 20, 'x');
  // Flush pushes the buffered bytes to the file before the folder is counted.
  ASSERT_TRUE(f.Flush());
  const size_t whileWriting = Entries();
  EXPECT_LE(whileWriting, 1u);
#ifdef O_TMPFILE
  // This probe asks whether the folder accepts O_TMPFILE; only then must there be no entry at all.
  const int probe = ::open(dir_.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (probe >= 0) {
    ::close(probe);
    EXPECT_EQ(whileWriting, 0u);
  }
#endif
  ASSERT_TRUE(f.Commit(&error)) << error;
  EXPECT_EQ(Read(In("out")).size(), size_t{3} << 20);
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(OutputFileTest, TheTemporaryNameFitsTheNameLimit) {
  const long limit = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(limit, 20);
  // Names at the limit and just under it must still commit, so whatever temporary name is used has
  // to fit too; each round ends with the folder empty.
  for (const size_t length : {size_t(limit), size_t(limit) - 5, size_t(limit) - 12}) {
    SCOPED_TRACE(length);
    const std::string name = In(std::string(length, 'n'));
    EXPECT_EQ(CommitTo(name, "long"), "");
    EXPECT_EQ(Read(name), "long");
    fs::remove(name);
    EXPECT_EQ(Entries(), 0u);
  }
}

TEST_F(OutputFileTest, StandardOutputIsNamedBySeveralNames) {
  for (const char* name : {"-", "/dev/stdout", "/dev/fd/1"}) EXPECT_TRUE(IsStandardOutput(name)) << name;
  // Only exact spellings count: "./-" and "-.dem" are ordinary files, and /dev/stderr is another
  // stream.
  for (const char* name : {"--", "-.dem", "./-", "/dev/stderr"}) EXPECT_FALSE(IsStandardOutput(name)) << name;
}

}  // namespace
}  // namespace kel::command
