// Runs a shell command line and keeps what it printed on standard output and
// its exit status: for tests of the built program.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace kel::test {

struct Outcome {
  std::string out;
  int status = -1;  // the exit status; -1 when it did not exit or could not start
};

inline Outcome RunShell(const std::string& command) {
  Outcome o;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return o;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) o.out.append(buf, n);
  const int raw = pclose(pipe);
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return o;
}

}  // namespace kel::test
