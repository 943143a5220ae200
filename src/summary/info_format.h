// The two shapes of --info's output: readable text and one JSON object per
// demo (JSON Lines).
#pragma once

#include <string>
#include <string_view>

#include "summary/summary.h"

namespace kel::summary {

// Game text (code page 437 bytes, control bytes included) as UTF-8, so that
// any name prints safely and makes valid JSON.
std::string Cp437ToUtf8(std::string_view bytes);

// Times as both outputs give them: seconds rounded to milliseconds.
double Milliseconds(double seconds);

// A level's protocol as --info names it: "protocol 15", or with the flags
// word of 999: "protocol 999 (flags 0x82)".
std::string ProtocolText(const Level& level);

// The text summary of one demo, ending in a line feed.
std::string FormatText(const std::string& path, const DemoSummary& summary);
// One line of JSON, ending in a line feed.
std::string FormatJson(const std::string& path, const DemoSummary& summary);

}  // namespace kel::summary
