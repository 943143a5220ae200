#include "command/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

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
    written_ += w;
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
  // A large piece (a text writer's buffer) with nothing before it is written as it is, not copied.
  if (count >= buffer_.size() / 2 && pptr() == pbase()) return WriteOut(s, count) ? n : 0;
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

int FinishStandardOutput(int status, std::ostream& out, FdBuf& buf, std::ostream& err) {
  out.flush();
  buf.FlushAll();
  if (buf.Error() == 0) return status;
  err << "kel: write error: " << ErrnoText(buf.Error()) << '\n';
  err.flush();
  return kFailed;
}

bool SameExistingFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsStandardOutput(const std::string& path) {
  return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

namespace {

constexpr char kTerminal[] = "is a terminal; a demo goes to a file or a pipe";
constexpr char kTaken[] = "already exists (--force replaces it)";

bool SameFileAs(const struct stat& st, const std::string& path) {
  struct stat other {};
  return ::stat(path.c_str(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

bool IsTerminal(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool terminal = ::isatty(fd) != 0;
  ::close(fd);
  return terminal;
}

}  // namespace

std::string OutputRefusal(const std::string& path, const std::vector<std::string>& inputs, bool force,
                          OutputKind kind) {
  if (IsStandardOutput(path)) {
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode))
      for (const std::string& in : inputs)
        if (SameFileAs(st, in)) return "standard output is also an input; give another output name";
    if (kind == OutputKind::kDemo && ::isatty(STDOUT_FILENO) != 0) return std::string("standard output ") + kTerminal;
    return {};
  }
  for (const std::string& in : inputs)
    if (in == path || SameExistingFile(in, path)) return "is also an input; give another output name";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    // Written in place, as a stream: nothing is replaced.
    if (kind == OutputKind::kDemo && S_ISCHR(st.st_mode) && IsTerminal(path)) return kTerminal;
    return {};
  }
  if (!force) return kTaken;
  return {};
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int LinkDescriptor(int fd, const std::string& name) {
  if (::linkat(AT_FDCWD, DescriptorPath(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  // Without /proc, a privileged run may still name it by its descriptor.
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

int OpenUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (::access(DescriptorPath(fd).c_str(), F_OK) == 0) return fd;
  ::close(fd);
#else
  (void)folder;
#endif
  return -1;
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

// The file a name leads to through its symlinks (which need not exist yet).
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size() - 1);
    if (n <= 0) return path;
    const std::string to(link.data(), static_cast<size_t>(n));
    path = to[0] == '/' ? to : FolderOf(path) + to;
  }
  return path;
}

// ".NAME.kel-XXXXXX" beside the file, with NAME shortened to keep within the
// folder's limit on the length of a name.
std::string TempNameFor(const std::string& target) {
  const std::string folder = FolderOf(target);
  std::string base = target.substr(folder.size());
  long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = 255;
  constexpr size_t kAdded = sizeof(".") - 1 + sizeof(".kel-XXXXXX") - 1;
  const size_t room = static_cast<size_t>(limit) > kAdded ? static_cast<size_t>(limit) - kAdded : 1;
  if (base.size() > room) base.resize(room);
  return folder + "." + base + ".kel-XXXXXX";
}

// Gives the finished file `temp` the new name `name`, never replacing a file
// that has appeared there meanwhile. 0 or an errno.
int Claim(const std::string& temp, const std::string& name) {
  if (::link(temp.c_str(), name.c_str()) == 0) return 0;
  const int failure = errno;
  if (failure != EPERM && failure != ENOTSUP && failure != EOPNOTSUPP && failure != EMLINK && failure != ENOSYS)
    return failure;
    // A file system without hard links.
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
#endif
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0) return EEXIST;
  return std::rename(temp.c_str(), name.c_str()) == 0 ? 0 : errno;
}

// Names the unnamed file on `fd` ".NAME.kel-XXXXXX" beside `target`; the
// name, or an empty string with the errno in `failure`.
std::string LinkTemporary(int fd, const std::string& target, int* failure) {
  std::string name = TempNameFor(target);
  std::random_device random;
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t k = name.size() - 6; k < name.size(); ++k) name[k] = kLetters[random() % (sizeof kLetters - 1)];
    *failure = LinkDescriptor(fd, name);
    if (*failure == 0) return name;
    if (*failure != EEXIST) return {};
  }
  return {};
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path, bool force, std::string* error) {
  Abandon();
  path_ = path;
  target_ = path;
  force_ = force;
  inPlace_ = replaces_ = finished_ = unnamed_ = false;
  if (IsStandardOutput(path)) {
    fd_ = STDOUT_FILENO;
    inPlace_ = true;
  } else {
    target_ = FollowLinks(path);
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
      // A device or a FIFO takes the bytes as they come; it is never replaced.
      fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) {
        *error = ErrnoText(errno);
        return false;
      }
      inPlace_ = true;
    } else {
      // A file that appeared after the command's own check is not ours to replace.
      if (exists && !force) {
        *error = kTaken;
        return false;
      }
      fd_ = OpenUnnamed(FolderOf(target_));
      unnamed_ = fd_ >= 0;
      if (!unnamed_) {
        std::string name = TempNameFor(target_);
        const HoldInterruptions hold;
        fd_ = ::mkstemp(name.data());
        if (fd_ < 0) {
          *error = ErrnoText(errno);
          return false;
        }
        temp_ = name;
        undo_.Remove(temp_);
        ::fchmod(fd_, CreationMode());  // mkstemp makes 0600; a new file gets the usual mode
      }
      replaces_ = exists;
      if (exists) {
        // A replaced file keeps its owner where kel may give it, and its permission bits.
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0) {
          // not the owner: the new file is the user's own
        }
        ::fchmod(fd_, st.st_mode & 07777);
      }
    }
  }
  buf_ = std::make_unique<FdBuf>(fd_);
  stream_ = std::make_unique<std::ostream>(buf_.get());
  return true;
}

bool OutputFile::Flush() {
  stream_->flush();
  return buf_->Error() == 0;
}

bool OutputFile::FlushForPlacing(std::string* error) {
  if (fd_ < 0) {
    *error = "not open";
    return false;
  }
  Flush();
  if (const int failure = buf_->Error(); failure != 0) {
    *error = "write error: " + ErrnoText(failure);
    Abandon();
    return false;
  }
  stream_.reset();
  buf_.reset();
  return true;
}

bool OutputFile::Finish(std::string* error) {
  if (!FlushForPlacing(error)) return false;
  int failure = 0;
  if (unnamed_) {
    // Named now, so that many finished parts do not hold a descriptor each.
    const HoldInterruptions hold;
    temp_ = LinkTemporary(fd_, target_, &failure);
    if (failure == 0) undo_.Remove(temp_);
    unnamed_ = false;
  }
  if (fd_ != STDOUT_FILENO && ::close(fd_) != 0 && failure == 0) failure = errno;
  fd_ = -1;
  if (failure != 0) {
    *error = "write error: " + ErrnoText(failure);
    Abandon();
    return false;
  }
  finished_ = true;
  return true;
}

int OutputFile::PlaceUnnamed() {
  if (!force_) return LinkDescriptor(fd_, target_);
  struct stat st {};
  if (::lstat(target_.c_str(), &st) != 0) {
    const int failure = LinkDescriptor(fd_, target_);
    if (failure == 0) replaces_ = false;
    if (failure != EEXIST) return failure;
  }
  // Replaced in one step: named beside it, then renamed over it.
  int failure = 0;
  const HoldInterruptions hold;
  const std::string temp = LinkTemporary(fd_, target_, &failure);
  if (failure != 0) return failure;
  replaces_ = true;
  if (std::rename(temp.c_str(), target_.c_str()) == 0) return 0;
  failure = errno;
  ::unlink(temp.c_str());
  return failure;
}

int OutputFile::PlaceNamed() {
  if (!force_) return Claim(temp_, target_);
  struct stat st {};
  replaces_ = ::lstat(target_.c_str(), &st) == 0;
  return std::rename(temp_.c_str(), target_.c_str()) == 0 ? 0 : errno;
}

bool OutputFile::Place(std::string* error) {
  if (!finished_) {
    *error = "not finished";
    return false;
  }
  finished_ = false;
  if (inPlace_) return true;
  const int failure = PlaceNamed();
  if (failure == 0 && !force_) ::unlink(temp_.c_str());  // the file now has its own name
  if (failure != 0) *error = failure == EEXIST ? kTaken : ErrnoText(failure);
  if (failure != 0) ::unlink(temp_.c_str());
  temp_.clear();
  undo_.Release();
  return failure == 0;
}

bool OutputFile::Commit(std::string* error) {
  if (!unnamed_) return Finish(error) && Place(error);
  if (!FlushForPlacing(error)) return false;
  int failure = PlaceUnnamed();
  if (::close(fd_) != 0 && failure == 0) {
    failure = errno;
    if (!replaces_) ::unlink(target_.c_str());  // a name just made for a file that failed
  }
  fd_ = -1;
  unnamed_ = false;
  if (failure != 0) *error = failure == EEXIST ? kTaken : ErrnoText(failure);
  return failure == 0;
}

void OutputFile::Abandon() {
  if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);  // an unnamed file vanishes with it
  fd_ = -1;
  unnamed_ = false;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  undo_.Release();
  finished_ = false;
  stream_.reset();
  buf_.reset();
}

}  // namespace kel::command
