// kel --text DEMO.dem [OUT.txt] and kel --build TEXT [OUT.dem]: a demo to its
// exact text form and back.
#pragma once

#include "command/console.h"

namespace kel::textform {

int TextMain(const command::Invocation& call);
int BuildMain(const command::Invocation& call);

}  // namespace kel::textform
