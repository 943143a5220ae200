// Running the front end in the fuzz checks: one run in the current directory
// with a fixed clock, and what its files and console must show.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "check_support.h"
#include "cli/run.h"

namespace kel::fuzz {

struct CliRun {
  std::string text;
  int code = 0;
  std::string notices;  // what went to standard error
};

inline CliRun RunCli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = cli::Run(args, out, err, [] { return int64_t{0}; });
  return {out.str(), code, err.str()};
}

// The closing lines of a completed run under the fixed clock.
inline const std::string kClosing = "Time spent: 0 seconds\n\nKelvane Version 0.4 (ALMOST BETA)\n22/11/98\n";
inline const std::string kBlockWarn =
    "\n\nRemember to generate the blockfile for the new demo if you want to\nuse KEL on it. The switch is '-t'.\n";
// The disconnect block that ends every new demo: length 1, zero angles, DISCONNECT.
inline const Bytes kDisconnectBlock = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};

inline bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Success and failure must never be confused: the closing lines come exactly
// with exit status 0.
inline Verdict CheckStatus(const CliRun& r) {
  if (r.code != 0 && r.code != 1) return "exit status " + std::to_string(r.code);
  if ((r.code == 0) != EndsWith(r.text, kClosing)) return "closing lines and exit status disagree";
  if (r.code != 0 && r.text.find("Time spent:") != std::string::npos) return "a failed run reported the time spent";
  if (r.code != 0 && r.text.find("Remember to generate") != std::string::npos)
    return "a failed run printed the blockfile reminder";
  return {};
}

inline void RemoveDemoFiles() {
  for (const char* name : {"in.dem", "in.blk", "out.dem", "out.blk"}) std::remove(name);
}

}  // namespace kel::fuzz
