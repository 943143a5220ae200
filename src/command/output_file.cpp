#include "command/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "command/console.h"

namespace kel::command {

FdBuf::FdBuf(int fd, size_t size) : fd_(fd), buffer_(size) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

bool FdBuf::WriteOut(const char* p, size_t n) {
  while (n > 0 && error_ == 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return error_ == 0;
}

bool FdBuf::FlushAll() {
  const size_t n = static_cast<size_t>(pptr() - pbase());
  const bool ok = WriteOut(pbase(), n);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return ok;
}

FdBuf::int_type FdBuf::overflow(int_type ch) {
  if (!FlushAll()) return traits_type::eof();
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

std::streamsize FdBuf::xsputn(const char* s, std::streamsize n) {
  const size_t count = static_cast<size_t>(n);
  const size_t room = static_cast<size_t>(epptr() - pptr());
  if (count <= room) {
    std::memcpy(pptr(), s, count);
    pbump(static_cast<int>(count));
    return n;
  }
  if (!FlushAll()) return 0;
  if (count >= buffer_.size()) return WriteOut(s, count) ? n : 0;  // large pieces skip the buffer
  std::memcpy(pptr(), s, count);
  pbump(static_cast<int>(count));
  return n;
}

bool SameExistingFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string OutputRefusal(const std::string& path, const std::vector<std::string>& inputs, bool force) {
  for (const std::string& in : inputs)
    if (in == path || SameExistingFile(in, path)) return "is also an input; give another output name";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (!force) return "already exists (--force replaces it)";
  return {};
}

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

mode_t CreationMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
  Abandon();
  path_ = path;
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string name = FolderOf(path) + "." + base + ".kel-XXXXXX";
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) {
    *error = ErrnoText(errno);
    return false;
  }
  temp_ = name;
  ::fchmod(fd_, CreationMode());  // mkstemp makes 0600; a finished file gets the usual mode
  buf_ = std::make_unique<FdBuf>(fd_);
  stream_ = std::make_unique<std::ostream>(buf_.get());
  return true;
}

bool OutputFile::Flush() {
  stream_->flush();
  return buf_->Error() == 0;
}

bool OutputFile::Commit(std::string* error) {
  if (fd_ < 0) {
    *error = "not open";
    return false;
  }
  const bool flushed = Flush();
  int failure = buf_->Error();
  if (flushed && ::close(fd_) != 0) failure = errno;
  if (!flushed) ::close(fd_);
  fd_ = -1;
  if (failure == 0 && std::rename(temp_.c_str(), path_.c_str()) != 0) failure = errno;
  if (failure != 0) {
    *error = ErrnoText(failure);
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void OutputFile::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  stream_.reset();
  buf_.reset();
}

}  // namespace kel::command
