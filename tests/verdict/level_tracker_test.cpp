#include "verdict/level_tracker.h"

#include <gtest/gtest.h>

namespace kel::verdict {
namespace {

// Two levels: the first finished by an intermission with kills, secrets and
// three players; the second by a finale. Frags and names start afresh with
// each level, and the playing clock goes on across the change.
TEST(LevelTrackerTest, TwoLevelsWithIntermissionPlayersAndStatistics) {
  LevelTracker t;
  t.OnServerInfo(0, msg::Protocol{15, 0}, 4, 1, "The First", "maps/one.bsp");
  t.OnUpdateStat(kStatTotalMonsters, 20);
  t.OnUpdateStat(kStatTotalSecrets, 3);
  t.OnTime(10.0f);
  t.OnUpdateName(0, "Ann");
  t.OnUpdateName(1, "Bob");
  t.OnUpdateName(2, "Cy");
  t.OnUpdateColors(1, 0x4D);
  t.OnUpdateFrags(0, 3);
  t.OnUpdateFrags(1, 12);
  t.OnUpdateFrags(2, -1);
  t.OnKilledMonster();
  t.OnKilledMonster();
  t.OnUpdateStat(kStatMonsters, 7);  // a statistic overrides the count
  t.OnKilledMonster();
  t.OnFoundSecret();
  t.OnTime(25.5f);
  t.OnFinish("intermission");
  t.OnTime(30.0f);
  t.OnFinish("finale");  // only the first finish counts
  t.OnServerInfo(9, msg::Protocol{15, 0}, 4, 1, "The Second", "maps/two.bsp");
  t.OnTime(2.0f);
  t.OnUpdateName(0, "Ann");
  t.OnFinish("finale");
  t.OnTime(6.0f);
  EXPECT_DOUBLE_EQ(t.PlayingTime(), 24.0);  // 20 s of level one, then 4 s
  const std::vector<Level> levels = t.TakeLevels();
  ASSERT_EQ(levels.size(), 2u);
  const Level& one = levels[0];
  EXPECT_TRUE(one.serverInfo);
  EXPECT_EQ(one.block, 0);
  EXPECT_EQ(one.protocol, 15);
  EXPECT_EQ(one.maxClients, 4);
  EXPECT_EQ(one.gameMode, 1);
  EXPECT_EQ(one.title, "The First");
  EXPECT_EQ(one.map, "one");
  EXPECT_EQ(*one.firstTime, 10.0f);
  EXPECT_EQ(*one.lastTime, 30.0f);
  EXPECT_EQ(*one.finishTime, 25.5f);
  EXPECT_EQ(one.finishedBy, "intermission");
  EXPECT_EQ(one.monstersKilled, 8);
  EXPECT_EQ(one.monstersTotal, 20);
  EXPECT_EQ(one.secretsFound, 1);
  EXPECT_EQ(one.secretsTotal, 3);
  ASSERT_EQ(one.players.size(), 3u);
  EXPECT_EQ(one.players[0].name, "Bob");
  EXPECT_EQ(one.players[0].frags, 12);
  EXPECT_EQ(one.players[0].colors, 0x4D);
  EXPECT_EQ(one.players[0].slot, 1);
  EXPECT_EQ(one.players[1].name, "Ann");
  EXPECT_EQ(one.players[2].name, "Cy");
  EXPECT_EQ(one.players[2].frags, -1);
  const Level& two = levels[1];
  EXPECT_EQ(two.block, 9);
  EXPECT_EQ(two.map, "two");
  EXPECT_EQ(*two.finishTime, 2.0f);
  EXPECT_EQ(two.finishedBy, "finale");
  EXPECT_EQ(two.monstersKilled, 0);
  ASSERT_EQ(two.players.size(), 1u);
  EXPECT_EQ(two.players[0].frags, 0);
}

TEST(LevelTrackerTest, MessagesBeforeAnyServerInfoAndOddSlots) {
  LevelTracker t;
  t.OnTime(5.0f);
  t.OnUpdateFrags(300, 9);  // past any slot: ignored
  t.OnUpdateFrags(-1, 9);
  t.OnUpdateName(7, "");  // an empty seat
  t.OnFinish("intermission");
  const std::vector<Level> levels = t.TakeLevels();
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_FALSE(levels[0].serverInfo);
  EXPECT_EQ(*levels[0].firstTime, 5.0f);
  EXPECT_EQ(*levels[0].finishTime, 5.0f);
  EXPECT_TRUE(levels[0].players.empty());
}

}  // namespace
}  // namespace kel::verdict
