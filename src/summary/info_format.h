// The two shapes of --info's output: readable text and one JSON object per
// demo (JSON Lines).
#pragma once

#include <string>
#include <string_view>

#include "summary/summary.h"

namespace kel::summary {

// Times as both outputs give them: seconds rounded to milliseconds.
double Milliseconds(double seconds);
// A level's time so rounded, in seconds: "12.345".
std::string SecondsText(double seconds);
// A playing time so rounded, on the one clock (FormatTime): "1:05.500".
std::string PlayingTimeText(double seconds);

// A level's protocol as --info names it: "protocol 15", or with the flags
// word of 999: "protocol 999 (flags 0x82)".
std::string ProtocolText(const verdict::Level& level);

// The text summary of one demo, ending in a line feed.
std::string FormatText(const std::string& path, const verdict::DemoSummary& summary);
// One line of JSON, ending in a line feed.
std::string FormatJson(const std::string& path, const verdict::DemoSummary& summary);

}  // namespace kel::summary
