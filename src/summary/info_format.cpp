/*
 * Turns a demo summary into the two shapes of --info output: an indented text block whose labels
 * are padded to one value column, and a single line of JSON whose keys come out in the order they
 * are set. Both shapes round every time through Milliseconds, so text and JSON agree to the
 * millisecond. Both also convert game text from code page 437 to UTF-8. The text form writes the
 * file's own facts, then each level through LevelText, then the listed problems and an "and N
 * more" line for each kind that was counted past the listing limit.
 */
#include "summary/info_format.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "command/code_page.h"
#include "demo/times.h"
#include "message/protocol.h"

namespace kel::summary {

namespace {

// "label" padded to the value column.
void Line(std::string& out, int indent, std::string_view label, const std::string& value) {
  out.append(static_cast<size_t>(indent), ' ');
  out += label;
  // The value column sits 16 characters from the start of the line, whatever the indent. With
  // indent 2 and label "bytes", width is 14, so 9 spaces follow and the value starts at column 16.
  // A label as wide as the column or wider gets a single space, so it never runs into the value.
  const size_t width = 16 - static_cast<size_t>(indent);
  if (label.size() < width)
    out.append(width - label.size(), ' ');
  else
    out += ' ';
  out += value;
  out += '\n';
}

// Game text in double quotes.
std::string Quoted(std::string_view bytes) {
  std::string q = "\"";
  q += command::Cp437ToUtf8(bytes);
  q += '"';
  return q;
}

std::string Plural(int64_t n, const char* one, const char* many) {
  // Only exactly 1 is singular: "1 frag", but "0 frags" and "-1 frags".
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// What the "and N more" line calls each kind.
const char* KindText(verdict::ProblemKind kind) {
  switch (kind) {
    case verdict::ProblemKind::kZeroLength:
      return "blocks of length 0";
    case verdict::ProblemKind::kOverLong:
      return "blocks over 64,000 bytes";
    case verdict::ProblemKind::kUndecodable:
      return "undecodable messages";
    case verdict::ProblemKind::kTruncated:
      return "cut blocks";
    case verdict::ProblemKind::kNoDisconnect:
      return "missing DISCONNECTs";
    case verdict::ProblemKind::kBadMessage:
      return "messages of kind 0";
    case verdict::ProblemKind::kPlayerSlot:
      return "player slots past max clients";
    case verdict::ProblemKind::kEntityNumber:
      return "entity numbers over the limit";
    case verdict::ProblemKind::kModelNumber:
      return "model numbers past the model list";
    case verdict::ProblemKind::kSoundNumber:
      return "sound numbers past the sound list";
    case verdict::ProblemKind::kLightStyle:
      return "light styles over 63";
    case verdict::ProblemKind::kStatIndex:
      return "statistics over 31";
    case verdict::ProblemKind::kPrecacheList:
      return "precache lists over the limit";
    case verdict::ProblemKind::kStaticEntities:
      return "static entities over the limit";
    case verdict::ProblemKind::kTempEntity:
      return "unknown temp entities";
    case verdict::ProblemKind::kUnknownProtocol:
      return "protocols not decoded";
    case verdict::ProblemKind::kEarlyDisconnect:
      return "early DISCONNECTs";
  }
  // Reached only by a value the switch does not name; the "and N more" line then ends with an
  // empty kind.
  return "";
}

std::string Where(const verdict::Problem& p) {
  // Finish reports a missing DISCONNECT at the last block with offset -1, so it reads "after block
  // N". With no blocks at all the block is -1, which gives "no blocks".
  if (p.kind == verdict::ProblemKind::kNoDisconnect)
    return p.block < 0 ? std::string("no blocks") : "after block " + std::to_string(p.block);
  return "block " + std::to_string(p.block) + " at offset " + std::to_string(p.offset);
}

void LevelText(std::string& out, size_t number, const verdict::Level& level) {
  // A level opened by messages before any SERVERINFO has no map or title, so it gets this heading
  // and no server line.
  std::string head = "before any SERVERINFO";
  if (level.serverInfo) {
    head = command::Cp437ToUtf8(level.map);
    head += ' ';
    head += Quoted(level.title);
    head += " from block ";
    head += std::to_string(level.block);
  }
  Line(out, 2, "level " + std::to_string(number), head);
  if (level.serverInfo)
    Line(out, 4, "server",
         ProtocolText(level) + ", max clients " + std::to_string(level.maxClients) + ", game mode " +
             std::to_string(level.gameMode));
  // lastTime is read whenever firstTime is set, so both must be set together. The span is taken in
  // double: 12.5 to 75.25 prints "12.500 to 75.250, 62.750 s".
  if (level.firstTime)
    Line(out, 4, "time",
         SecondsText(*level.firstTime) + " to " + SecondsText(*level.lastTime) + ", " +
             SecondsText(double{*level.lastTime} - double{*level.firstTime}) + " s");
  else
    Line(out, 4, "time", "none");
  // A level finished before any TIME has no finishTime, so it prints e.g. "before any TIME
  // (finale)" instead of a number.
  Line(out, 4, "finished",
       level.finishedBy.empty() ? std::string("no")
                                : (level.finishTime ? SecondsText(*level.finishTime) : std::string("before any TIME")) +
                                      " (" + level.finishedBy + ")");
  Line(out, 4, "monsters", std::to_string(level.monstersKilled) + " of " + std::to_string(level.monstersTotal));
  Line(out, 4, "secrets", std::to_string(level.secretsFound) + " of " + std::to_string(level.secretsTotal));
  // The colours value holds shirt in the high four bits and pants in the low four: 0x4D prints
  // "colours 4 13". Players are written in the order the level holds them.
  for (const verdict::Player& p : level.players)
    Line(out, 4, "player",
         Quoted(p.name) + " " + Plural(p.frags, "frag", "frags") + ", colours " + std::to_string(p.colors >> 4) + " " +
             std::to_string(p.colors & 15) + ", slot " + std::to_string(p.slot));
}

nlohmann::ordered_json OptionalTime(const std::optional<float>& t) {
  // A missing time is JSON null rather than 0, so it can be told apart from a real time of zero.
  if (!t) return nullptr;
  return Milliseconds(*t);
}

nlohmann::ordered_json LevelJson(const verdict::Level& level) {
  nlohmann::ordered_json players = nlohmann::ordered_json::array();
  for (const verdict::Player& p : level.players)
    players.push_back({{"slot", p.slot},
                       {"name", command::Cp437ToUtf8(p.name)},
                       {"shirt", p.colors >> 4},
                       {"pants", p.colors & 15},
                       {"frags", p.frags}});
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  // The level before any SERVERINFO has no block of its own, so its block is null.
  j["block"] = level.serverInfo ? nlohmann::ordered_json(level.block) : nlohmann::ordered_json(nullptr);
  j["protocol"] = level.protocol;
  // The flags key exists only for protocol 999, so other levels have one key fewer.
  if (level.protocol == msg::kProtocol999) j["flags"] = level.flags;
  j["max_clients"] = level.maxClients;
  j["game_mode"] = level.gameMode;
  j["title"] = command::Cp437ToUtf8(level.title);
  j["map"] = command::Cp437ToUtf8(level.map);
  j["first_time"] = OptionalTime(level.firstTime);
  j["last_time"] = OptionalTime(level.lastTime);
  // Unlike first_time and last_time, which become null, playing_time is 0 when no TIME was seen.
  j["playing_time"] = level.firstTime ? Milliseconds(double{*level.lastTime} - double{*level.firstTime}) : 0.0;
  j["finish_time"] = OptionalTime(level.finishTime);
  j["finished_by"] =
      level.finishedBy.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(level.finishedBy);
  j["monsters_killed"] = level.monstersKilled;
  j["monsters_total"] = level.monstersTotal;
  j["secrets_found"] = level.secretsFound;
  j["secrets_total"] = level.secretsTotal;
  j["players"] = std::move(players);
  return j;
}

}  // namespace

// "protocol 15", or with the flags word of 999: "protocol 999 (flags 0x82)".
std::string ProtocolText(const verdict::Level& level) { return msg::ProtocolName({level.protocol, level.flags}); }

double Milliseconds(double seconds) {
  // Non-finite times become 0, so neither output ever shows NaN or infinity. Otherwise 1.23456 s
  // becomes 1234.56, rounds to 1235, and comes back as 1.235.
  if (!std::isfinite(seconds)) return 0;
  return std::round(seconds * 1000) / 1000;
}

std::string SecondsText(double seconds) {
  char text[64];
  // %.3f always prints three decimals, so 2 s shows as "2.000".
  std::snprintf(text, sizeof text, "%.3f", Milliseconds(seconds));
  return text;
}

std::string PlayingTimeText(double seconds) { return demo::FormatTime(Milliseconds(seconds)); }

std::string FormatText(const std::string& path, const verdict::DemoSummary& summary) {
  std::string out = path + "\n";
  Line(out, 2, "bytes", std::to_string(summary.bytes));
  Line(out, 2, "header line",
       command::Cp437ToUtf8(summary.header) +
           (summary.cdTrack ? " (CD track " + std::to_string(*summary.cdTrack) + ")" : std::string(" (no number)")));
  Line(out, 2, "blocks",
       std::to_string(summary.blocks) +
           (summary.cleanEnd ? ", the file ends after the last one" : ", then a cut block"));
  for (size_t k = 0; k < summary.levels.size(); ++k) LevelText(out, k + 1, summary.levels[k]);
  Line(out, 2, "playing time", PlayingTimeText(summary.playingTime));
  Line(out, 2, "verdict", summary.verdict);
  // The total counts every problem, including those beyond the listing limit, so it can exceed the
  // number of lines printed below it.
  int64_t total = 0;
  for (const int64_t n : summary.problemCounts) total += n;
  Line(out, 2, "problems", total == 0 ? std::string("none") : std::to_string(total));
  for (const verdict::Problem& p : summary.problems) out += "    " + Where(p) + ": " + p.what + "\n";
  for (int k = 0; k < verdict::kProblemKinds; ++k) {
    // Each kind lists at most kListedProblems problems. A kind counted three past that limit gets
    // "and 3 more" with its KindText.
    const int64_t more = summary.problemCounts[static_cast<size_t>(k)] - verdict::kListedProblems;
    if (more > 0)
      out += "    and " + std::to_string(more) + " more " + KindText(static_cast<verdict::ProblemKind>(k)) + "\n";
  }
  return out;
}

std::string FormatJson(const std::string& path, const verdict::DemoSummary& summary) {
  nlohmann::ordered_json levels = nlohmann::ordered_json::array();
  for (const verdict::Level& level : summary.levels) levels.push_back(LevelJson(level));
  nlohmann::ordered_json problems = nlohmann::ordered_json::array();
  // Negative block or offset values mean "none", so they become JSON null.
  for (const verdict::Problem& p : summary.problems)
    problems.push_back({{"kind", verdict::ProblemKindName(p.kind)},
                        {"block", p.block < 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(p.block)},
                        {"offset", p.offset < 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(p.offset)},
                        {"what", p.what}});
  nlohmann::ordered_json counts = nlohmann::ordered_json::object();
  // Every kind gets a key, even with a count of 0, so problem_counts always has the same keys.
  for (int k = 0; k < verdict::kProblemKinds; ++k)
    counts[verdict::ProblemKindName(static_cast<verdict::ProblemKind>(k))] =
        summary.problemCounts[static_cast<size_t>(k)];
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["file"] = path;
  j["bytes"] = summary.bytes;
  j["header"] = command::Cp437ToUtf8(summary.header);
  j["cd_track"] = summary.cdTrack ? nlohmann::ordered_json(*summary.cdTrack) : nlohmann::ordered_json(nullptr);
  j["blocks"] = summary.blocks;
  j["clean_end"] = summary.cleanEnd;
  j["levels"] = std::move(levels);
  j["playing_time"] = Milliseconds(summary.playingTime);
  j["plays"] = summary.plays;
  j["verdict"] = summary.verdict;
  j["problems"] = std::move(problems);
  j["problem_counts"] = std::move(counts);
  // A path that is not UTF-8 gets U+FFFD for its stray bytes; game text is
  // already UTF-8.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace kel::summary
