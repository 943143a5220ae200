#include "summary/block_messages.h"

#include "demo/message_codes.h"

namespace kel::summary {

BlockMessages WalkBlock(const BlockRecord& block, LevelTracker* tracker, int32_t* otherProtocol) {
  (void)tracker;
  BlockMessages facts;
  if (*otherProtocol != 0) return facts;
  // Without the message layer only a block made of one DISCONNECT is known.
  facts.disconnect = block.messages.size() == 1 && block.messages[0] == DISCONNECT;
  return facts;
}

}  // namespace kel::summary
