// Which bytes of a demo a cut by playing time keeps: the sign-on of the level
// where it starts, the lasting state said between that sign-on and the start
// (replayed in new blocks), and the run of blocks whose time lies in range.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "demo/play_clock.h"
#include "edit/block_facts.h"
#include "edit/lasting_state.h"

namespace kel::edit {

struct CutPlan {
  std::string problem;  // why there is nothing to cut; empty when the plan holds
  BlockRun signon;
  std::vector<std::vector<uint8_t>> replay;  // messages, in the order written
  BlockRun kept;                             // the replay takes the view angles of its first block
  double firstTime = 0, lastTime = 0;        // playing times of the first and last block kept
  // A cut to the end: the last block's time is not reported.
  msg::Protocol protocol;  // in force at the end of the blocks fed
  bool toTheEnd = false;
  OtherProtocol other;  // a level whose messages are not decoded, among those read
};

// Fed the blocks of a demo in order, finds the cut from `from` to `to`
// (seconds of playing time; no `to` runs to the end of the demo).
class CutPlanner {
 public:
  CutPlanner(double from, std::optional<double> to) : from_(from), to_(to) {}
  // False once every block the cut needs has been seen. `facts` are the
  // block's (ReadBlock's), `clock` the playing clock after it.
  bool Feed(const msg::Block& block, const BlockFacts& facts, const demo::PlayClock& clock);
  // The plan after the last block fed.
  CutPlan Finish(const demo::PlayClock& clock);
  // Once the first block kept is found: the sign-on, the replay and the
  // blocks kept so far, as Finish will give them.
  const CutPlan* Keeping() const { return phase_ == Phase::kKept ? &plan_ : nullptr; }

 private:
  enum class Phase { kSignon, kBody, kKept, kDone };
  void StartLevel(const msg::Block& block, const BlockFacts& facts);
  void Keep(const msg::Block& block, const BlockFacts& facts);
  bool FeedSeeking(const msg::Block& block, const BlockFacts& facts);

  double from_;
  std::optional<double> to_;
  Phase phase_ = Phase::kSignon;
  bool provisional_ = false;  // the sign-on was ended by a TIME, not by SIGNONNUM 3
  BlockRun signon_;
  BlockRun provisionalRun_;  // the blocks after such a sign-on, which may turn out to belong to it
  OtherProtocol signonOther_;
  LastingState lasting_;
  CutPlan plan_;
};

}  // namespace kel::edit
