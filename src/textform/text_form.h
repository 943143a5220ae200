// The exact text form of a demo: writing it from a demo and building a demo
// back from it, both streaming.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "command/progress.h"
#include "message/demo_reader.h"
#include "textform/buffers.h"
#include "textform/line_scanner.h"

namespace kel::textform {

inline constexpr char kNotADemo[] = "is not a demo file (no line feed in its first 16 bytes)";

// Writes the text form of the demo that `demo` reads to `text`. Returns what
// went wrong ("" when nothing): a file that is no demo, or a failed read.
// `progress` (may be null) counts demo bytes.
std::string WriteText(msg::DemoReader& demo, OutputBuffer& text, command::Progress* progress);

// What --build does with a block a player would not take: one of length 0
// (a player stops there) or of more than 64,000 message bytes (refused).
struct BuildOptions {
  enum class Blocks {
    kRefuse,  // the text is wrong there
    kFit,     // split at message lines into blocks a player takes; leave empty ones out
    kKeep,    // write them as the text says (an exact copy of a damaged demo)
  };
  Blocks blocks = Blocks::kRefuse;
  // Called with the place and what was done, for each block kFit changes.
  std::function<void(const TextError&)> fitted;
  // Reads a message line whose fields come in their byte order in one pass;
  // off, every line is read field by field (the textform fuzz target holds
  // both ways equal).
  bool inOrder = true;
};

// True when `text` starts as a demo does: a header line within 16 bytes,
// then a block length below 16 MiB, whose last byte is a zero no text holds.
// Reads ahead without consuming.
bool LooksLikeDemo(InputBuffer& text);

// Builds the demo that `text` describes onto `demo`. False with the place and
// the reason in `error` when the text is wrong; `progress` counts text bytes.
bool BuildDemo(InputBuffer& text, std::ostream& demo, const BuildOptions& options, TextError* error,
               command::Progress* progress);

}  // namespace kel::textform
