#include "cli/long_commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli_support.h"

namespace kel::cli {
namespace {

using test::RunLong;
using Outcome = test::RunResult;

TEST(LongCommandsTest, UnknownCommandIsAnArgumentError) {
  const Outcome r = RunLong({"--nosuch", "x.dem"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kel: unknown command --nosuch (kel --help lists them)\n");
}

TEST(LongCommandsTest, VersionAndHelp) {
  const Outcome v = RunLong({"--version"});
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.out.rfind("kel ", 0), 0u);
  EXPECT_EQ(v.err, "");
  const Outcome h = RunLong({"--help"});
  EXPECT_EQ(h.code, 0);
  for (const LongCommand& c : LongCommands()) EXPECT_NE(h.out.find(UsageLine(c)), std::string::npos) << c.name;
  EXPECT_EQ(RunLong({"--version", "extra"}).code, 2);
}

TEST(LongCommandsTest, EveryCommandRefusesAMissingFileOrArguments) {
  // With no arguments every command either shows its use (2) or, taking
  // none, does its work (0); none may crash or claim a failure it did not have.
  for (const LongCommand& c : LongCommands()) {
    SCOPED_TRACE(c.name);
    const Outcome r = RunLong({std::string(c.name)});
    if (c.params.empty()) {
      EXPECT_EQ(r.code, 0);
    } else {
      EXPECT_EQ(r.code, 2);
      EXPECT_NE(r.err.find("usage: " + UsageLine(c) + "\n"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace kel::cli
