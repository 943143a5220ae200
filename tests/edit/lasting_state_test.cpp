/*
 * Checks LastingState, PackMessages and DescribeReplay. Messages are noted one at a time, and
 * Replay must return the last value for each key in a fixed order of kinds, with no transient
 * message in it. Reset must leave Replay empty. PackMessages joins neighbouring messages into
 * blocks under a size limit, and DescribeReplay counts a replay by message kind.
 */
#include "edit/lasting_state.h"

#include <gtest/gtest.h>

#include "tiny_demo.h"

namespace kel::edit {
namespace {

using test::Bytes;

// Each message is decoded alone, from offset 0, in the default protocol. A message that fails to
// decode ends this helper. Only messages whose first byte Lasts accepts reach Note.
void NoteAll(LastingState& state, const std::vector<Bytes>& messages) {
  for (const Bytes& m : messages) {
    const msg::Decoded d = msg::DecodeMessage({m.data(), m.size()}, 0, msg::kDefaultProtocol);
    ASSERT_EQ(d.status, msg::DecodeStatus::kOk);
    if (LastingState::Lasts(m[0])) state.Note(d.message, {m.data(), m.size()});
  }
}

TEST(LastingStateTest, ReplaysLastValuesInAFixedOrderAndNothingTransient) {
  struct Case {
    const char* name;
    std::vector<Bytes> said;
    std::vector<Bytes> replay;
  };
  // Replay follows the order of kinds, not the order the messages were said in. Names come by slot
  // (0 before 1), then statistics by index, and a later value replaces an earlier one. A kill or
  // secret said before a statistic is taken into that statistic and is not replayed.
  const Case cases[] = {
      {"transient only",
       {test::Sound(0, 0, 0, 1, 1, 1, 0, 0, 0), test::PrintMsg("x"), test::CenterPrint("y"),
        test::Damage(1, 2, 3, 4, 5), test::Particle(1, 2, 3, 0, 0, 0, 1, 1), test::StuffText("bf\n"), test::Time(2),
        test::SetAngle(1, 2, 3)},
       {}},
      {"last value per key",
       {test::UpdateName(1, "b"), test::UpdateName(0, "a"), test::UpdateName(1, "c"), test::UpdateStat(3, 10),
        test::UpdateStat(3, 11), test::UpdateStat(0, 90)},
       {test::UpdateName(0, "a"), test::UpdateName(1, "c"), test::UpdateStat(0, 90), test::UpdateStat(3, 11)}},
      {"kills counted after the counter's last statistic",
       {test::KilledMonster(), test::UpdateStat(14, 4), test::KilledMonster(), test::FoundSecret(),
        test::UpdateStat(13, 1)},
       {test::UpdateStat(13, 1), test::UpdateStat(14, 4), test::KilledMonster()}},
      {"statics in order, baselines by entity",
       {test::SpawnStaticSound(1, 2, 3, 1, 255, 64), test::SpawnStatic(2, 0, 0, 0, 1, 0, 2, 0, 3, 0),
        test::SpawnBaseline(9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0), test::SpawnBaseline(2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
       {test::SpawnBaseline(2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0), test::SpawnBaseline(9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        test::SpawnStaticSound(1, 2, 3, 1, 255, 64), test::SpawnStatic(2, 0, 0, 0, 1, 0, 2, 0, 3, 0)}},
      {"pause last, after the intermission",
       {test::SetPause(1), test::Intermission(), test::CdTrack(3, 3), test::SetView(5), test::SetView(1)},
       {test::CdTrack(3, 3), test::SetView(1), test::Intermission(), test::SetPause(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LastingState state;
    NoteAll(state, c.said);
    EXPECT_EQ(state.Replay(), c.replay);
    // After Reset nothing noted before may come back.
    state.Reset();
    EXPECT_TRUE(state.Replay().empty());
  }
}

TEST(LastingStateTest, PacksMessagesIntoBlocksAClientAccepts) {
  // 5000 + 3000 fills the 8000 limit exactly, so a and b share a block, while adding c would make
  // 8001, so c starts a new one. d alone is over the limit but is kept whole, and neither c is
  // joined to it.
  const Bytes a(5000, 1), b(3000, 1), c(1, 2), d(9000, 1);
  EXPECT_EQ(PackMessages({a, b}, 8000), (std::vector<Bytes>{test::Cat({a, b})}));
  EXPECT_EQ(PackMessages({a, b, c}, 8000), (std::vector<Bytes>{test::Cat({a, b}), c}));
  EXPECT_EQ(PackMessages({c, d, c}, 8000), (std::vector<Bytes>{c, d, c}));
  EXPECT_TRUE(PackMessages({}, 8000).empty());
}

TEST(LastingStateTest, DescribesTheReplayByKind) {
  EXPECT_EQ(DescribeReplay({test::LightStyle(0, "a"), test::UpdateName(0, "x"), test::LightStyle(1, "b")},
                           msg::kDefaultProtocol),
            "3 messages: 2 light_style, 1 update_name");
  EXPECT_EQ(DescribeReplay({test::KilledMonster()}, msg::kDefaultProtocol), "1 message: 1 killed_monster");
}

}  // namespace
}  // namespace kel::edit
