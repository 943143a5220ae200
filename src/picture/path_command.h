// kel --path (a picture of an entity's path and the camera regions) and
// kel --regions (a first region file drawn from the path).
#pragma once

#include "command/console.h"

namespace kel::picture {

int PathMain(const command::Invocation& call);
int RegionsMain(const command::Invocation& call);

}  // namespace kel::picture
