#include "command/interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace kel::command {
namespace {

// A table of chunks that are linked in and never freed, so the handler never
// meets memory being allocated or freed: a chunk is made and filled outside
// the handler, then published with one atomic store; an entry is filled
// while kFilling and read by the handler only while kArmed.
enum State : int { kFree, kFilling, kArmed };
constexpr int64_t kRemove = -1;

struct Entry {
  std::atomic<int> state{kFree};
  int64_t length = kRemove;
  char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<void*>::is_always_lock_free);

constexpr int kChunkEntries = 512;
struct Chunk {
  Entry entries[kChunkEntries];
  std::atomic<Chunk*> next{nullptr};
};
Chunk first;

volatile std::sig_atomic_t lineOpen = 0;
volatile std::sig_atomic_t workDone = 0;

void Say(const char* text) {
  size_t n = std::strlen(text);
  while (n > 0) {
    const ssize_t w = ::write(STDERR_FILENO, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

void UndoEntry(const Entry& e) {
  if (e.length == kRemove) {
    ::unlink(e.path);
    return;
  }
  const int fd = ::open(e.path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    if (::ftruncate(fd, static_cast<off_t>(e.length)) != 0) {
      // nothing more can be done here
    }
    ::close(fd);
  }
}

void Undo() {
  for (const Chunk* chunk = &first; chunk != nullptr; chunk = chunk->next.load())
    for (const Entry& e : chunk->entries)
      if (e.state.load() == kArmed) UndoEntry(e);
}

void OnInterrupt(int signal) {
  Undo();
  if (lineOpen) Say("\n");
  Say(signal == SIGINT    ? "kel: interrupted (SIGINT)"
      : signal == SIGTERM ? "kel: interrupted (SIGTERM)"
                          : "kel: interrupted (SIGHUP)");
  // Its files are whole, but what it still had to print may be cut short:
  // the status stays the signal's, and the line says what is kept.
  Say(workDone ? " after its work was done; every file it wrote is complete\n" : "\n");
  ::_exit(128 + signal);
}

// A reader of standard output that has gone away ends the run as it always
// did, by the signal, silently; only the undoing comes first.
void OnBrokenPipe(int) {
  Undo();
  ::signal(SIGPIPE, SIG_DFL);
  ::raise(SIGPIPE);  // delivered as the handler returns
}

}  // namespace

void CatchInterruptions() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);  // one handler at a time
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal ignored when kel started (nohup, a background job) stays ignored.
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
  struct sigaction old {};
  if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    struct sigaction pipe {};
    pipe.sa_handler = OnBrokenPipe;
    sigemptyset(&pipe.sa_mask);
    ::sigaction(SIGPIPE, &pipe, nullptr);
  }
}

HoldInterruptions::HoldInterruptions() {
  sigset_t held;
  sigemptyset(&held);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, s);
  ::pthread_sigmask(SIG_BLOCK, &held, &old_);
}

HoldInterruptions::~HoldInterruptions() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

void SetErrorLineOpen(bool open) { lineOpen = open ? 1 : 0; }

void SetWorkDone() { workDone = 1; }

void UndoOnInterrupt::Remove(const std::string& path) { Arm(path, kRemove); }

void UndoOnInterrupt::CutBack(const std::string& path, int64_t length) { Arm(path, length < 0 ? 0 : length); }

namespace {

// A free entry, marked kFilling; a new chunk is linked in when all are taken.
Entry* TakeEntry() {
  for (Chunk* chunk = &first;;) {
    for (Entry& e : chunk->entries) {
      int expected = kFree;
      if (e.state.compare_exchange_strong(expected, kFilling)) return &e;
    }
    Chunk* next = chunk->next.load();
    if (next == nullptr) {
      auto* added = new Chunk;  // lives as long as the program: the handler may be reading it
      added->entries[0].state.store(kFilling);
      if (chunk->next.compare_exchange_strong(next, added)) return &added->entries[0];
      delete added;  // another thread linked one first: `next` is that chunk
    }
    chunk = next;
  }
}

}  // namespace

void UndoOnInterrupt::Arm(const std::string& path, int64_t length) {
  Release();
  if (path.size() >= PATH_MAX) return;  // too long to keep: left as it is
  Entry* e = TakeEntry();
  std::memcpy(e->path, path.c_str(), path.size() + 1);
  e->length = length;
  e->state.store(kArmed);
  entry_ = e;
}

void UndoOnInterrupt::UndoNow() {
  if (entry_ == nullptr) return;
  UndoEntry(*static_cast<Entry*>(entry_));
  Release();
}

void UndoOnInterrupt::Release() {
  if (entry_ == nullptr) return;
  static_cast<Entry*>(entry_)->state.store(kFree);
  entry_ = nullptr;
}

}  // namespace kel::command
