/*
 * Turns events into text, either as a fixed-column line per event or as a JSON object holding the
 * event's own fields. Both forms read game text from code page 437 into UTF-8. The line form
 * escapes line feeds, quotes and backslashes so that each event stays on one line. The JSON form
 * keeps line feeds and leaves their escaping to the JSON library. Coordinates use the same
 * shortest float text in both forms, so a value reads alike in each.
 */
#include "events/event_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "command/code_page.h"
#include "demo/times.h"
#include "summary/info_format.h"

namespace kel::events {

namespace {

// Game text in double quotes, with its line feeds, quotes and backslashes
// written as escapes so that an event stays on one line.
std::string Quoted(std::string_view bytes) {
  std::string escaped;
  escaped.reserve(bytes.size() + 2);
  for (const char c : bytes) {
    if (c == '\n')
      escaped += "\\n";
    else if (c == '"' || c == '\\')
      escaped += {'\\', c};
    else
      escaped += c;
  }
  std::string q = "\"";
  // Escapes are added to the raw bytes first, then the whole string is converted.
  q += command::Cp437ToUtf8(escaped);
  q += '"';
  return q;
}

std::string Count(const Event& e) { return std::to_string(e.value) + " of " + std::to_string(e.total); }

std::string Player(const Event& e) { return "slot " + std::to_string(e.slot) + " " + Quoted(e.text); }

std::string EndDetails(const Event& e) {
  // Any other how, such as the intermission's, is printed as its raw string.
  if (e.how == kByFinale) return "finale " + Quoted(e.text);
  if (e.how == kByNextLevel) return "next level";
  if (e.how == kByDemoEnd) return "demo end";
  return e.how;
}

std::string ProblemDetails(const Event& e) {
  std::string s = e.how;
  // A negative offset means the problem has none, and the phrase is left out.
  if (e.offset >= 0) s += " at offset " + std::to_string(e.offset);
  return s + ": " + e.text;
}

// A coordinate as short as it reads back: a float coordinate as its float,
// "nan" or "inf" when it is none.
std::string Coordinate(double v) {
  char buf[64];
  // A double that survives the round trip through float is printed as that float, which to_chars
  // writes in its shortest form that reads back. The float 0.1, held as the double
  // 0.100000001490116..., prints as "0.1". Other values and non-finite ones go out as doubles.
  const float f = static_cast<float>(v);
  const auto [end, ec] = std::isfinite(v) && static_cast<double>(f) == v ? std::to_chars(buf, buf + sizeof buf, f)
                                                                         : std::to_chars(buf, buf + sizeof buf, v);
  // A to_chars error gives "?".
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// The value the coordinate's text reads back as (0.1 for the float 0.1).
double Shortest(double v) {
  const std::string text = Coordinate(v);
  double read = v;
  // If the text does not parse, read keeps v.
  std::from_chars(text.data(), text.data() + text.size(), read);
  return read;
}

std::string DamageDetails(const Event& e) {
  return "armour " + std::to_string(e.value) + " health " + std::to_string(e.total) + " from " + Coordinate(e.from[0]) +
         " " + Coordinate(e.from[1]) + " " + Coordinate(e.from[2]);
}

// Columns of the text line: a value right-aligned in at least `width` places.
std::string PadLeft(const std::string& value, size_t width) {
  // Never truncates: a longer value is returned whole and pushes later columns right.
  return value.size() >= width ? value : std::string(width - value.size(), ' ') + value;
}

}  // namespace

std::string GameText(std::string_view bytes) {
  // Line feeds stay line feeds; everything else is read as --info reads it.
  std::string out;
  size_t start = 0;
  // Each piece between line feeds is converted on its own, and each line feed is appended
  // unchanged. Text with no line feed skips the loop, and a trailing line feed leaves an empty
  // last piece.
  for (size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n', start)) {
    out += command::Cp437ToUtf8(bytes.substr(start, lf - start));
    out += '\n';
    start = lf + 1;
  }
  out += command::Cp437ToUtf8(bytes.substr(start));
  return out;
}

std::string EventDetails(const Event& e) {
  switch (e.type) {
    case EventType::kLevel:
      return (e.map.empty() ? std::string("-") : command::Cp437ToUtf8(e.map)) + " " + Quoted(e.text);
    case EventType::kEnd:
      return EndDetails(e);
    case EventType::kPrint:
    case EventType::kCenterPrint:
      return Quoted(e.text);
    case EventType::kKill:
    case EventType::kSecret:
      return Count(e);
    case EventType::kFrags:
      // Singular for 1 and -1, so "-1 frag".
      return Player(e) + " " + std::to_string(e.value) + (e.value == 1 || e.value == -1 ? " frag" : " frags");
    case EventType::kName:
      return Player(e);
    case EventType::kColors:
      // The high four bits are the shirt colour and the low four bits the pants colour: 77 prints
      // as "4 13".
      return Player(e) + " colours " + std::to_string(e.value >> 4) + " " + std::to_string(e.value & 15);
    case EventType::kDeath:
    case EventType::kRespawn:
      return "health " + std::to_string(e.value);
    case EventType::kPause:
      return e.value != 0 ? "on" : "off";
    case EventType::kLightStyle:
      return "style " + std::to_string(e.slot) + " " + Quoted(e.text);
    case EventType::kDamage:
      return DamageDetails(e);
    case EventType::kProblem:
      return ProblemDetails(e);
  }
  // Reached only for a value outside the enum's cases.
  return "";
}

std::string LevelTimeText(const Event& e) {
  // No TIME yet in the level.
  if (!e.time) return "-";
  return summary::SecondsText(*e.time);
}

std::string PlayingTimeText(const Event& e) { return summary::PlayingTimeText(e.playingTime); }

std::string FormatEventLine(const Event& e) {
  // The columns are 10, 11 and 8 wide, and a block of -1 shows as "-".
  std::string line = PadLeft(LevelTimeText(e), 10) + " " + PadLeft(PlayingTimeText(e), 11) + " ";
  line += PadLeft(e.block < 0 ? std::string("-") : std::to_string(e.block), 8) + "  ";
  std::string type = EventTypeName(e.type);
  // The type is padded to 11 places; a longer name is kept whole.
  type.resize(std::max<size_t>(type.size(), 11), ' ');
  return line + type + " " + EventDetails(e) + "\n";
}

std::string FormatEventJson(const Event& e) {
  using Json = nlohmann::ordered_json;
  Json j = Json::object();
  // Missing times and blocks become JSON null rather than a placeholder.
  j["time"] = e.time ? Json(summary::Milliseconds(*e.time)) : Json(nullptr);
  j["playing_time"] = summary::Milliseconds(e.playingTime);
  j["block"] = e.block < 0 ? Json(nullptr) : Json(e.block);
  j["type"] = EventTypeName(e.type);
  switch (e.type) {
    case EventType::kLevel:
      j["map"] = command::Cp437ToUtf8(e.map);
      j["title"] = GameText(e.text);
      break;
    case EventType::kEnd:
      j["how"] = e.how;
      if (e.how == kByFinale) j["text"] = GameText(e.text);
      break;
    case EventType::kPrint:
    case EventType::kCenterPrint:
      j["text"] = GameText(e.text);
      break;
    case EventType::kKill:
      j["killed"] = e.value;
      j["total"] = e.total;
      break;
    case EventType::kSecret:
      j["found"] = e.value;
      j["total"] = e.total;
      break;
    case EventType::kFrags:
      j["slot"] = e.slot;
      j["name"] = GameText(e.text);
      j["frags"] = e.value;
      break;
    case EventType::kName:
      j["slot"] = e.slot;
      j["name"] = GameText(e.text);
      break;
    case EventType::kColors:
      j["slot"] = e.slot;
      j["name"] = GameText(e.text);
      j["shirt"] = e.value >> 4;
      j["pants"] = e.value & 15;
      break;
    case EventType::kDeath:
    case EventType::kRespawn:
      j["health"] = e.value;
      break;
    case EventType::kPause:
      j["paused"] = e.value != 0;
      break;
    case EventType::kLightStyle:
      j["style"] = e.slot;
      j["value"] = GameText(e.text);
      break;
    case EventType::kDamage: {
      j["armor"] = e.value;
      j["health"] = e.total;
      Json from = Json::array();
      // JSON has no NaN or infinity: a float coordinate that is none is null.
      // A float coordinate is written as short as the text line writes it.
      for (const double v : e.from) from.push_back(std::isfinite(v) ? Json(Shortest(v)) : Json(nullptr));
      j["from"] = std::move(from);
      break;
    }
    case EventType::kProblem:
      j["kind"] = e.how;
      j["offset"] = e.offset < 0 ? Json(nullptr) : Json(e.offset);
      j["what"] = e.text;
      break;
  }
  // With replace, bytes that are not valid UTF-8, such as in the unconverted problem text, become
  // U+FFFD instead of throwing. ensure_ascii off writes non-ASCII characters as UTF-8.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace kel::events
