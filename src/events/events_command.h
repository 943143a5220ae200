// kel --events: what happened when in a demo, one line (or one JSON object)
// per event; kel --report: the same with the demo's facts and paths as one
// self-contained HTML page.
#pragma once

#include "command/console.h"

namespace kel::events {

int EventsMain(const command::Invocation& call);
int ReportMain(const command::Invocation& call);

}  // namespace kel::events
