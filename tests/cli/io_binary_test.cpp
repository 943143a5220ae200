// The built program's promises about files, streams and interruptions:
// failed writes to standard output, "-" for standard input and output, what
// is not a demo, interrupted runs, and two runs racing for one name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../edit/edit_support.h"
#include "cli/long_commands.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

const std::string kKel = KEL_BINARY;

// Runs a shell line in the current directory; keeps its standard output.
Outcome Shell(const std::string& line) { return RunShell(line); }

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Every file name in the current directory, hidden ones included.
std::vector<std::string> Names(const std::string& folder = ".") {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A demo of two levels, small and whole.
void WriteDemo(const std::string& path) { WriteFileBytes(path, MakeDemo(Join({Level("e1m1"), Level("e1m2")}))); }

TEST(IoBinaryTest, AFailedWriteToStandardOutputFailsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ScratchDir dir;
  WriteDemo("x.dem");
  ASSERT_EQ(Shell(kKel + " -t x >/dev/null").status, 0);
  const char* lines[] = {
      "--info x.dem",     "--info --json x.dem",  "--text x.dem", "--text x.dem -", "--cut x.dem - 0 end",
      "--repair x.dem -", "--join - x.dem x.dem", "-b x",         "-s x 21",
  };
  for (const char* args : lines) {
    SCOPED_TRACE(args);
    // Standard error goes to the pipe, standard output to the full device.
    const Outcome o = Shell(kKel + " " + args + " 2>&1 >/dev/full");
    EXPECT_EQ(o.status, 1);
    // The demo's two levels are joined by a DISCONNECT, which the editing
    // commands name as they mend it; the write error comes last.
    EXPECT_TRUE(o.out.ends_with("kel: write error: No space left on device\n")) << o.out;
    EXPECT_EQ(o.out.find("write error"), o.out.rfind("write error")) << o.out;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"x.blk", "x.dem"}));
}

TEST(IoBinaryTest, DashIsStandardInputAndOutput) {
  ScratchDir dir;
  WriteDemo("x.dem");
  const std::string demo = Text(ReadFileBytes("x.dem"));
  // Reading a pipe gives what reading the file gives.
  EXPECT_EQ(Shell("cat x.dem | " + kKel + " --text -").out, Shell(kKel + " --text x.dem").out);
  const Outcome info = Shell("cat x.dem | " + kKel + " --info -");
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out.substr(0, 15), "standard input\n");
  EXPECT_EQ(Shell("cat x.dem | " + kKel + " --events -").out, Shell(kKel + " --events x.dem").out);
  const Outcome page = Shell("cat x.dem | " + kKel + " --report - - 2>/dev/null");
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(page.out.rfind("<!DOCTYPE html>", 0), 0u);
  // Demos to standard output carry only the demo; the reports go to standard error.
  struct Case {
    const char* name;
    std::string piped, named;  // the same command through "-" and through files
  };
  const Case cases[] = {
      {"cut", "cat x.dem | " + kKel + " --cut - - 0 1 2>/dev/null >piped.dem", kKel + " --cut x.dem named.dem 0 1"},
      {"repair", "cat x.dem | " + kKel + " --repair - - 2>/dev/null >piped.dem", kKel + " --repair x.dem named.dem"},
      {"join", kKel + " --join - x.dem x.dem 2>/dev/null >piped.dem", kKel + " --join named.dem x.dem x.dem"},
      {"text and build", kKel + " --text x.dem - | " + kKel + " --build - - >piped.dem",
       kKel + " --text x.dem t.txt && " + kKel + " --build t.txt named.dem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Shell(c.piped).status, 0);
    ASSERT_EQ(Shell(c.named + " >/dev/null").status, 0);
    EXPECT_EQ(ReadFileBytes("piped.dem"), ReadFileBytes("named.dem"));
    EXPECT_FALSE(ReadFileBytes("piped.dem").empty());
    fs::remove("piped.dem");
    fs::remove("named.dem");
    fs::remove("t.txt");
  }
  EXPECT_EQ(Text(ReadFileBytes("x.dem")), demo);
  EXPECT_EQ(Names(), (std::vector<std::string>{"x.dem"}));  // no file named "-", nothing spooled left
}

TEST(IoBinaryTest, WhatIsNotADemoIsRefusedWithNothingWritten) {
  ScratchDir dir;
  WriteDemo("x.dem");
  ASSERT_EQ(Shell(kKel + " --text x.dem t.txt").status, 0);
  WriteFileBytes("empty.dem", {});
  struct Input {
    const char* file;
    const char* line;  // after "kel: FILE: "
  };
  const Input inputs[] = {
      {"t.txt", "this is kel's text form; kel --build makes a demo of it"},
      {"empty.dem", "not a demo: the file is empty"},
  };
  for (const Input& in : inputs) {
    const std::string f = in.file;
    const std::vector<std::vector<std::string>> commands = {
        {"--info", f},  {"--text", f, "o.txt"},          {"--repair", f, "o.dem"},    {"--cut", f, "o.dem", "0", "end"},
        {"--split", f}, {"--join", "o.dem", "x.dem", f}, {"--path", f, "1", "o.svg"}, {"--regions", f, "1"},
    };
    for (const std::vector<std::string>& args : commands) {
      SCOPED_TRACE(args[0] + " " + f);
      std::ostringstream out, err;
      EXPECT_EQ(cli::RunLongCommand(args, command::Console{out, err, false}), 1);
      EXPECT_EQ(err.str(), "kel: " + f + ": " + in.line + "\n");
      EXPECT_EQ(Names(), (std::vector<std::string>{"empty.dem", "t.txt", "x.dem"}));
    }
    // The same through standard input.
    const Outcome o = Shell(kKel + " --info - <" + f + " 2>&1");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, std::string("kel: standard input: ") + in.line + "\n");
  }
}

// A child kel with its standard input from `in` (a descriptor, or -1 for
// none), its standard output to `out` and its standard error to `errors`.
pid_t Start(const std::vector<std::string>& args, int in, const std::string& out,
            const std::string& errors = "err.txt") {
  const pid_t pid = fork();
  if (pid == 0) {
    if (in >= 0) dup2(in, STDIN_FILENO);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, STDOUT_FILENO);
    dup2(e, STDERR_FILENO);
    setenv("TMPDIR", fs::current_path().c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(kKel.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kKel.c_str(), argv.data());
    _exit(98);
  }
  return pid;
}

// The exit status, or -1 when the child did not exit.
int Wait(pid_t pid) {
  int raw = 0;
  waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Stops the child as soon as `ready` holds, sends `signal`, lets it go on and
// returns its exit status; -2 when it ended before `ready` held.
template <typename Ready>
int Interrupt(pid_t pid, int signal, Ready ready) {
  for (;;) {
    if (ready()) break;
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) return -2;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(pid, SIGSTOP);
  kill(pid, signal);
  kill(pid, SIGCONT);
  return Wait(pid);
}

bool HasTemporaryFile() {
  for (const std::string& name : Names())
    if (name.find(".kel-") != std::string::npos || name.rfind("kel-stdin-", 0) == 0) return true;
  return false;
}

// True when the child `pid` holds a file that has no name (an unnamed
// temporary file, or one removed while open).
bool HoldsUnnamedFile(pid_t pid) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(e.path(), ec).string();
    if (!ec && target.ends_with(" (deleted)")) return true;
  }
  return false;
}

// The child has begun writing its temporary file, named or not.
auto Writing(pid_t pid) {
  return [pid] { return HasTemporaryFile() || HoldsUnnamedFile(pid); };
}

int64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

TEST(IoBinaryTest, AnInterruptedRunLeavesEverythingAsItWas) {
  ScratchDir dir;
  ASSERT_EQ(RunChild(KELGEN_BINARY, {"big", "-mb", "100"}, [] { return true; }).status, 0);
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  const int64_t bigSize = SizeOf("big.dem");

  // A new demo written after what its file held is cut back to it.
  WriteFileBytes("out.dem", earlier);
  pid_t pid = Start({"-1", "big", "out"}, -1, "stdout.txt");
  EXPECT_EQ(Interrupt(pid, SIGINT, [] { return SizeOf("out.dem") > 1000; }), 130);
  EXPECT_EQ(ReadFileBytes("out.dem"), earlier);
  EXPECT_EQ(Text(ReadFileBytes("err.txt")),
            "kel: out.dem already holds 7 bytes; the new demo follows them\nkel: interrupted (SIGINT)\n");

  // A new demo under a new name is taken away.
  pid = Start({"-z", "big", "fresh"}, -1, "stdout.txt");
  EXPECT_EQ(Interrupt(pid, SIGHUP, [] { return SizeOf("fresh.dem") > 1000; }), 129);
  EXPECT_FALSE(Exists("fresh.dem"));

  // A long command's temporary file is removed.
  pid = Start({"--text", "big.dem", "big.txt"}, -1, "stdout.txt");
  EXPECT_EQ(Interrupt(pid, SIGTERM, Writing(pid)), 143);
  EXPECT_EQ(Text(ReadFileBytes("err.txt")), "kel: interrupted (SIGTERM)\n");

  // Standard input held in a temporary file while it is read.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid = Start({"--cut", "-", "cut.dem", "0", "end"}, fds[0], "stdout.txt");
  close(fds[0]);
  const Bytes whole = ReadFileBytes("big.dem");
  const Bytes half(whole.begin(), whole.begin() + 1000000);
  ASSERT_EQ(write(fds[1], half.data(), half.size()), static_cast<ssize_t>(half.size()));
  EXPECT_EQ(Interrupt(pid, SIGINT, Writing(pid)), 130);
  close(fds[1]);

  EXPECT_FALSE(HasTemporaryFile());
  EXPECT_EQ(SizeOf("big.dem"), bigSize);
  EXPECT_EQ(Names(), (std::vector<std::string>{"big.blk", "big.dem", "err.txt", "out.dem", "stdout.txt"}));
}

TEST(IoBinaryTest, ASplitInterruptedPastFiveHundredTwelvePartsLeavesNothing) {
  // Each finished part waits under a temporary name until all are written:
  // more of them than the undo table once held.
  ScratchDir dir;
  Specs levels;
  for (int k = 0; k < 600; ++k) {
    const Specs level = Level("e" + std::to_string(k));
    levels.insert(levels.end(), level.begin(), level.end());
  }
  WriteFileBytes("many.dem", MakeDemo(levels));
  const auto temporaries = [] {
    int n = 0;
    for (const std::string& name : Names()) n += name.find(".kel-") != std::string::npos;
    return n;
  };
  const pid_t pid = Start({"--split", "many.dem"}, -1, "stdout.txt");
  const int status = Interrupt(pid, SIGTERM, [&] { return temporaries() > 520; });
  if (status == -2) GTEST_SKIP() << "the split ended before it could be interrupted";
  EXPECT_EQ(status, 143);
  EXPECT_EQ(temporaries(), 0);
  // All parts or none: none, unless the signal came after the last was named.
  const size_t files = Names().size();
  EXPECT_TRUE(files == 3 || files == 603) << files;
}

TEST(IoBinaryTest, AKilledRunLeavesNoTemporaryFile) {
  // SIGKILL cannot be caught: only a file that never had a name leaves nothing.
  ScratchDir dir;
  ASSERT_EQ(RunChild(KELGEN_BINARY, {"big", "-mb", "60"}, [] { return true; }).status, 0);
#ifdef O_TMPFILE
  const int probe = open(".", O_TMPFILE | O_RDWR, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system has no unnamed files";
  close(probe);
#endif
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"text", {"--text", "big.dem", "big.txt"}},
      {"repair", {"--repair", "big.dem", "fixed.dem"}},
      {"protocol", {"--protocol", "999", "big.dem", "converted.dem"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t pid = Start(c.args, -1, "stdout.txt");
    EXPECT_EQ(Interrupt(pid, SIGKILL, Writing(pid)), -1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"big.blk", "big.dem", "err.txt", "stdout.txt"}));
  }
  // Standard input's copy, while it is being made.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = Start({"--info", "-"}, fds[0], "stdout.txt");
  close(fds[0]);
  const Bytes whole = ReadFileBytes("big.dem");
  ASSERT_EQ(write(fds[1], whole.data(), 1000000), 1000000);
  EXPECT_EQ(Interrupt(pid, SIGKILL, Writing(pid)), -1);
  close(fds[1]);
  EXPECT_EQ(Names(), (std::vector<std::string>{"big.blk", "big.dem", "err.txt", "stdout.txt"}));
}

TEST(IoBinaryTest, ThirtyRacesForOneNameHaveOneWinnerEach) {
  // Two runs started together for one new name, again and again: whether
  // the second finds the name at its first check or only when placing its
  // file, exactly one wins, and the winner's file is whole.
  ScratchDir dir;
  ASSERT_EQ(RunChild(KELGEN_BINARY, {"mid", "-mb", "2"}, [] { return true; }).status, 0);
  ASSERT_EQ(Shell(kKel + " --protocol 999 mid.dem reference.dem").status, 0);
  const Bytes reference = ReadFileBytes("reference.dem");
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const pid_t a = Start({"--protocol", "999", "mid.dem", "same.dem"}, -1, "a.out", "a.err");
    const pid_t b = Start({"--protocol", "999", "mid.dem", "same.dem"}, -1, "b.out", "b.err");
    const int sa = Wait(a), sb = Wait(b);
    ASSERT_EQ(std::min(sa, sb), 0) << sa << " " << sb;
    ASSERT_EQ(std::max(sa, sb), 1) << sa << " " << sb;
    EXPECT_EQ(Text(ReadFileBytes(sa == 0 ? "b.err" : "a.err")),
              "kel: same.dem: already exists (--force replaces it)\n");
    EXPECT_EQ(ReadFileBytes("same.dem"), reference);
    EXPECT_FALSE(HasTemporaryFile());
    fs::remove("same.dem");
  }
}

// A disk that fills up under a switch: the file size limit stands in for it
// (its signal ignored, a write past it fails with EFBIG).
auto FileSizeLimit(rlim_t bytes) {
  return [bytes] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
}

TEST(IoBinaryTest, AFullDiskUnderASwitchLeavesNothingPartlyWritten) {
  ScratchDir dir;
  ASSERT_EQ(RunChild(KELGEN_BINARY, {"big", "-mb", "1"}, [] { return true; }).status, 0);
  const Bytes demo = ReadFileBytes("big.dem");
  const Bytes table = ReadFileBytes("big.blk");
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  struct Case {
    std::vector<std::string> args;
    rlim_t limit;  // -k edits its input in place first: its limit leaves room for that
  };
  const rlim_t half = demo.size() / 2, aboveInput = demo.size() + 8192;
  const Case cases[] = {
      {{"-c", "big", "out", "0-5000"}, half},
      {{"-1", "big", "out"}, half},
      {{"-z", "big", "out"}, half},
      {{"-m", "big", "out", "1"}, half},
      {{"-k", "big", "out", "1"}, aboveInput},
  };
  for (const Case& c : cases) {
    for (const bool appended : {false, true}) {
      SCOPED_TRACE(c.args[0] + (appended ? " after earlier bytes" : " to a new name"));
      if (appended) WriteFileBytes("out.dem", earlier);
      const Outcome o = RunChild(kKel, c.args, FileSizeLimit(c.limit));
      EXPECT_EQ(o.status, 1);
      EXPECT_TRUE(o.out.ends_with("Write error on out.dem.\n")) << o.out;
      // A new demo is taken away; one written after earlier bytes is cut back to them.
      if (appended)
        EXPECT_EQ(ReadFileBytes("out.dem"), earlier);
      else
        EXPECT_FALSE(Exists("out.dem"));
      EXPECT_FALSE(HasTemporaryFile());
      fs::remove("out.dem");
      fs::remove("out.blk");
      WriteFileBytes("big.dem", demo);  // -k cleaned it in place
      WriteFileBytes("big.blk", table);
    }
  }
}

TEST(IoBinaryTest, ABlockfileThatCannotBeWrittenWholeIsRemoved) {
  ScratchDir dir;
  ASSERT_EQ(RunChild(KELGEN_BINARY, {"big", "-mb", "1"}, [] { return true; }).status, 0);
  fs::remove("big.blk");
  const Outcome t = RunChild(kKel, {"-t", "big"}, FileSizeLimit(4096));
  EXPECT_EQ(t.status, 1);
  EXPECT_TRUE(t.out.ends_with("Write error on big.blk.\n")) << t.out.substr(t.out.size() - 100);
  EXPECT_FALSE(Exists("big.blk"));
  // A blockfile too short to hold its count, or its entries, is no count of blocks.
  for (const Bytes& shortTable : {Bytes{}, Bytes{7, 0}, Bytes{3, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0}}) {
    WriteFileBytes("big.blk", shortTable);
    const Outcome b = RunChild(kKel, {"-b", "big"}, [] { return true; });
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(b.out, "Blockfile big.blk does not match big.dem. Generate it again with -t.\n");
  }
}

// A block's head: length field, then three zero angles.
Bytes BlockHead(uint32_t length) {
  return {static_cast<uint8_t>(length),
          static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length >> 16),
          static_cast<uint8_t>(length >> 24),
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0};
}

TEST(IoBinaryTest, ADemoPastTwoGibibytesHasNoBlockfile) {
  // Sparse: one block of nearly 2 GiB (a hole), then one that ends past what
  // a blockfile entry holds. Only the length fields are read.
  ScratchDir dir;
  Bytes head = {'-', '1', '\n'};
  const Bytes first = BlockHead(1);
  head.insert(head.end(), first.begin(), first.end());
  head.push_back(0x01);  // NOP
  const int64_t bigStart = static_cast<int64_t>(head.size());
  const uint32_t bigLength = 0x7FFFFFFFu - static_cast<uint32_t>(bigStart) - 16 - 100;
  const Bytes big = BlockHead(bigLength);
  head.insert(head.end(), big.begin(), big.end());
  WriteFileBytes("huge.dem", head);
  const int64_t lastStart = bigStart + 16 + bigLength;
  if (truncate("huge.dem", lastStart) != 0) GTEST_SKIP() << "no room for a sparse file of 2 GiB";
  Bytes last = BlockHead(400);
  last.insert(last.end(), 400, 0x01);
  {
    std::ofstream f("huge.dem", std::ios::binary | std::ios::app);
    f.write(reinterpret_cast<const char*>(last.data()), static_cast<std::streamsize>(last.size()));
  }
  ASSERT_EQ(SizeOf("huge.dem"), lastStart + 416);

  const Outcome t = Shell(kKel + " -t huge");
  EXPECT_EQ(t.status, 1);
  EXPECT_TRUE(t.out.ends_with("Done.\nBlockfile offsets stop at 2 GiB; huge.dem is longer.\n")) << t.out;
  EXPECT_FALSE(Exists("huge.blk"));
  // The long commands read it whole, with 64-bit offsets.
  const Outcome info = Shell(kKel + " --info huge.dem");
  EXPECT_NE(info.out.find("  blocks        3, the file ends after the last one\n"), std::string::npos) << info.out;
}

TEST(IoBinaryTest, EveryErrorNamesItsFile) {
  ScratchDir dir;
  WriteDemo("x.dem");
  struct Case {
    const char* args;
    const char* err;
  };
  // Standard input, empty here, is called so; a name without its ".dem" points to the demo.
  const char* kEmpty = "kel: standard input: not a demo: the file is empty\n";
  const char* kMeant = "kel: x: No such file or directory (did you mean x.dem?)\n";
  const Case cases[] = {
      {"--info -", kEmpty},
      {"--repair - o.dem", kEmpty},
      {"--cut - o.dem 0 end", kEmpty},
      {"--join o.dem x.dem -", kEmpty},
      {"--text -", kEmpty},
      {"--events -", kEmpty},
      {"--report - o.html", kEmpty},
      {"--regions - 1", kEmpty},
      {"--path - 1 o.svg", kEmpty},
      {"--protocol 999 - o.dem", "kel: standard input: not a demo (no line feed in its first 16 bytes)\n"},
      {"--split -", "kel: standard input: --split needs a file: its parts are named after it\n"},
      {"--info x", kMeant},
      {"--repair x o.dem", kMeant},
      {"--cut x o.dem 0 end", kMeant},
      {"--split x", kMeant},
      {"--join o.dem x x.dem", kMeant},
      {"--text x", kMeant},
      {"--events x", kMeant},
      {"--report x o.html", kMeant},
      {"--path x 1", kMeant},
      {"--regions x 1", kMeant},
      {"--protocol 999 x o.dem", kMeant},
      {"--info y", "kel: y: No such file or directory\n"},  // no y.dem either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = Shell(kKel + " " + c.args + " 2>&1 >/dev/null </dev/null");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, c.err);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"x.dem"}));
}

TEST(IoBinaryTest, TheTextOfADemoIsNotAppendedToIt) {
  ScratchDir dir;
  WriteDemo("x.dem");
  const Bytes demo = ReadFileBytes("x.dem");
  for (const char* redirect : {">>x.dem", "1<>x.dem"}) {
    SCOPED_TRACE(redirect);
    const Outcome o = Shell(kKel + " --text x.dem 2>&1 " + redirect);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "kel: standard output is also an input; give another output name\n");
    EXPECT_EQ(ReadFileBytes("x.dem"), demo);
  }
  // Another file on standard output is written as before.
  EXPECT_EQ(Shell(kKel + " --text x.dem >t.txt").status, 0);
  EXPECT_FALSE(ReadFileBytes("t.txt").empty());
}

TEST(IoBinaryTest, OfTwoRunsRacingForOneNameExactlyOneWins) {
  ScratchDir dir;
  ASSERT_EQ(RunChild(KELGEN_BINARY, {"mid", "-mb", "10"}, [] { return true; }).status, 0);
  const std::string text = Shell(kKel + " --text mid.dem").out;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const pid_t a = Start({"--text", "mid.dem", "same.txt"}, -1, "a.out", "a.err");
    const pid_t b = Start({"--text", "mid.dem", "same.txt"}, -1, "b.out", "b.err");
    const int sa = Wait(a), sb = Wait(b);
    ASSERT_EQ((sa == 0) + (sb == 0), 1) << sa << " " << sb;
    EXPECT_EQ(sa + sb, 1);
    EXPECT_EQ(Text(ReadFileBytes(sa == 0 ? "b.err" : "a.err")),
              "kel: same.txt: already exists (--force replaces it)\n");
    EXPECT_EQ(Text(ReadFileBytes("same.txt")), text);
    EXPECT_FALSE(HasTemporaryFile());
    fs::remove("same.txt");
  }
}

// Runs kel with its standard output on a terminal of its own; returns the
// exit status, with standard error in `errors` and, when asked, what the
// terminal received in `shown`.
int OnATerminal(const std::vector<std::string>& args, std::string* errors, std::string* shown = nullptr) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const std::string slave = ptsname(master);
  const pid_t pid = fork();
  if (pid == 0) {
    const int terminal = open(slave.c_str(), O_WRONLY | O_NOCTTY);
    const int e = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(terminal, STDOUT_FILENO);
    dup2(e, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(kKel.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kKel.c_str(), argv.data());
    _exit(98);
  }
  // Drain the terminal so the child never blocks on it.
  std::thread drain([master, shown] {
    char buf[4096];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0)
      if (shown != nullptr) shown->append(buf, static_cast<size_t>(n));
  });
  const int status = Wait(pid);
  drain.join();  // ends when the terminal is closed on the child's side, after all it was sent
  close(master);
  *errors = Text(ReadFileBytes("err.txt"));
  return status;
}

TEST(IoBinaryTest, ADemoIsNeverWrittenToATerminal) {
  ScratchDir dir;
  WriteDemo("x.dem");
  ASSERT_EQ(Shell(kKel + " --text x.dem t.txt").status, 0);
  const std::vector<std::vector<std::string>> demos = {
      {"--cut", "x.dem", "-", "0", "end"}, {"--repair", "x.dem", "-"},          {"--join", "-", "x.dem", "x.dem"},
      {"--build", "t.txt", "-"},           {"--build", "t.txt", "/dev/stdout"},
  };
  for (const std::vector<std::string>& args : demos) {
    SCOPED_TRACE(args[0]);
    std::string errors;
    EXPECT_EQ(OnATerminal(args, &errors), 1);
    const bool dash = std::find(args.begin(), args.end(), "-") != args.end();
    EXPECT_EQ(errors, std::string("kel: ") + (dash ? "" : "/dev/stdout: ") +
                          "standard output is a terminal; a demo goes to a file or a pipe\n");
  }
  std::string errors;
  EXPECT_EQ(OnATerminal({"--text", "x.dem", "-"}, &errors), 0);  // a text may be read there
  EXPECT_EQ(errors, "");
}

TEST(IoBinaryTest, ADemosControlCharactersAreShownNotObeyedOnATerminal) {
  // A print that would write the clipboard (OSC 52) and a name that would
  // clear the screen.
  ScratchDir dir;
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {PrintMsg("\x1B]52;c;aGk=\x07hi\n"), UpdateName(0, "\x1B[2Jbob")});
  demo.Write(".", "x");
  std::string errors, shown;
  EXPECT_EQ(OnATerminal({"-s", "x", "21"}, &errors, &shown), 0);
  EXPECT_EQ(shown.find('\x1B'), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
  EXPECT_NE(shown.find("\xE2\x86\x90]52;c;aGk=\xE2\x80\xA2hi"), std::string::npos) << shown;  // ESC as ←, BEL as •
  EXPECT_NE(shown.find("\xE2\x86\x90[2Jbob"), std::string::npos) << shown;
  // Through a pipe the bytes stay exactly the demo's.
  const std::string piped = Shell(kKel + " -s x 21").out;
  EXPECT_NE(piped.find("\x1B]52;c;aGk=\x07hi\n"), std::string::npos) << piped;
  EXPECT_NE(piped.find("\x1B[2Jbob"), std::string::npos) << piped;
}

TEST(IoBinaryTest, StandardInputNamesNoOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--build", "-"},
       "kel --build: give OUT.dem (or -) when the text comes from standard input\n"
       "usage: kel --build TEXT [OUT.dem] [--fit-blocks] [--keep-damage] [--force]\n"},
      {{"--path", "-", "1"},
       "kel --path: give OUT.svg (or -) when the demo comes from standard input\n"
       "usage: kel --path DEMO.dem ENTITY [OUT.svg] [--from TIME] [--to TIME] [--force]\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunLongCommand(c.args, command::Console{out, err, false}), 2);
    EXPECT_EQ(err.str(), c.err);
  }
}

TEST(IoBinaryTest, ASwitchSaysWhyItCannotWrite) {
  ScratchDir dir;
  TinyDemo demo;
  demo.AddNoopBlock(10).AddNoopBlock(0).AddNoopBlock(5);
  demo.Write(".", "x");
  const RunResult r = RunKel({"-c", "x", "out/x", "0-1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "Copying blocks...\n"
            "Some file may not be properly closed. Maybe Windows did not finish writing\n"
            "yet. I suggest writing KEL alone, with no parameters. This may help.\n"
            "Try again, it will probably work. Apologies for the inconvenience.\n");
  EXPECT_EQ(r.err, "kel: out/x.dem: No such file or directory\n");
}

// A demo refused part way (a level in a protocol kel does not decode) may
// already have sent its first blocks to standard output: the error says how
// much, and "nothing written" only when nothing was.
TEST(IoBinaryTest, ARefusedRepairSaysWhatStandardOutputHolds) {
  ScratchDir dir;
  const Bytes near = ServerInfo(15, 2, 1, "Near", {"maps/near.bsp"}, {});
  const Bytes far = ServerInfo(99, 2, 1, "Far", {"maps/far.bsp"}, {});
  struct Case {
    int blocks;  // of 1 KiB before the level it refuses
    bool sent;
  };
  for (const Case c : {Case{4, false}, Case{3000, true}}) {
    SCOPED_TRACE(c.blocks);
    TinyDemo demo;
    demo.AddBlock({0, 0, 0}, {near});
    for (int i = 0; i < c.blocks; ++i) demo.AddBlock({0, 0, 0}, {Time(static_cast<float>(i)), Bytes(1024, 0x01)});
    demo.AddBlock({0, 0, 0}, {far, Bytes{0x60}});
    demo.Write(".", "x", false);
    const Outcome o = Shell(kKel + " --repair x.dem - 2>err.txt");
    EXPECT_EQ(o.status, 1);
    const std::string err = Text(ReadFileBytes("err.txt"));
    const std::string refusal = "kel: x.dem: protocol 99 (block " + std::to_string(c.blocks + 1) +
                                "): its messages are not decoded, so it cannot be mended; ";
    if (!c.sent) {
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(err, refusal + "nothing written\n");
      continue;
    }
    ASSERT_FALSE(o.out.empty());
    EXPECT_EQ(o.out, Text(ReadFileBytes("x.dem")).substr(0, o.out.size()));
    EXPECT_EQ(err, refusal + "the first " + std::to_string(o.out.size()) +
                       " bytes, already written to standard output, are not a whole demo\n");
  }
}

}  // namespace
}  // namespace kel::test
