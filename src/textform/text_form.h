// The exact text form of a demo: writing it from a demo and building a demo
// back from it, both streaming.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "command/progress.h"
#include "textform/buffers.h"
#include "textform/line_scanner.h"

namespace kel::textform {

// The length of the demo's header line (up to and including its first line
// feed, within the first 16 bytes), or 0 when the input does not start with one.
size_t HeaderLineLength(InputBuffer& demo);

// Writes the text form of the demo in `demo` (`size` bytes in all) to `text`.
// Returns what went wrong ("" when nothing): a first line that is no header
// line, or a failed read. `progress` (may be null) counts demo bytes.
std::string WriteText(InputBuffer& demo, int64_t size, OutputBuffer& text, command::Progress* progress);

// Builds the demo that `text` describes onto `demo`. False with the place and
// the reason in `error` when the text is wrong; `progress` counts text bytes.
bool BuildDemo(InputBuffer& text, std::ostream& demo, TextError* error, command::Progress* progress);

}  // namespace kel::textform
