// Playing times as people write them on the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kel::command {

// Seconds ("65", "65.5") or minutes and seconds ("1:05", "1:05.5"), or hours,
// minutes and seconds ("1:02:03"). Nothing for anything else (negative values,
// letters, seconds of 60 or more after a colon, empty parts).
std::optional<double> ParseTime(std::string_view text);
// "1:05.500" style, for messages: minutes and seconds with milliseconds.
std::string FormatTime(double seconds);

}  // namespace kel::command
