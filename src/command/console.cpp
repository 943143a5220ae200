#include "command/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kel::command {

int Fail(const Console& console, std::string_view path, std::string_view what) {
  if (path == "-") return FailPlain(console, what);  // standard output needs no name
  console.err << "kel: " << path << ": " << what << '\n';
  console.err.flush();
  return kFailed;
}

int FailPlain(const Console& console, std::string_view what) {
  console.err << "kel: " << what << '\n';
  console.err.flush();
  return kFailed;
}

int WrongArguments(const Invocation& call, std::string_view what) {
  // The usage line starts "kel --cmd"; the complaint names the command the same way.
  const std::string_view usage = call.usage;
  const size_t space = usage.find(' ', 4);
  call.console.err << usage.substr(0, space) << ": " << what << "\nusage: " << usage << '\n';
  call.console.err.flush();
  return kWrongArguments;
}

std::string ErrnoText(int error) { return std::strerror(error); }

std::string InputProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int failure = errno;
    // The switches add ".dem" to a name; the long commands take a path as
    // given, and only point to the demo the user may have meant.
    if (failure == ENOENT && ::stat((path + ".dem").c_str(), &st) == 0)
      return ErrnoText(failure) + " (did you mean " + path + ".dem?)";
    return ErrnoText(failure);
  }
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (::access(path.c_str(), R_OK) != 0) return ErrnoText(errno);
  return {};
}

}  // namespace kel::command
