#include "command/inputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "command/interrupt.h"

namespace kel::command {

namespace {

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Copies standard input to `fd`; 0 or an errno (negative for a failed write).
int CopyStandardInput(int fd) {
  std::vector<char> buffer(size_t{1} << 20);
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t w = ::write(fd, buffer.data() + done, static_cast<size_t>(got - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return -errno;
      done += w;
    }
  }
}

// True when the first line other than blank lines and comments starts with
// the word "header" and a quote: the beginning of kel's text form.
bool LooksLikeTextForm(std::string_view head) {
  while (!head.empty()) {
    const size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty() && line != "\r" && line.front() != '#') {
      if (line.substr(0, 6) != "header") return false;
      line.remove_prefix(6);
      const size_t quote = line.find_first_not_of(" \t");
      return quote > 0 && quote != std::string_view::npos && line[quote] == '"';
    }
    if (end == std::string_view::npos) return false;
    head.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

InputName::~InputName() {
  if (fd_ >= 0) ::close(fd_);
  if (!spool_.empty()) ::unlink(spool_.c_str());
}

namespace {

// A file in `folder` with no name, for bytes only read back by descriptor:
// even a SIGKILL leaves nothing of it. -1 where the file system or the
// kernel has none.
int OpenUnnamedSpool(const std::string& folder) {
#ifdef O_TMPFILE
  return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
  (void)folder;
  return -1;
#endif
}

}  // namespace

bool InputName::Take(const Console& console, const std::string& given) {
  path_ = name_ = given;
  if (given != "-") return true;
  name_ = kStandardInput;
  std::string temp = TempFolder() + "kel-stdin-XXXXXX";
  std::optional<HoldInterruptions> hold(std::in_place);
  int fd = OpenUnnamedSpool(TempFolder());
  if (fd < 0) {
    fd = ::mkstemp(temp.data());
    if (fd < 0) {
      Fail(console, temp, "cannot hold standard input: " + ErrnoText(errno));
      return false;
    }
    spool_ = temp;
  }
  // The copy is opened again through its descriptor, so its name can go at once.
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
  if (::access(byDescriptor.c_str(), R_OK) == 0) {
    if (!spool_.empty()) ::unlink(spool_.c_str());
    spool_.clear();
    path_ = byDescriptor;
    fd_ = fd;
  } else {
    path_ = spool_;
    undo_.Remove(spool_);
  }
  hold.reset();
  const int failure = CopyStandardInput(fd);
  const bool closed = fd_ >= 0 || ::close(fd) == 0;
  if (failure > 0) {
    Fail(console, name_, "read error: " + ErrnoText(failure));
    return false;
  }
  if (failure < 0 || !closed) {
    Fail(console, temp, "cannot hold standard input: " + ErrnoText(failure < 0 ? -failure : errno));
    return false;
  }
  return true;
}

std::string DemoInputProblem(const std::string& path) {
  if (std::string problem = InputProblem(path); !problem.empty()) return problem;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoText(errno);
  char head[4096];
  ssize_t got;
  do {
    got = ::read(fd, head, sizeof head);
  } while (got < 0 && errno == EINTR);
  const int failure = errno;
  ::close(fd);
  if (got < 0) return "read error: " + ErrnoText(failure);
  const std::string_view bytes(head, static_cast<size_t>(got));
  if (bytes.empty()) return "not a demo: the file is empty";
  if (LooksLikeTextForm(bytes)) return "this is kel's text form; kel --build makes a demo of it";
  if (bytes.substr(0, 16).find('\n') == std::string_view::npos) return "not a demo: no line feed in its first 16 bytes";
  return {};
}

}  // namespace kel::command
