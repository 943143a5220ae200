/*
 * Tests the interruption handlers in a forked child. UndoOnInterrupt entries arm the removal of a
 * file or its cutting back to a length. A caught signal undoes every entry that is armed and not
 * released, prints one line on standard error and ends with 128 plus the signal number. InChild
 * gives each case its own process, so the signal ends only the child, and the parent checks the
 * status, the error text and the files left behind.
 */
#include "command/interrupt.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace kel::command {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

struct Ended {
  int status = -1;  // the exit status, or -1
  std::string err;
};

// Runs `work` in a child with the handlers installed; its standard error is kept.
template <typename Work>
Ended InChild(Work work) {
  int fds[2];
  // Without a pipe, the default Ended with status -1 fails the check instead of running the work
  // in this process.
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[0]);
    // The handlers are installed after the redirect, so their line goes into the pipe.
    CatchInterruptions();
    // If the work returns without a signal, the child leaves by _exit(0), which skips the exit
    // handlers of the copied process.
    work();
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent has closed its copy of the write end, so read returns 0 once the child exits; the
  // loop would block forever otherwise.
  Ended e;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) e.err.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  // A child ended by a signal rather than by exit keeps status -1.
  if (WIFEXITED(raw)) e.status = WEXITSTATUS(raw);
  return e;
}

TEST(InterruptTest, EachSignalUndoesWhatWasArmedAndEndsWithItsStatus) {
  struct Case {
    int signal;
    int status;
    const char* line;
  };
  // Each status is 128 plus the signal number: SIGINT is 2, so 130.
  const Case cases[] = {
      {SIGINT, 130, "kel: interrupted (SIGINT)\n"},
      {SIGTERM, 143, "kel: interrupted (SIGTERM)\n"},
      {SIGHUP, 129, "kel: interrupted (SIGHUP)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test::ScratchDir dir;
    std::ofstream("temp") << "half written";
    std::ofstream("appended") << "earlier+more of the new demo";
    std::ofstream("released") << "kept";
    std::ofstream("untouched") << "kept too";
    const Ended e = InChild([&] {
      // appended is cut back to its first 7 bytes, "earlier"; released is armed and then disarmed,
      // so its file stays.
      UndoOnInterrupt temp, appended, released;
      temp.Remove("temp");
      appended.CutBack("appended", 7);
      released.Remove("released");
      released.Release();
      ::raise(c.signal);
    });
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.err, c.line);
    EXPECT_FALSE(fs::exists("temp"));
    EXPECT_EQ(Read("appended"), "earlier");
    EXPECT_EQ(Read("released"), "kept");
    EXPECT_EQ(Read("untouched"), "kept too");
  }
}

TEST(InterruptTest, ABrokenPipeUndoesSilentlyAndEndsByItsSignal) {
  test::ScratchDir dir;
  std::ofstream("temp") << "half written";
  int raw = 0;
  const pid_t pid = ::fork();
  if (pid == 0) {
    CatchInterruptions();
    UndoOnInterrupt temp;
    temp.Remove("temp");
    ::raise(SIGPIPE);
    ::_exit(0);
  }
  ::waitpid(pid, &raw, 0);
  // The child is ended by SIGPIPE itself rather than by an exit status, after the armed removal
  // has run.
  EXPECT_TRUE(WIFSIGNALED(raw));
  EXPECT_EQ(WTERMSIG(raw), SIGPIPE);
  EXPECT_FALSE(fs::exists("temp"));
}

TEST(InterruptTest, AnOpenProgressLineIsEndedFirst) {
  const Ended e = InChild([] {
    SetErrorLineOpen(true);
    ::raise(SIGINT);
  });
  EXPECT_EQ(e.status, 130);
  EXPECT_EQ(e.err, "\nkel: interrupted (SIGINT)\n");
}

TEST(InterruptTest, ManyEntriesAtOnce) {
  test::ScratchDir dir;
  constexpr int kFiles = 300;  // the parts of a long split
  for (int k = 0; k < kFiles; ++k) std::ofstream("part-" + std::to_string(k)) << k;
  const Ended e = InChild([] {
    // Each entry is its own heap object, so growing the vector moves pointers, never the entries,
    // and all of them stay alive until the signal.
    std::vector<std::unique_ptr<UndoOnInterrupt>> undo;
    for (int k = 0; k < kFiles; ++k) {
      undo.push_back(std::make_unique<UndoOnInterrupt>());
      undo.back()->Remove("part-" + std::to_string(k));
    }
    ::raise(SIGTERM);
  });
  EXPECT_EQ(e.status, 143);
  // Counting "." relies on the scratch folder being the working directory; zero entries means all
  // 300 files were removed.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 0);
}

TEST(InterruptTest, ASignalAfterTheWorkSaysTheFilesAreComplete) {
  test::ScratchDir dir;
  std::ofstream("placed") << "whole";
  const Ended e = InChild([] {
    SetWorkDone();
    ::raise(SIGTERM);
  });
  EXPECT_EQ(e.status, 143);
  EXPECT_EQ(e.err, "kel: interrupted (SIGTERM) after its work was done; every file it wrote is complete\n");
  EXPECT_EQ(Read("placed"), "whole");
}

TEST(InterruptTest, TheTableGrowsPastAnyNumberOfEntries) {
  // More entries than one chunk of the table holds, some released on the way
  // so that freed entries are taken again: every armed one is undone, the
  // released ones are left.
  for (const int files : {511, 513, 1300}) {
    SCOPED_TRACE(files);
    test::ScratchDir dir;
    for (int k = 0; k < files; ++k) std::ofstream("part-" + std::to_string(k)) << k;
    std::ofstream("grown") << "earlier and more";
    const Ended e = InChild([files] {
      std::vector<std::unique_ptr<UndoOnInterrupt>> undo;
      for (int k = 0; k < files; ++k) {
        undo.push_back(std::make_unique<UndoOnInterrupt>());
        undo.back()->Remove("part-" + std::to_string(k));
        // Entries 7, 107, 207 and so on are released, so exactly those files must still exist
        // afterwards.
        if (k % 100 == 7) undo.back()->Release();
      }
      UndoOnInterrupt last;
      last.CutBack("grown", 7);
      ::raise(SIGTERM);
    });
    EXPECT_EQ(e.status, 143);
    EXPECT_EQ(Read("grown"), "earlier");
    for (int k = 0; k < files; ++k) EXPECT_EQ(fs::exists("part-" + std::to_string(k)), k % 100 == 7) << k;
  }
}

}  // namespace
}  // namespace kel::command
