// Neutralising the recording player's client data (-2, -l, -lp and -k's
// cleaning): view height, angles and velocity reset, statistics made plain.
#pragma once

#include "parser/edits.h"

namespace kel::switches {

// How much of the player's state a cleaning keeps.
enum class ClientCleaning {
  kFull,        // items, statistics, ammunition and weapon made plain
  kAnglesOnly,  // items kept but for the powerups; health raised to 1 only when down
};

// Rewrites the client data message just read (`frame`, with the statistics
// in at.run) in place, field by field; its length never changes. Nothing is
// written unless every rewritten byte lies in the block. The state's items
// change as the rewrite says, written or not.
void NeutraliseClientData(parser::MessageSite& at, const parser::ClientFrame& frame, ClientCleaning cleaning);

}  // namespace kel::switches
