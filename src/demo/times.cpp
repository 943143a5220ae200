/*
 * Turns command-line playing times into seconds and seconds back into clock text. ParseTime cuts
 * the text at each colon and hands every part to ParseNumber, which allows a decimal point only in
 * the last part. FormatTime rounds once, to whole seconds or to milliseconds, and only then splits
 * that count into fields, so a carry from rounding reaches the minutes.
 */
#include "demo/times.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kel::demo {

namespace {

// Decimal digits with at most one point; at least one digit.
std::optional<double> ParseNumber(std::string_view text, bool allowFraction) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  double value = 0;
  double scale = 0;  // 0 before the point
  bool digits = false;
  for (const char ch : text) {
    if (ch == '.' && allowFraction && scale == 0) {
      scale = 1;
      continue;
    }
    if (ch < '0' || ch > '9') return std::nullopt;
    digits = true;
    if (scale == 0) {
      value = value * 10 + (ch - '0');
    } else {
      scale /= 10;
      value += (ch - '0') * scale;
    }
  }
  if (!digits) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> ParseTime(std::string_view text) {
  double total = 0;
  int parts = 0;
  while (true) {
    const size_t colon = text.find(':');
    const bool last = colon == std::string_view::npos;
    const std::string_view part = last ? text : text.substr(0, colon);
    const std::optional<double> value = ParseNumber(part, last);
    if (!value) return std::nullopt;
    // Only parts after the first are capped, so "75:00" is 75 minutes while "1:75" gives nothing.
    if (parts > 0 && *value >= 60) return std::nullopt;  // "1:75" is no time
    total = total * 60 + *value;
    // The count goes up after the part is added, so a fourth part fails: "1:2:3:4" gives nothing.
    if (++parts > 3) return std::nullopt;
    if (last) break;
    text.remove_prefix(colon + 1);
  }
  return total;
}

std::string FormatTime(double seconds, ClockStyle style) {
  if (!(seconds >= 0)) seconds = 0;
  seconds = std::min(seconds, 1e15);  // a damaged clock still prints
  const bool millis = style == ClockStyle::kMilliseconds;
  // Rounding before the split carries: 59.9996 s with milliseconds becomes 60000 units, so whole
  // is 60 and the text is "1:00.000", not "0:59.1000".
  const long long units = std::llround(millis ? seconds * 1000 : seconds);
  const long long whole = millis ? units / 1000 : units;
  char text[64];
  int n = 0;
  if (style == ClockStyle::kHours && whole >= 3600)
    n = std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    n = std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  if (millis) std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%03lld", units % 1000);
  return text;
}

}  // namespace kel::demo
