#include "summary/info_format.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "command/times.h"
#include "message/protocol.h"

namespace kel::summary {

namespace {

// Unicode letters of the 256 code page 437 bytes; 0 is shown as U+2400.
constexpr char16_t kCp437[256] = {
    0x2400, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

void AppendUtf8(std::string& out, char16_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Seconds(double t) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", Milliseconds(t));
  return text;
}

// "label" padded to the value column.
void Line(std::string& out, int indent, std::string_view label, const std::string& value) {
  out.append(static_cast<size_t>(indent), ' ');
  out += label;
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
  q += Cp437ToUtf8(bytes);
  q += '"';
  return q;
}

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// What the "and N more" line calls each kind.
const char* KindText(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kZeroLength:
      return "blocks of length 0";
    case ProblemKind::kOverLong:
      return "blocks over 64,000 bytes";
    case ProblemKind::kUndecodable:
      return "undecodable messages";
    case ProblemKind::kTruncated:
      return "cut blocks";
    case ProblemKind::kNoDisconnect:
      return "missing DISCONNECTs";
    case ProblemKind::kBadMessage:
      return "messages of kind 0";
    case ProblemKind::kPlayerSlot:
      return "player slots past max clients";
    case ProblemKind::kEntityNumber:
      return "entity numbers over the limit";
    case ProblemKind::kModelNumber:
      return "model numbers past the model list";
    case ProblemKind::kSoundNumber:
      return "sound numbers past the sound list";
    case ProblemKind::kLightStyle:
      return "light styles over 63";
    case ProblemKind::kStatIndex:
      return "statistics over 31";
    case ProblemKind::kPrecacheList:
      return "precache lists over the limit";
    case ProblemKind::kStaticEntities:
      return "static entities over the limit";
    case ProblemKind::kTempEntity:
      return "unknown temp entities";
    case ProblemKind::kUnknownProtocol:
      return "protocols not decoded";
    case ProblemKind::kEarlyDisconnect:
      return "early DISCONNECTs";
  }
  return "";
}

std::string Where(const Problem& p) {
  if (p.kind == ProblemKind::kNoDisconnect)
    return p.block < 0 ? std::string("no blocks") : "after block " + std::to_string(p.block);
  return "block " + std::to_string(p.block) + " at offset " + std::to_string(p.offset);
}

void LevelText(std::string& out, size_t number, const Level& level) {
  std::string head = "before any SERVERINFO";
  if (level.serverInfo) {
    head = Cp437ToUtf8(level.map);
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
  if (level.firstTime)
    Line(out, 4, "time",
         Seconds(*level.firstTime) + " to " + Seconds(*level.lastTime) + ", " +
             Seconds(double{*level.lastTime} - double{*level.firstTime}) + " s");
  else
    Line(out, 4, "time", "none");
  Line(out, 4, "finished",
       level.finishedBy.empty() ? std::string("no")
                                : (level.finishTime ? Seconds(*level.finishTime) : std::string("before any TIME")) +
                                      " (" + level.finishedBy + ")");
  Line(out, 4, "monsters", std::to_string(level.monstersKilled) + " of " + std::to_string(level.monstersTotal));
  Line(out, 4, "secrets", std::to_string(level.secretsFound) + " of " + std::to_string(level.secretsTotal));
  for (const Player& p : level.players)
    Line(out, 4, "player",
         Quoted(p.name) + " " + Plural(p.frags, "frag", "frags") + ", colours " + std::to_string(p.colors >> 4) + " " +
             std::to_string(p.colors & 15) + ", slot " + std::to_string(p.slot));
}

nlohmann::ordered_json OptionalTime(const std::optional<float>& t) {
  if (!t) return nullptr;
  return Milliseconds(*t);
}

nlohmann::ordered_json LevelJson(const Level& level) {
  nlohmann::ordered_json players = nlohmann::ordered_json::array();
  for (const Player& p : level.players)
    players.push_back({{"slot", p.slot},
                       {"name", Cp437ToUtf8(p.name)},
                       {"shirt", p.colors >> 4},
                       {"pants", p.colors & 15},
                       {"frags", p.frags}});
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["block"] = level.serverInfo ? nlohmann::ordered_json(level.block) : nlohmann::ordered_json(nullptr);
  j["protocol"] = level.protocol;
  if (level.protocol == msg::kProtocol999) j["flags"] = level.flags;
  j["max_clients"] = level.maxClients;
  j["game_mode"] = level.gameMode;
  j["title"] = Cp437ToUtf8(level.title);
  j["map"] = Cp437ToUtf8(level.map);
  j["first_time"] = OptionalTime(level.firstTime);
  j["last_time"] = OptionalTime(level.lastTime);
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
std::string ProtocolText(const Level& level) {
  std::string text = "protocol " + std::to_string(level.protocol);
  if (level.protocol == msg::kProtocol999) {
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%X", static_cast<unsigned>(level.flags));
    text += std::string(" (flags ") + flags + ")";
  }
  return text;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) AppendUtf8(out, kCp437[static_cast<uint8_t>(c)]);
  return out;
}

double Milliseconds(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  return std::round(seconds * 1000) / 1000;
}

std::string FormatText(const std::string& path, const DemoSummary& summary) {
  std::string out = path + "\n";
  Line(out, 2, "bytes", std::to_string(summary.bytes));
  Line(out, 2, "header line",
       Cp437ToUtf8(summary.header) +
           (summary.cdTrack ? " (CD track " + std::to_string(*summary.cdTrack) + ")" : std::string(" (no number)")));
  Line(out, 2, "blocks",
       std::to_string(summary.blocks) +
           (summary.cleanEnd ? ", the file ends after the last one" : ", then a cut block"));
  for (size_t k = 0; k < summary.levels.size(); ++k) LevelText(out, k + 1, summary.levels[k]);
  Line(out, 2, "playing time", command::FormatTime(Milliseconds(summary.playingTime)));
  Line(out, 2, "verdict", summary.verdict);
  int64_t total = 0;
  for (const int64_t n : summary.problemCounts) total += n;
  Line(out, 2, "problems", total == 0 ? std::string("none") : std::to_string(total));
  for (const Problem& p : summary.problems) out += "    " + Where(p) + ": " + p.what + "\n";
  for (int k = 0; k < kProblemKinds; ++k) {
    const int64_t more = summary.problemCounts[static_cast<size_t>(k)] - kListedProblems;
    if (more > 0) out += "    and " + std::to_string(more) + " more " + KindText(static_cast<ProblemKind>(k)) + "\n";
  }
  return out;
}

std::string FormatJson(const std::string& path, const DemoSummary& summary) {
  nlohmann::ordered_json levels = nlohmann::ordered_json::array();
  for (const Level& level : summary.levels) levels.push_back(LevelJson(level));
  nlohmann::ordered_json problems = nlohmann::ordered_json::array();
  for (const Problem& p : summary.problems)
    problems.push_back({{"kind", ProblemKindName(p.kind)},
                        {"block", p.block < 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(p.block)},
                        {"offset", p.offset < 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(p.offset)},
                        {"what", p.what}});
  nlohmann::ordered_json counts = nlohmann::ordered_json::object();
  for (int k = 0; k < kProblemKinds; ++k)
    counts[ProblemKindName(static_cast<ProblemKind>(k))] = summary.problemCounts[static_cast<size_t>(k)];
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["file"] = path;
  j["bytes"] = summary.bytes;
  j["header"] = Cp437ToUtf8(summary.header);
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
