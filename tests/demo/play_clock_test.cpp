#include "demo/play_clock.h"

#include <gtest/gtest.h>

#include <limits>

namespace kel::demo {
namespace {

TEST(PlayClockTest, CountsFromTheFirstTime) {
  PlayClock clock;
  EXPECT_FALSE(clock.Started());
  EXPECT_DOUBLE_EQ(clock.Now(), 0.0);
  EXPECT_DOUBLE_EQ(clock.OnTime(3.5f), 0.0);
  EXPECT_DOUBLE_EQ(clock.OnTime(4.0f), 0.5);
  EXPECT_DOUBLE_EQ(clock.OnTime(10.25f), 6.75);
  EXPECT_TRUE(clock.Started());
}

TEST(PlayClockTest, GoesOnAcrossLevels) {
  PlayClock clock;
  clock.StartLevel();  // the first level's SERVERINFO changes nothing
  clock.OnTime(1.0f);
  clock.OnTime(61.0f);  // the first level lasts 60 s
  clock.StartLevel();
  EXPECT_DOUBLE_EQ(clock.Now(), 60.0);  // nothing moves before the new level's first TIME
  EXPECT_DOUBLE_EQ(clock.OnTime(0.5f), 60.0);
  EXPECT_DOUBLE_EQ(clock.OnTime(2.5f), 62.0);
  clock.StartLevel();
  clock.StartLevel();  // a level without any TIME
  EXPECT_DOUBLE_EQ(clock.OnTime(100.0f), 62.0);
}

TEST(PlayClockTest, TimeGoingBackIsKept) {
  // A server time that steps back inside a level gives an earlier playing time;
  // callers decide what that means.
  PlayClock clock;
  clock.OnTime(5.0f);
  EXPECT_DOUBLE_EQ(clock.OnTime(4.0f), -1.0);
}

TEST(PlayClockTest, NonFiniteTimesDoNotPoisonTheClock) {
  PlayClock clock;
  clock.OnTime(2.0f);
  EXPECT_DOUBLE_EQ(clock.OnTime(std::numeric_limits<float>::quiet_NaN()), 0.0);
  EXPECT_DOUBLE_EQ(clock.OnTime(std::numeric_limits<float>::infinity()), 0.0);
  EXPECT_DOUBLE_EQ(clock.OnTime(3.0f), 1.0);
}

}  // namespace
}  // namespace kel::demo
