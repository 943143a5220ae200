// New files are written under a temporary name beside their final one and
// renamed into place only when complete, so a failed or refused run never
// leaves a half-written file and never touches what the user had.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace kel::command {

// A buffered stream over a file descriptor that remembers its first failure.
class FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd, size_t size = size_t{1} << 20);
  // 0 while every write succeeded, else the errno of the first failure.
  int Error() const { return error_; }
  bool FlushAll();

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override { return FlushAll() ? 0 : -1; }

 private:
  bool WriteOut(const char* p, size_t n);
  int fd_;
  int error_ = 0;
  std::vector<char> buffer_;
};

// Why `path` may not be written as a new output, or an empty string: it is one
// of `inputs` (the same file by any name; never, even with force), or it exists
// and `force` is not given, or it is a directory.
std::string OutputRefusal(const std::string& path, const std::vector<std::string>& inputs, bool force);

// True when both paths name the same existing file.
bool SameExistingFile(const std::string& a, const std::string& b);

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // an uncommitted file is removed

  // Creates the temporary file in the output's folder. On failure returns
  // false with the reason in `error`.
  bool Open(const std::string& path, std::string* error);
  std::ostream& Stream() { return *stream_; }
  // The descriptor, for moving bytes with the kernel; Flush first.
  int Descriptor() const { return fd_; }
  bool Flush();
  // Flushes, closes and renames into place. On failure the temporary file is
  // removed and `error` says why.
  bool Commit(std::string* error);
  // Removes the temporary file.
  void Abandon();
  const std::string& Path() const { return path_; }

 private:
  std::string path_, temp_;
  int fd_ = -1;
  std::unique_ptr<FdBuf> buf_;
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace kel::command
