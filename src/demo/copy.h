// Copying blocks, runs of blocks and range lists into a new demo.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "codec/demo_stream.h"
#include "command/output_file.h"

namespace kel::demo {

// One entry of a range list: blocks first to last, both included, in
// ascending or descending order.
struct BlockRange {
  int32_t first = 0;
  int32_t last = 0;
};

// Moves the bytes [from, from + n) of the file `inFd` to the file `outFd` at
// `to` inside the kernel, moving neither descriptor's position. Returns how
// many it moved from the start: all, or fewer (none for a pipe or another
// file system, fewer when the input ends or a write fails), and the caller
// copies the rest its own way.
int64_t MoveBytesInKernel(int inFd, int64_t from, int outFd, int64_t to, int64_t n);

// Copies the bytes [from, to) of `inFd` to `outFd`'s current position (which
// moves on past them), so a copy of hundreds of MB needs no buffer of that
// size. Uses copy_file_range and falls back to large reads and writes where
// the kernel cannot (pipes, other file systems, old kernels); `inFd` must
// allow pread. Returns 0, or the errno of the failure; a file that ends
// before `to` is a failure (EIO).
int CopyFileBytes(int inFd, int64_t from, int64_t to, int outFd);

// Copies runs of `inFd`'s bytes to `outFd` with CopyFileBytes on a thread of
// its own, one after another in the order given, so that a walk over the
// input goes on meanwhile. Whoever writes to `outFd` otherwise waits for
// the copies first (Wait), and waits for them all before it finishes the
// output. Both descriptors stay the caller's.
class BackgroundCopy {
 public:
  BackgroundCopy(int inFd, int outFd);
  BackgroundCopy(const BackgroundCopy&) = delete;
  BackgroundCopy& operator=(const BackgroundCopy&) = delete;
  ~BackgroundCopy();  // waits for the copy under way; those not begun are not made

  // Copies [from, to) after the copies given before; nothing once one failed.
  void Copy(int64_t from, int64_t to);
  // Waits until every copy given is done: 0, or the errno of the first that failed.
  int Wait();

  // Places [from, to) at `at` in the output ahead of time, inside the
  // kernel only, moving no position (a run the writer will come to later).
  // Placements follow one another: each starts where the one before ended
  // and stops short where the kernel does; after that none is made.
  void Place(int64_t from, int64_t to, int64_t at);
  // After Wait: how many bytes the placements put in place, from the first.
  int64_t Placed() const { return placed_; }

 private:
  void Run();

  int inFd_, outFd_;
  std::mutex mutex_;
  std::condition_variable work_, done_;
  struct Job {
    int64_t from, to;
    int64_t at;  // a placement's; -1 for a copy at the output's position
  };
  std::deque<Job> queue_;
  bool busy_ = false, stop_ = false;
  int error_ = 0;
  int64_t placed_ = 0;
  bool placeStopped_ = false;
  std::thread thread_;
};

// Copies block `num` (from blockOffsets[num] to blockOffsets[num + 1]) to `out`'s position.
void CopyBlock(codec::DemoStream& in, codec::DemoStream& out, const std::vector<int32_t>& blockOffsets, int32_t num);

// Copies blocks x to y, both included, counting up or down.
void CopyBlockRange(codec::DemoStream& in, codec::DemoStream& out, const std::vector<int32_t>& blockOffsets, int32_t x,
                    int32_t y);

// Cuts a range list at every "/" (empty pieces included) and each entry at
// its first and second "-".
std::vector<BlockRange> ParseRangeList(std::string_view str);

// Copies the ranges in list order.
void CopyRanges(codec::DemoStream& in, codec::DemoStream& out, const std::vector<int32_t>& blockOffsets,
                const std::vector<BlockRange>& ranges);

// A new demo of an input's block ranges made ahead of time: the header line
// and the ranges go by a BackgroundCopy into a command::OutputFile while the
// caller still checks what it was asked, and the file takes its name only in
// Finish. Whatever is unusual (the output exists or appears meanwhile, a
// range outside the table, a failed read or write, no thread to be had)
// makes Finish false, and the caller makes the copy its usual way, which
// reports as it always has.
class RangesAhead {
 public:
  RangesAhead() = default;
  RangesAhead(const RangesAhead&) = delete;
  RangesAhead& operator=(const RangesAhead&) = delete;
  ~RangesAhead() { Drop(); }

  // Starts the copy when every range lies in the table and `output` is missing.
  void Start(const std::string& input, const std::string& output, const std::vector<int32_t>& blockOffsets,
             const std::vector<BlockRange>& ranges);
  // After the check has passed: appends `ending` and gives the demo its name.
  // False when the copy must be made the usual way.
  bool Finish(std::span<const uint8_t> ending);

 private:
  void Drop();

  int in_ = -1;
  command::OutputFile out_;
  std::optional<BackgroundCopy> copy_;
};

}  // namespace kel::demo
