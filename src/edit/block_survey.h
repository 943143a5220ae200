// The editing commands' walk: every block of an input with its facts
// (ReadBlock's), and the clock, protocol and level state after it. A long
// regular file is surveyed by two threads: the second surveys from a block
// near the middle, in the state the first level's sign-on leaves, and keeps
// a short record of each block; the first surveys up to that block and,
// when it comes there in that state, hands out the records, taking the
// clock's steps on its own clock. Otherwise it surveys on alone. Either way
// the blocks and facts are those of one thread's walk.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "edit/block_facts.h"
#include "edit/input_demo.h"

namespace kel::edit {

// Where the editing commands' surveys start their second thread:
// BlockSurvey::kNearTheMiddle unless set (tests set an offset or
// kOneThread to compare the outputs).
void SetSurveySplit(int64_t at);
int64_t SurveySplit();
// How many surveys have taken a second thread's records (for tests).
int64_t JoinedSurveys();

class BlockSurvey {
 public:
  // Where the second thread starts: a file offset, or these.
  static constexpr int64_t kOneThread = -2;
  static constexpr int64_t kNearTheMiddle = -1;

  // `level`: what the level in progress holds where the input starts.
  BlockSurvey(InputDemo& input, int64_t splitAt, const verdict::LevelState& level = {});
  ~BlockSurvey();
  BlockSurvey(const BlockSurvey&) = delete;
  BlockSurvey& operator=(const BlockSurvey&) = delete;

  // The next block and its facts; false at the end of the walk
  // (InputDemo::CheckWalk then says how it ended). A block from the second
  // thread's records holds, as its messages, only its lasting messages, at
  // the places its facts give, and no view angles (InputDemo::AnglesAt
  // reads them back).
  bool Next(msg::Block* block, BlockFacts* facts);
  const demo::PlayClock& Clock() const { return clock_; }
  const msg::Protocol& Protocol() const { return protocol_; }
  const verdict::LevelState& Level() const { return level_; }
  // Whether the second thread's records were taken.
  bool Joined() const { return joined_; }

 private:
  struct Later;
  bool NextRecorded(msg::Block* block, BlockFacts* facts);
  void DropLater();

  InputDemo& input_;
  demo::PlayClock clock_;
  msg::Protocol protocol_;
  verdict::LevelState level_;
  std::unique_ptr<Later> later_;
  std::thread worker_;
  bool joined_ = false;
  size_t next_ = 0;  // the next record handed out
  int32_t nextIndex_ = 0;
  int64_t nextOffset_ = 0;
};

}  // namespace kel::edit
