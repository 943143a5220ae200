// What --info tells about one demo: its blocks, levels, players, playing
// time, and whether and where playback stops, gathered in one pass.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "demo/block_reader.h"
#include "verdict/demo_summary.h"

namespace kel::summary {

// Reads the demo at `path` and fills `summary`. On failure (unreadable, not a
// demo, read error) returns false with the reason in `error`. With
// `twoThreads`, a long demo is read in two halves at once, the second from
// a block found near its middle, and the halves' facts are joined: the same
// summary, byte for byte, as one thread gives.
bool SummariseFile(const std::string& path, verdict::DemoSummary* summary, std::string* error, bool twoThreads = false);

// The same, with the second thread starting at file offset `at` whatever
// the demo's length (a negative `at`: one thread). `joined` says whether the
// first thread took the second's facts in; it reads on alone instead when
// `at` is no block it comes to, or it comes there in another protocol than
// the demo's first level's.
bool SummariseSplit(const std::string& path, int64_t at, verdict::DemoSummary* summary, std::string* error,
                    bool* joined);

}  // namespace kel::summary
