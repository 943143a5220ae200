// The installed program itself: exit statuses and output through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli_support.h"

namespace kel::test {
namespace {

Outcome RunBinary(const std::string& args) { return RunShell(std::string(KEL_BINARY) + " " + args); }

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

// Runs the program as an unprivileged user (root writes any file), with its
// output captured. Returns the exit status, or -1 when it could not run.
Outcome RunAsNobody(const std::vector<std::string>& args) {
  // The build tree may be closed to other users: run a copy from here.
  const std::string binary = std::filesystem::current_path() / "kel-copy";
  std::filesystem::copy_file(KEL_BINARY, binary, std::filesystem::copy_options::overwrite_existing);
  chmod(binary.c_str(), 0755);
  return RunChild(binary, args, [] { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); });
}

TEST(BinaryTest, ReadOnlyDemoForAnInPlaceSwitch) {
  ScratchDir dir;
  chmod(dir.Path().c_str(), 0755);
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {Damage(1, 2, 3, 4, 5)});
  demo.Write(".", "x");
  chmod("x.dem", 0444);
  chmod("x.blk", 0444);
  for (const char* sw : {"-d", "-l", "-vf", "-u", "-a"}) {
    SCOPED_TRACE(sw);
    const Outcome o = RunAsNobody({sw, "x", "1"});
    ASSERT_NE(o.status, 99) << "cannot drop privileges";
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out,
              "Some file may not be properly closed. Maybe Windows did not finish writing\n"
              "yet. I suggest writing KEL alone, with no parameters. This may help.\n"
              "Try again, it will probably work. Apologies for the inconvenience.\n");
    EXPECT_EQ(ReadFileBytes("x.dem"), demo.DemoBytes());
  }
}

}  // namespace
}  // namespace kel::test
