// kel --repair: writes a mended copy of a damaged demo and says what changed.
#pragma once

#include "command/console.h"

namespace kel::verdict {

int RepairMain(const command::Invocation& call);

}  // namespace kel::verdict
