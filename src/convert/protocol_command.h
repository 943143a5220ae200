// kel --protocol: writes a copy of a demo re-encoded into protocol 15, 666 or 999.
#pragma once

#include "command/console.h"

namespace kel::convert {

int ProtocolMain(const command::Invocation& call);

}  // namespace kel::convert
