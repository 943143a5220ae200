// The installed program itself: exit statuses and output through a pipe.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "cli_support.h"

namespace kel::test {
namespace {

struct Outcome {
  std::string out;
  int status = -1;
};

Outcome RunBinary(const std::string& args) {
  Outcome o;
  const std::string cmd = std::string(KEL_BINARY) + " " + args;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return o;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) o.out.append(buf, n);
  const int raw = pclose(pipe);
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return o;
}

TEST(BinaryTest, ExitStatuses) {
  ScratchDir dir;
  TinyDemo demo;
  demo.AddNoopBlock(10).AddNoopBlock(0).AddNoopBlock(5);
  demo.Write(".", "x");
  EXPECT_EQ(RunBinary("").status, 2);
  EXPECT_EQ(RunBinary("-b missing").status, 1);
  const Outcome ok = RunBinary("-b x");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out.substr(0, 11), "\n4 blocks.\n");
}

}  // namespace
}  // namespace kel::test
