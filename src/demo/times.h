// Playing times as people write them on the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kel::demo {

// Seconds ("65", "65.5") or minutes and seconds ("1:05", "1:05.5"), or hours,
// minutes and seconds ("1:02:03"). Nothing for anything else (negative values,
// letters, seconds of 60 or more after a colon, empty parts).
std::optional<double> ParseTime(std::string_view text);
// How a playing time is written: always minutes and seconds, the minutes
// never wrapped into hours unless the style says so.
enum class ClockStyle {
  kMilliseconds,  // "1:05.500", "75:00.000": messages and summaries
  kSeconds,       // "1:05", "75:00": region names
  kHours,         // "1:05", "1:15:00": marks on a picture
};
// The one clock of the program. Negative or undefined times are 0:00; a
// damaged clock's huge values still print.
std::string FormatTime(double seconds, ClockStyle style = ClockStyle::kMilliseconds);

}  // namespace kel::demo
