// New files are written under a temporary name beside their final one and
// renamed into place only when complete, so a failed or refused run never
// leaves a half-written file and never touches what the user had.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "command/interrupt.h"

namespace kel::command {

// A buffered stream over a file descriptor that remembers its first failure.
class FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd, size_t size = size_t{1} << 20);
  // 0 while every write succeeded, else the errno of the first failure.
  int Error() const { return error_; }
  // Bytes that have reached the descriptor (the buffer's are not counted).
  int64_t Written() const { return written_; }
  bool FlushAll();

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override { return FlushAll() ? 0 : -1; }

 private:
  bool WriteOut(const char* p, size_t n);
  int fd_;
  int error_ = 0;
  int64_t written_ = 0;
  std::vector<char> buffer_;
};

// The exit status of a run whose results went to `out` over `buf`: `status`,
// or kFailed after "kel: write error: REASON" on `err` when a write failed.
int FinishStandardOutput(int status, std::ostream& out, FdBuf& buf, std::ostream& err);

// What an output holds: a demo is never written to a terminal.
enum class OutputKind { kDemo, kText };

// True for the names of standard output: "-", /dev/stdout, /dev/fd/1.
bool IsStandardOutput(const std::string& path);

// Why `path` may not be written as an output, or an empty string: it is one
// of `inputs` (the same file by any name; never, even with force), or it is a
// regular file (or a block device) that exists and `force` is not given, or a
// directory, or a terminal and the output is a demo. Standard output, a
// character device and a FIFO are written in place and need no force.
std::string OutputRefusal(const std::string& path, const std::vector<std::string>& inputs, bool force,
                          OutputKind kind = OutputKind::kDemo);

// True when both paths name the same existing file.
bool SameExistingFile(const std::string& a, const std::string& b);

// The name under which a process opens its own descriptor `fd` again.
std::string DescriptorPath(int fd);
// An unnamed file in `folder` (O_TMPFILE), which an interruption or even
// SIGKILL cannot leave behind; -1 where the file system or the kernel has
// none, or where it could not be named later.
int OpenUnnamed(const std::string& folder);
// Gives the unnamed file open on `fd` the name `name`, which must be free:
// 0 or an errno (EEXIST when the name is taken).
int LinkDescriptor(int fd, const std::string& name);

// An output file. A regular file (new, or replaced with force) is written
// as an unnamed file in its folder (O_TMPFILE; where the file system has
// none, under a temporary name beside it) and only then given its name.
// Without force a name is only ever claimed with link(), never replaced, so
// of two runs racing for a new name exactly one gets it, however late the
// other's file appeared; with force the file is renamed over the old one,
// whose permission bits it keeps. A symlink's target is replaced, the link
// stays. Standard output ("-"), a device and a FIFO are written in place.
// Until the commit, an interruption removes the temporary file, and even a
// SIGKILL leaves nothing of an unnamed one.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // an uncommitted file is removed

  // Creates the temporary file in the output's folder (or opens the output in
  // place). `force`: an existing file may be replaced; otherwise an existing
  // one is refused, now or when the file is placed ("already exists
  // (--force replaces it)"). On failure returns false with the reason in
  // `error`.
  bool Open(const std::string& path, bool force, std::string* error);
  std::ostream& Stream() { return *stream_; }
  // The descriptor, for moving bytes with the kernel; Flush first.
  int Descriptor() const { return fd_; }
  bool Flush();
  // Finish, then Place.
  bool Commit(std::string* error);
  // Flushes and closes the file, which gets a temporary name; on failure the
  // file is removed and `error` says why ("write error: ...").
  bool Finish(std::string* error);
  // Gives a finished file its name. Without force, a name that has appeared
  // meanwhile is not replaced: "already exists (--force replaces it)".
  bool Place(std::string* error);
  // Removes the temporary file.
  void Abandon();
  const std::string& Path() const { return path_; }
  // True when the output did not exist before: placing it made a new name.
  bool MadeNewName() const { return !inPlace_ && !replaces_; }
  // True for standard output, a device or a FIFO: what has been written
  // there stays, whatever happens to the run.
  bool InPlace() const { return inPlace_; }
  // Bytes that have reached the output so far.
  int64_t BytesOut() const { return buf_ ? buf_->Written() : 0; }

 private:
  std::string path_;    // as given
  std::string target_;  // the file that gets the bytes: the symlink's target
  std::string temp_;    // empty while the file is unnamed
  int fd_ = -1;
  bool force_ = false;
  bool unnamed_ = false;
  bool inPlace_ = false;
  bool replaces_ = false;
  bool finished_ = false;
  std::unique_ptr<FdBuf> buf_;
  std::unique_ptr<std::ostream> stream_;
  UndoOnInterrupt undo_;

  // Flushes the stream; false after Abandon when a write failed.
  bool FlushForPlacing(std::string* error);
  // Name the file: 0 or an errno (EEXIST: the name is taken).
  int PlaceUnnamed();
  int PlaceNamed();
};

}  // namespace kel::command
