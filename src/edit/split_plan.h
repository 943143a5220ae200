// Where a demo's levels lie: each part runs from a SERVERINFO block to the
// block before the next one (the first part from the first block).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "demo/play_clock.h"
#include "edit/block_facts.h"

namespace kel::edit {

struct LevelPart {
  BlockRun blocks;
  bool serverInfo = false;  // the part starts a level (the first may not)
  std::string map;
  bool timed = false;
  double firstTime = 0, lastTime = 0;  // playing times of its first and last TIME
  double PlayingTime() const { return lastTime - firstTime; }
};

class SplitPlanner {
 public:
  // `facts` are the block's (ReadBlock's), `clock` the playing clock after it.
  void Feed(const msg::Block& block, const BlockFacts& facts, const demo::PlayClock& clock);
  const std::vector<LevelPart>& Parts() const { return parts_; }
  const OtherProtocol& Other() const { return other_; }

 private:
  std::vector<LevelPart> parts_;
  OtherProtocol other_;
};

}  // namespace kel::edit
