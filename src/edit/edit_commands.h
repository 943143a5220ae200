// The editing commands: kel --cut (by playing time, keeping the lasting
// state), kel --split (one demo per level) and kel --join (demos in turn).
#pragma once

#include "command/console.h"

namespace kel::edit {

int CutMain(const command::Invocation& call);
int SplitMain(const command::Invocation& call);
int JoinMain(const command::Invocation& call);

}  // namespace kel::edit
