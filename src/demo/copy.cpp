// Block copying and range lists.
#include "demo/copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "command/number.h"
#include "demo/demo_file.h"

namespace kel::demo {

namespace {

// Below this a copy goes through the windows: a system call per block would
// cost more than the bytes.
constexpr int64_t kKernelCopyFrom = int64_t{1} << 16;

// What the reads and writes of a copy the kernel does not make move at a time.
constexpr size_t kChunk = size_t{1} << 20;

int WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

int CopyByReading(int inFd, int64_t from, int64_t to, int outFd) {
  if (from >= to) return 0;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(to - from, static_cast<int64_t>(kChunk))));
  while (from < to) {
    const size_t want =
        to - from < static_cast<int64_t>(buffer.size()) ? static_cast<size_t>(to - from) : buffer.size();
    const ssize_t got = ::pread(inFd, buffer.data(), want, static_cast<off_t>(from));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return EIO;
    if (const int error = WriteAll(outFd, buffer.data(), static_cast<size_t>(got)); error != 0) return error;
    from += got;
  }
  return 0;
}

bool IsRegular(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Copies the bytes from `from` up to `to` of `in` to `out`'s position.
void CopyBytes(codec::DemoStream& in, codec::DemoStream& out, int64_t from, int64_t to) {
  // Both files, with what their windows hold written out: the kernel moves
  // what it can, and the windows copy the rest, which reports any failure.
  if (to - from >= kKernelCopyFrom && in.Descriptor() >= 0 && out.Descriptor() >= 0 && in.Flush() && out.Flush()) {
    const int64_t at = out.Tell();
    const int64_t moved = MoveBytesInKernel(in.Descriptor(), from, out.Descriptor(), at, to - from);
    if (moved > 0) {
      out.Reload(at + moved);
      from += moved;
    }
  }
  int64_t n = to - from;
  in.Seek(from);
  std::array<uint8_t, 1 << 15> chunk;
  while (n > 0) {
    const size_t want = n < static_cast<int64_t>(chunk.size()) ? static_cast<size_t>(n) : chunk.size();
    const size_t got = in.Read(chunk.data(), want);
    out.Write(chunk.data(), got);
    if (got < want) break;  // the end of the data
    n -= static_cast<int64_t>(got);
  }
}

}  // namespace

int64_t MoveBytesInKernel(int inFd, int64_t from, int outFd, int64_t to, int64_t n) {
  if (n <= 0 || !IsRegular(inFd) || !IsRegular(outFd)) return 0;
  int64_t done = 0;
  while (done < n) {
    off64_t inAt = from + done;
    off64_t outAt = to + done;
    const int64_t left = n - done;
    const size_t want = left < int64_t{1} << 30 ? static_cast<size_t>(left) : size_t{1} << 30;
    const ssize_t moved = ::copy_file_range(inFd, &inAt, outFd, &outAt, want, 0);
    if (moved < 0 && errno == EINTR) continue;
    // Other file systems, old kernels, the end of the input or a failure
    // (which the caller's own writes meet again and report).
    if (moved <= 0) break;
    done += moved;
  }
  return done;
}

int CopyFileBytes(int inFd, int64_t from, int64_t to, int outFd) {
  // The kernel moves what it can at the output's position (all of it between
  // two files on one file system); reads and writes do the rest, and meet
  // and report whatever stopped it.
  const off_t at = ::lseek(outFd, 0, SEEK_CUR);
  if (at >= 0 && from < to) {
    const int64_t moved = MoveBytesInKernel(inFd, from, outFd, at, to - from);
    if (moved > 0 && ::lseek(outFd, at + static_cast<off_t>(moved), SEEK_SET) < 0) return errno;
    from += moved;
  }
  return CopyByReading(inFd, from, to, outFd);
}

BackgroundCopy::BackgroundCopy(int inFd, int outFd) : inFd_(inFd), outFd_(outFd), thread_([this] { Run(); }) {}

BackgroundCopy::~BackgroundCopy() {
  {
    // Copies not waited for are of no use: the output is given up.
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    stop_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void BackgroundCopy::Copy(int64_t from, int64_t to) {
  if (from >= to) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_ != 0) return;
    queue_.push_back({from, to, -1});
  }
  work_.notify_one();
}

void BackgroundCopy::Place(int64_t from, int64_t to, int64_t at) {
  if (from >= to) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({from, to, at});
  }
  work_.notify_one();
}

int BackgroundCopy::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return queue_.empty() && !busy_; });
  return error_;
}

void BackgroundCopy::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopped with nothing left
    const Job job = queue_.front();
    queue_.pop_front();
    if (job.at >= 0 && placeStopped_) {
      if (queue_.empty()) done_.notify_all();
      continue;
    }
    busy_ = true;
    lock.unlock();
    int error = 0;
    int64_t moved = 0;
    if (job.at < 0) {
      error = CopyFileBytes(inFd_, job.from, job.to, outFd_);
    } else {
      moved = MoveBytesInKernel(inFd_, job.from, outFd_, job.at, job.to - job.from);
    }
    lock.lock();
    busy_ = false;
    if (job.at >= 0) {
      placed_ += moved;
      placeStopped_ = moved < job.to - job.from;
    }
    if (error != 0 && error_ == 0) {
      error_ = error;
      // What follows a hole is of no use.
      std::erase_if(queue_, [](const Job& j) { return j.at < 0; });
    }
    if (queue_.empty()) done_.notify_all();
  }
}

void CopyBlock(codec::DemoStream& in, codec::DemoStream& out, const std::vector<int32_t>& blockOffsets, int32_t num) {
  const size_t i = static_cast<size_t>(num);
  CopyBytes(in, out, blockOffsets[i], blockOffsets[i + 1]);
}

void CopyBlockRange(codec::DemoStream& in, codec::DemoStream& out, const std::vector<int32_t>& blockOffsets, int32_t x,
                    int32_t y) {
  if (x <= y) {
    // Ascending blocks lie one after another: one copy of all their bytes.
    CopyBytes(in, out, blockOffsets[static_cast<size_t>(x)], blockOffsets[static_cast<size_t>(y) + 1]);
    return;
  }
  for (int32_t i = x; i >= y; --i) CopyBlock(in, out, blockOffsets, i);
}

std::vector<BlockRange> ParseRangeList(std::string_view str) {
  std::vector<BlockRange> ranges;
  for (;;) {
    const size_t slash = str.find('/');
    const std::string_view entry = str.substr(0, slash);
    const size_t dash = entry.find('-');
    const std::string_view start = entry.substr(0, dash);
    std::string_view end = start;
    if (dash != std::string_view::npos) {
      end = entry.substr(dash + 1);
      end = end.substr(0, end.find('-'));  // text after a second "-" is ignored
    }
    ranges.push_back({command::Atoi(start), command::Atoi(end)});
    if (slash == std::string_view::npos) break;
    str.remove_prefix(slash + 1);
  }
  return ranges;
}

void CopyRanges(codec::DemoStream& in, codec::DemoStream& out, const std::vector<int32_t>& blockOffsets,
                const std::vector<BlockRange>& ranges) {
  for (const BlockRange& r : ranges) CopyBlockRange(in, out, blockOffsets, r.first, r.last);
}

void RangesAhead::Start(const std::string& input, const std::string& output, const std::vector<int32_t>& blockOffsets,
                        const std::vector<BlockRange>& ranges) {
  const int64_t last = static_cast<int64_t>(blockOffsets.size()) - 2;
  for (const BlockRange& r : ranges)
    if (r.first < 0 || r.first > last || r.last < 0 || r.last > last) return;
  struct stat st {};
  if (::lstat(output.c_str(), &st) == 0 || errno != ENOENT) return;
  std::string error;
  if (!out_.Open(output, false, &error)) return;
  in_ = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (in_ < 0) return Drop();
  out_.Stream().write(reinterpret_cast<const char*>(kHeaderLine), sizeof kHeaderLine);
  if (!out_.Flush()) return Drop();
  try {
    copy_.emplace(in_, out_.Descriptor());
  } catch (const std::system_error&) {
    return Drop();  // no thread to be had: the usual way, after the check
  }
  const auto at = [&](int32_t block) { return int64_t{blockOffsets[static_cast<size_t>(block)]}; };
  for (const BlockRange& r : ranges) {
    if (r.first <= r.last) {
      copy_->Copy(at(r.first), at(r.last + 1));
      continue;
    }
    for (int32_t i = r.first; i >= r.last; --i) copy_->Copy(at(i), at(i + 1));
  }
}

bool RangesAhead::Finish(std::span<const uint8_t> ending) {
  bool named = false;
  if (copy_ && copy_->Wait() == 0) {
    out_.Stream().write(reinterpret_cast<const char*>(ending.data()), static_cast<std::streamsize>(ending.size()));
    std::string error;
    named = out_.Commit(&error);
  }
  Drop();  // before a copy the usual way, which needs the room
  return named;
}

void RangesAhead::Drop() {
  copy_.reset();
  out_.Abandon();
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

}  // namespace kel::demo
