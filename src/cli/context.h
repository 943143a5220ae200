// What a recipe works with: the arguments, the four file names, the demo
// state of the run and the console.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "codec/demo_stream.h"
#include "command/interrupt.h"
#include "parser/run_state.h"

namespace kel::cli {

// kNotDone: the run went through and printed its closing lines, but could
// not do its work (no region file to place the camera by): exit status 1.
enum class Status { kOk, kFail, kUsage, kNotDone };

struct Context {
  Context(const std::vector<std::string>& arguments, std::ostream& console, std::ostream& errors);

  // Parameter k (1 to 3) after the switch.
  bool Has(size_t k) const { return k < args.size(); }
  const std::string& Param(size_t k) const { return args[k]; }
  int32_t Number(size_t k) const;
  // Character i of the switch, or 0 past its end.
  char SwitchChar(size_t i) const { return i < args[0].size() ? args[0][i] : '\0'; }

  const std::vector<std::string>& args;  // the switch, then the parameters
  std::string inputDemo, inputBlockfile, outputDemo, outputBlockfile;
  parser::RunState run;
  // Whether the switches follow each level's protocol, once FollowsProtocols
  // has looked.
  std::optional<bool> followsProtocols;
  std::ostream& out;
  std::ostream& err;  // notices beside the program's own texts
  // The new demo's file as it was before the run: an interruption takes the
  // run's bytes out of it again.
  command::UndoOnInterrupt newDemoUndo;
  std::string newDemoName;  // the file newDemoUndo restores
};

// A recipe runs one switch's operation; it prints its own refusals.
using Recipe = Status (*)(Context&);

}  // namespace kel::cli
