// Runs the front end in a scratch directory and reads files back.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/long_commands.h"
#include "cli/run.h"
#include "run_shell.h"
#include "scratch_dir.h"
#include "tiny_demo.h"

namespace kel::test {

struct RunResult {
  std::string out;
  int code = 0;
  std::string err;  // the notices written beside the program's texts
};

// The closing lines of a run that took `seconds`.
inline std::string Closing(int seconds = 0) {
  return "Time spent: " + std::to_string(seconds) + " seconds\n\nKelvane Version 0.4 (ALMOST BETA)\n22/11/98\n";
}

inline RunResult RunKel(const std::vector<std::string>& args, int seconds = 0) {
  std::ostringstream out, err;
  int64_t now = 1000;
  const int64_t step = seconds;
  bool first = true;
  const int code = cli::Run(args, out, err, [&] {
    if (first) {
      first = false;
      return now;
    }
    return now + step;
  });
  return {out.str(), code, err.str()};
}

// Runs a long command (--info, --cut, ...) in this process.
inline RunResult RunLong(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = cli::RunLongCommand(args, command::Console{out, err, false});
  return {out.str(), code, err.str()};
}

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Runs `binary` with `args` in a child process and captures its standard
// output. `prepare` runs in the child before the program starts (limits,
// privileges); when it returns false the child ends with status 99.
template <typename Prepare>
Outcome RunChild(const std::string& binary, const std::vector<std::string>& args, Prepare prepare) {
  Outcome o;
  int fds[2];
  if (pipe(fds) != 0) return o;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (!prepare()) _exit(99);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(98);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) o.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return o;
}

}  // namespace kel::test
