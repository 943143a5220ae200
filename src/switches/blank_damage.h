// Blanking damage messages (-d, -l, -lp and -k's cleaning): the message
// becomes NOOPs of the same length, so the screen no longer flashes.
#pragma once

#include "parser/edits.h"

namespace kel::switches {

// At a damage message, just after its type byte: overwrites the whole
// message with NOOPs and leaves the stream after it. A message cut by the
// block's end is left as it is and passed over. Always takes the message.
bool BlankDamage(parser::MessageSite& at);

}  // namespace kel::switches
