#include "summary/block_messages.h"

#include "demo/message_codes.h"

namespace kel::summary {

BlockMessages WalkBlock(const BlockRecord& block, LevelTracker* tracker, int32_t* otherProtocol,
                        std::vector<uint32_t>* ends) {
  (void)tracker;
  (void)otherProtocol;
  BlockMessages facts;
  facts.decodedEnd = static_cast<int64_t>(block.messages.size());
  if (ends != nullptr) {
    ends->clear();
    if (!block.messages.empty()) ends->push_back(static_cast<uint32_t>(block.messages.size()));
  }
  // Without the message layer only a block made of one DISCONNECT is known.
  facts.disconnect = block.messages.size() == 1 && block.messages[0] == DISCONNECT;
  facts.endsWithDisconnect = facts.disconnect;
  return facts;
}

}  // namespace kel::summary
