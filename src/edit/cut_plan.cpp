#include "edit/cut_plan.h"

#include <algorithm>
#include <iterator>

#include "demo/times.h"

namespace kel::edit {

namespace {
// Times are told to the millisecond, and a float clock adds rounding: a
// block within half a millisecond of FROM or TO is taken as at it.
constexpr double kClockSlack = 0.0005;
}  // namespace

namespace {

BlockRun Single(const msg::Block& block, const BlockFacts& facts) {
  BlockRun run;
  Extend(run, block, &facts);
  return run;
}

}  // namespace

void CutPlanner::StartLevel(const msg::Block& block, const BlockFacts& facts) {
  signon_ = Single(block, facts);
  signonOther_ = {};
  signonOther_.Note(block, facts);
  lasting_.Reset();
  phase_ = Phase::kSignon;
  provisional_ = false;
  provisionalRun_ = {};
}

void CutPlanner::Keep(const msg::Block& block, const BlockFacts& facts) {
  plan_.lastTime = facts.time;
  Extend(plan_.kept, block, &facts);
}

bool CutPlanner::Feed(const msg::Block& block, const BlockFacts& facts, const demo::PlayClock& clock) {
  if (phase_ == Phase::kDone) return false;
  if (phase_ == Phase::kKept) {
    // Every block kept is read: one that would stop a player is mended.
    plan_.other.Note(block, facts);
    if (!to_ && clock.Started()) plan_.toTheEnd = true;
    if (to_ && facts.time > *to_ + kClockSlack) {
      phase_ = Phase::kDone;
      return false;
    }
    Keep(block, facts);
    return true;
  }
  return FeedSeeking(block, facts);
}

bool CutPlanner::FeedSeeking(const msg::Block& block, const BlockFacts& facts) {
  if (facts.serverInfo) {
    StartLevel(block, facts);
    if (facts.signonDone) phase_ = Phase::kBody;
    return true;
  }
  if (phase_ == Phase::kSignon) {
    if (facts.signonDone || !facts.timed) {
      Extend(signon_, block, &facts);
      signonOther_.Note(block, facts);  // the sign-on is written: a protocol it names counts
      if (facts.signonDone) phase_ = Phase::kBody;
      return true;
    }
    // A TIME before any SIGNONNUM 3: the sign-on ended with the block before.
    phase_ = Phase::kBody;
    provisional_ = true;
  } else if (provisional_ && facts.signonDone) {
    // The level does sign on after all: everything up to here is its sign-on,
    // with the blocks that would stop a player among them.
    signon_.suspects.insert(signon_.suspects.end(), provisionalRun_.suspects.begin(), provisionalRun_.suspects.end());
    provisionalRun_ = {};
    Extend(signon_, block, &facts);
    signonOther_.Note(block, facts);
    lasting_.Reset();
    provisional_ = false;
    return true;
  }
  if (facts.time < from_ - kClockSlack) {
    if (provisional_) Extend(provisionalRun_, block, &facts);
    NoteLasting(block, facts, lasting_);
    return true;
  }
  if (to_ && facts.time > *to_ + kClockSlack) {
    plan_.problem = "no block lies between " + demo::FormatTime(from_) + " and " + demo::FormatTime(*to_) +
                    " (the next one is at " + demo::FormatTime(facts.time) + ")";
    phase_ = Phase::kDone;
    return false;
  }
  plan_.signon = signon_;
  plan_.other = signonOther_;
  plan_.other.Note(block, facts);
  plan_.replay = lasting_.Replay();
  plan_.protocol = facts.after;
  plan_.firstTime = facts.time;
  Keep(block, facts);
  phase_ = Phase::kKept;
  return true;
}

CutPlan CutPlanner::Finish(const demo::PlayClock& clock) {
  if (!plan_.problem.empty()) return plan_;
  if (!clock.Started()) {
    plan_.problem = "holds no TIME message, so it has no playing time to cut by";
  } else if (phase_ != Phase::kKept && phase_ != Phase::kDone) {
    plan_.problem = "the demo ends at " + demo::FormatTime(clock.Now()) + ", before " + demo::FormatTime(from_);
  }
  return plan_;
}

}  // namespace kel::edit
