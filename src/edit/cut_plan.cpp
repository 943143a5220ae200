#include "edit/cut_plan.h"

#include <algorithm>
#include <iterator>

#include "command/times.h"

namespace kel::edit {

namespace {

BlockRun Single(const msg::Block& block) { return {block.index, block.index, block.offset, BlockEnd(block)}; }

}  // namespace

void CutPlanner::StartLevel(const msg::Block& block) {
  signon_ = Single(block);
  lasting_.Reset();
  phase_ = Phase::kSignon;
  provisional_ = false;
}

void CutPlanner::Keep(const msg::Block& block, const BlockFacts& facts) {
  plan_.lastTime = facts.time;
  plan_.endsWithDisconnect = facts.closingDisconnect;
  KeepUnread(block);
}

void CutPlanner::KeepUnread(const msg::Block& block) {
  Extend(plan_.kept, block);
  plan_.lastLength = block.length;
  std::copy(std::begin(block.angleBits), std::end(block.angleBits), plan_.lastAngles.begin());
}

bool CutPlanner::Feed(const msg::Block& block) {
  if (phase_ == Phase::kDone) return false;
  if (phase_ == Phase::kKept && !to_ && clock_.Started()) {
    // Everything to the end is kept as it is: no message needs reading.
    plan_.toTheEnd = true;
    KeepUnread(block);
    return true;
  }
  if (phase_ == Phase::kKept) {
    const BlockFacts facts = ReadBlock(block, clock_, protocol_);
    if (to_ && facts.time > *to_) {
      phase_ = Phase::kDone;
      return false;
    }
    Keep(block, facts);
    return true;
  }
  return FeedSeeking(block);
}

bool CutPlanner::FeedSeeking(const msg::Block& block) {
  const BlockFacts facts = ReadBlock(block, clock_, protocol_);
  if (facts.serverInfo) {
    StartLevel(block);
    if (facts.signonDone) phase_ = Phase::kBody;
    return true;
  }
  if (phase_ == Phase::kSignon) {
    if (facts.signonDone || !facts.timed) {
      Extend(signon_, block);
      if (facts.signonDone) phase_ = Phase::kBody;
      return true;
    }
    // A TIME before any SIGNONNUM 3: the sign-on ended with the block before.
    phase_ = Phase::kBody;
    provisional_ = true;
  } else if (provisional_ && facts.signonDone) {
    // The level does sign on after all: everything up to here is its sign-on.
    Extend(signon_, block);
    lasting_.Reset();
    provisional_ = false;
    return true;
  }
  if (facts.time < from_) {
    NoteLasting(block, facts, lasting_);
    return true;
  }
  if (to_ && facts.time > *to_) {
    plan_.problem = "no block lies between " + command::FormatTime(from_) + " and " + command::FormatTime(*to_) +
                    " (the next one is at " + command::FormatTime(facts.time) + ")";
    phase_ = Phase::kDone;
    return false;
  }
  plan_.signon = signon_;
  plan_.replay = lasting_.Replay();
  plan_.protocol = protocol_;
  std::copy(std::begin(block.angleBits), std::end(block.angleBits), plan_.replayAngles.begin());
  plan_.firstTime = facts.time;
  Keep(block, facts);
  phase_ = Phase::kKept;
  return true;
}

CutPlan CutPlanner::Finish() {
  if (!plan_.problem.empty()) return plan_;
  if (!clock_.Started()) {
    plan_.problem = "holds no TIME message, so it has no playing time to cut by";
  } else if (phase_ != Phase::kKept && phase_ != Phase::kDone) {
    plan_.problem = "the demo ends at " + command::FormatTime(clock_.Now()) + ", before " + command::FormatTime(from_);
  }
  return plan_;
}

}  // namespace kel::edit
