// What a run undoes when it is interrupted (SIGINT, SIGTERM, SIGHUP): its
// temporary files are removed and a file written after its earlier content
// is cut back to that content, so an interrupted run leaves the files as it
// found them. The handler uses async-signal-safe calls only (unlink, open,
// ftruncate, write, _exit) on entries set up before the work; the table
// holds any number of them (it grows outside the handler, never shrinks).
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>

namespace kel::command {

// Installs the handlers; every run calls it once before any work. A broken
// pipe (SIGPIPE) undoes the same, then ends the run by that signal, so a pipeline sees it.
void CatchInterruptions();

// One thing to undo, for as long as the object lives (or until Release).
class UndoOnInterrupt {
 public:
  UndoOnInterrupt() = default;
  ~UndoOnInterrupt() { Release(); }
  UndoOnInterrupt(const UndoOnInterrupt&) = delete;
  UndoOnInterrupt& operator=(const UndoOnInterrupt&) = delete;

  // An interruption removes `path`.
  void Remove(const std::string& path);
  // An interruption cuts `path` back to its first `length` bytes.
  void CutBack(const std::string& path, int64_t length);
  // Does now what an interruption would (a run that failed to write), then
  // releases the entry.
  void UndoNow();
  void Release();

 private:
  void Arm(const std::string& path, int64_t length);
  void* entry_ = nullptr;  // the table's entry, while armed
};

// Holds SIGINT, SIGTERM and SIGHUP back while it lives, so that an
// interruption never falls between making a file and arming its undo; a
// signal that came meanwhile is taken when it ends.
class HoldInterruptions {
 public:
  HoldInterruptions();
  ~HoldInterruptions();
  HoldInterruptions(const HoldInterruptions&) = delete;
  HoldInterruptions& operator=(const HoldInterruptions&) = delete;

 private:
  sigset_t old_;
};

// A progress bar leaves the error line open; the interruption's line then
// starts on a line of its own.
void SetErrorLineOpen(bool open);

// The run has done its work and placed every file it writes; an interruption
// from now on says that they are complete (the exit status stays the
// signal's, since standard output may still be on its way).
void SetWorkDone();

}  // namespace kel::command
