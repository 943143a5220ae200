// kel --help and kel --version.
#pragma once

#include "command/console.h"

namespace kel::cli {

int HelpMain(const command::Invocation& call);
int VersionMain(const command::Invocation& call);

}  // namespace kel::cli
