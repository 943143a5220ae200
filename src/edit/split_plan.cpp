/*
 * Cuts a demo into levels block by block. Each part is kept with its map and the span of its TIME
 * clock.
 */
#include "edit/split_plan.h"

#include <algorithm>
#include <iterator>

namespace kel::edit {

void SplitPlanner::Feed(const msg::Block& block, const BlockFacts& facts, const demo::PlayClock& clock) {
  // Blocks before the first SERVERINFO go with the first level.
  if (parts_.empty() || (facts.serverInfo && parts_.back().serverInfo)) parts_.emplace_back();
  LevelPart& part = parts_.back();
  if (facts.serverInfo && !part.serverInfo) {
    part.serverInfo = true;
    part.map = facts.map;
  }
  Extend(part.blocks, block, &facts);
  other_.Note(block, facts);
  if (facts.timed) {
    // firstTime is the block's own TIME value, while lastTime is the playing clock after the
    // block.
    if (!part.timed) part.firstTime = facts.time;
    part.timed = true;
    part.lastTime = clock.Now();
  }
}

}  // namespace kel::edit
