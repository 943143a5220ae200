// kel --info: a summary of each demo named, several at once on all cores,
// printed in the order given.
#pragma once

#include "command/console.h"

namespace kel::summary {

int InfoMain(const command::Invocation& call);

}  // namespace kel::summary
