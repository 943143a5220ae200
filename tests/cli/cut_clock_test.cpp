// A cut's bounds on the playing clock, whose float times carry rounding.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/long_commands.h"
#include "cli_support.h"

namespace kel::test {
namespace {

// Frames every 50 ms from a server time of 0.15 s, as recordings have them:
// in floats, 1.15 - 0.15 is a hair below 1.
TEST(CutClockTest, AFrameOnTheMillisecondOfABoundIsKept) {
  ScratchDir dir;
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {ServerInfo(15, 1, 0, "Clock", {"maps/clock.bsp"}, {}), SignonNum(1)});
  demo.AddBlock({0, 0, 0}, {SignonNum(2)});
  demo.AddBlock({0, 0, 0}, {SignonNum(3)});
  for (int k = 0; k <= 60; ++k) demo.AddBlock({0, 0, 0}, {Time(0.15f + 0.05f * static_cast<float>(k)), Nop()});
  demo.AddBlock({0, 0, 0}, {Disconnect()});
  WriteFileBytes("clock.dem", demo.DemoBytes());
  const RunResult cut = RunLong({"--cut", "clock.dem", "cut.dem", "1", "2"});
  ASSERT_EQ(cut.code, 0) << cut.err;
  EXPECT_NE(cut.out.find(", 0:01.000 to 0:02.000\n"), std::string::npos) << cut.out;
  const RunResult info = RunLong({"--info", "cut.dem"});
  ASSERT_EQ(info.code, 0);
  EXPECT_NE(info.out.find(", 1.000 s\n"), std::string::npos) << info.out;
}

}  // namespace
}  // namespace kel::test
