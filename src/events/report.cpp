/*
 * Turns one demo's facts, paths and events into a single HTML page. An EventDigest takes each
 * event in demo order and keeps bounded state: a count per timeline lane, up to kMarksPerLane
 * marks per lane, a histogram of kStretches stretches per lane whose width doubles as the clock
 * grows, and up to kMostRows prerendered table rows with the rest counted by type. WriteReport
 * then runs Page, which writes a head whose content security policy allows only the region editor
 * script, the demo's facts, a timeline drawn from the digest, one section per level, the event
 * table, the editor's JSON data and finally that script. Each level section holds its players, its
 * path picture thinned by ThinPath, and an empty editor box. Game text is converted from code page
 * 437 and escaped, and the JSON block is escaped so it cannot close its script element.
 */
#include "events/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "camera/camera.h"
#include "command/code_page.h"
#include "demo/times.h"
#include "events/event_format.h"
#include "events/region_editor_script.h"
#include "events/sha256.h"
#include "picture/svg_picture.h"
#include "summary/info_format.h"

namespace kel::events {

namespace {

// Text for HTML and SVG, inside elements and quoted attributes alike.
std::string Html(std::string_view text) {
  // Only these five characters change; every other byte, including bytes of 0x80 and above, passes
  // through. For example `a<b & "c"` becomes `a&lt;b &amp; &quot;c&quot;`.
  std::string s;
  s.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        s += "&amp;";
        break;
      case '<':
        s += "&lt;";
        break;
      case '>':
        s += "&gt;";
        break;
      case '"':
        s += "&quot;";
        break;
      case '\'':
        s += "&#39;";
        break;
      default:
        s += c;
    }
  }
  return s;
}

// Game text, readable and escaped.
std::string Game(std::string_view bytes) { return Html(command::Cp437ToUtf8(bytes)); }

std::string Num(double v) {
  // For example 12.345 becomes 123.45, which rounds to 123, giving 12.3.
  v = std::round(v * 10) / 10;  // a tenth of a pixel is plenty
  // Rounding can leave -0, which to_chars would print as "-0"; comparing equal to 0 resets it to
  // plain 0. For example -0.04 gives 0.
  if (v == 0) v = 0;
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// A double as JSON takes it, in its shortest exact form.
std::string Exact(double v) {
  // JSON has no infinity or NaN, so these become 0.
  if (!std::isfinite(v)) return "0";
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// One script runs: the region editor, named by its digest; the policy
// refuses any other that a fault in the escaping let in, and every load.
std::string Head() {
  // Built once, because the digest of the script is computed here. The policy allows only the
  // script whose text hashes to this digest, so the script that Write emits between its tags must
  // be exactly kRegionEditorScript, byte for byte.
  static const std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; img-src data:; script-src 'sha256-" +
      Sha256Base64(kRegionEditorScript) +
      "'\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  return head;
}

// A JSON text for a <script type="application/json"> block: '<', '>' and
// '&' only ever stand inside its strings, where their escapes mean the same
// to JSON.parse, so no "</script>" from a demo or a region file can close
// the block.
std::string ScriptSafe(const std::string& json) {
  std::string s;
  s.reserve(json.size());
  for (const char c : json) {
    if (c == '<')
      s += "\\u003c";
    else if (c == '>')
      s += "\\u003e";
    else if (c == '&')
      s += "\\u0026";
    else
      s += c;
  }
  return s;
}

// A JSON string of game or file text (its bytes as code page 437 letters
// when they are not UTF-8 already would change a label: they are kept, and
// any byte that is not UTF-8 becomes U+FFFD).
std::string JsonString(const std::string& text) {
  // dump(-1) writes compact JSON with ensure_ascii off, so letters stay UTF-8. The replace handler
  // swaps bytes that are not valid UTF-8 for U+FFFD instead of throwing.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A float coordinate in its shortest form, which JavaScript's Math.fround
// gives back exactly; null for no number.
void AppendFloat(std::string& out, float v) {
  // JSON has no NaN or infinity, so such a coordinate is written as null.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, ec == std::errc() ? end : buf);
}

// The .t-NAME rules follow EventTypeName's names, which marks and counts use as classes, so a
// renamed type loses its colour. On narrow screens the block and level-clock columns of the event
// table are hidden.
constexpr const char* kStyle = R"(<style>
body{margin:0;font:15px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif;color:#1d1d1d;background:#fff}
main{max-width:1100px;margin:0 auto;padding:12px 16px 32px}
h1{font-size:1.45em;margin:.4em 0;overflow-wrap:anywhere}
h2{font-size:1.2em;margin:1.6em 0 .5em;border-bottom:2px solid #ddd;padding-bottom:.2em}
h3{font-size:1em;margin:1.2em 0 .4em}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;vertical-align:top;padding:3px 8px;border-bottom:1px solid #e3e3e3}
th{font-weight:600}
td.n,th.n{text-align:right;white-space:nowrap;font-variant-numeric:tabular-nums}
.facts th{width:9em;white-space:nowrap}
table.players{width:auto;min-width:60%}
.scroll{overflow-x:auto;-webkit-overflow-scrolling:touch}
.plays{color:#1e7b1e;font-weight:600}.stops{color:#b3261e;font-weight:600}
svg{display:block;width:100%;height:auto;max-width:100%}
figure{margin:.8em 0}
figcaption{font-size:.9em;color:#555}
.timeline text{font:12px sans-serif;fill:#333}
.timeline .lane{fill:#f6f6f6}
.timeline .band{fill:#e9f0fb}
.timeline .axis{stroke:#888;stroke-width:1}
.mark{stroke:#fff;stroke-width:1}
.t-level,.t-end{fill:#333}.t-print,.t-centerprint{fill:#1f77b4}.t-kill{fill:#d62728}.t-secret{fill:#bcbd22}
.t-frags{fill:#9467bd}.t-name,.t-colors{fill:#8c564b}.t-death{fill:#000}.t-respawn{fill:#2ca02c}
.t-pause,.t-lightstyle{fill:#7f7f7f}.t-damage{fill:#e377c2}.t-problem{fill:#ff7f0e}
.events td.text{overflow-wrap:anywhere}
tr:target{background:#ffe9a8}
footer.legend,.editor .legend{font-size:.9em;color:#555}
.editor button{font:inherit;margin:0 .4em .4em 0}
.ed-view,.ed-strip{touch-action:none;user-select:none;margin:.2em 0 .6em}
.ed-box{cursor:move}.ed-grip{cursor:nwse-resize}.ed-cam{cursor:crosshair}
.ed-scrub{width:100%;margin:0}
.ed-readout{font-variant-numeric:tabular-nums}
.ed-table td,.ed-table th{padding:3px 3px}.ed-table input{font:inherit;font-size:.9em;width:4.6em}
.ed-table input[data-f=label]{width:8em}
.ed-wrong{outline:2px solid #d00;background:#fff0f0}
.ed-error,.ed-status.ed-bad{color:#b3261e}
@media (max-width:640px){
body{font-size:14px}main{padding:8px}
.events .block,.events .clock{display:none}
.wide svg{min-width:600px}
th,td{padding:3px 5px}
}
@media print{
body{font-size:10pt;color:#000}
main{max-width:none;padding:0}
a{color:inherit;text-decoration:none}
.scroll{overflow:visible}
figure,.timeline,tr{break-inside:avoid}
h2{break-after:avoid}
tr:target{background:none}
}
</style>
)";

// The timeline's lanes, top to bottom, and the event types on each.
struct Lane {
  const char* name;
  std::vector<EventType> types;
};
// The lanes' order is the timeline's order top to bottom. EventDigest sizes its per-lane vectors
// from this list and indexes them by LaneOf.
const std::vector<Lane>& Lanes() {
  static const std::vector<Lane> lanes = {
      {"levels", {EventType::kLevel, EventType::kEnd}},
      {"prints", {EventType::kPrint, EventType::kCenterPrint}},
      {"kills", {EventType::kKill}},
      {"secrets", {EventType::kSecret}},
      {"deaths", {EventType::kDeath, EventType::kRespawn}},
      {"frags", {EventType::kFrags}},
      {"players", {EventType::kName, EventType::kColors}},
      {"damage", {EventType::kDamage}},
      {"other", {EventType::kPause, EventType::kLightStyle}},
      {"problems", {EventType::kProblem}},
  };
  return lanes;
}

size_t LaneOf(EventType type) {
  const std::vector<Lane>& lanes = Lanes();
  for (size_t k = 0; k < lanes.size(); ++k)
    if (std::find(lanes[k].types.begin(), lanes[k].types.end(), type) != lanes[k].types.end()) return k;
  // A type listed in no lane falls into the last lane, "problems".
  return lanes.size() - 1;
}

// Text cut to `most` bytes at a letter's start, with an ellipsis: a print
// of 64,000 bytes would bury the page.
std::string Shorten(std::string text, size_t most) {
  // The cut works on UTF-8 text, and the result can run up to three bytes past `most` because of
  // the ellipsis.
  if (text.size() <= most) return text;
  size_t cut = most;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + "\xE2\x80\xA6";  // an ellipsis
}

std::string Details(const Event& e) { return Shorten(EventDetails(e), EventDigest::kMostText); }

// What a mark's hover text and its table row say.
std::string EventSummary(const Event& e) {
  // This becomes the mark's hover title, which Add escapes.
  return summary::PlayingTimeText(e.playingTime) + " " + EventTypeName(e.type) + " " + Details(e);
}

// "1 kill", "3 kills": a lane's name is its plural.
std::string Counted(size_t n, const char* lane) {
  // Only a trailing "s" is dropped. Counted(1, "kills") gives "1 kill", while Counted(1, "damage")
  // stays "1 damage".
  std::string name = lane;
  if (n == 1 && !name.empty() && name.back() == 's') name.pop_back();
  return std::to_string(n) + " " + name;
}

class Page {
 public:
  // Holds references only: `in.demo` and `in.events` must be set and must outlive Write.
  Page(const ReportInput& in, std::ostream& out) : in_(in), d_(*in.demo), events_(*in.events), out_(out) {}

  // Sections go out in page order. LevelSection's "editor-N" boxes and EditorData's "section"
  // numbers both count levels from 1, which ties each level's data to its box. The JSON block is
  // written before the script element.
  void Write() {
    out_ << Head() << "<title>" << Html(in_.demoName) << " - kel report</title>\n"
         << kStyle << "</head>\n<body>\n<main>\n";
    Facts();
    Timeline();
    for (size_t k = 0; k < d_.summary.levels.size(); ++k) LevelSection(k);
    EventTable();
    out_ << "<footer class=\"legend\" id=\"end\"><p>Written by kel --report.</p></footer>\n</main>\n";
    EditorData();
    out_ << "<script>" << kRegionEditorScript << "</script>\n</body>\n</html>\n";
  }

 private:
  // The label is written as it is, and `html` must already be escaped by the caller.
  void Row(std::string_view label, const std::string& html) {
    out_ << "<tr><th>" << label << "</th><td>" << html << "</td></tr>\n";
  }

  void Facts() {
    const verdict::DemoSummary& s = d_.summary;
    out_ << "<h1>" << Html(in_.demoName) << "</h1>\n<div class=\"scroll\"><table class=\"facts\">\n";
    // The class picks green or red from kStyle depending on whether the demo plays.
    Row("verdict", std::string("<span class=\"") + (s.plays ? "plays" : "stops") + "\">" + Html(s.verdict) + "</span>");
    Row("playing time", summary::PlayingTimeText(s.playingTime));
    Row("levels", std::to_string(s.levels.size()));
    Row("events", std::to_string(events_.Total()));
    Row("bytes", std::to_string(s.bytes));
    Row("header line", Game(s.header) + (s.cdTrack ? " (CD track " + std::to_string(*s.cdTrack) + ")" : ""));
    Row("blocks",
        std::to_string(s.blocks) + (s.cleanEnd ? ", the file ends after the last one" : ", then a cut block"));
    // The shown total sums the per-kind counts; each listed problem then follows on its own line,
    // with a block of -1 shown as "no block".
    int64_t total = 0;
    for (const int64_t n : s.problemCounts) total += n;
    std::string problems = total == 0 ? std::string("none") : std::to_string(total);
    for (const verdict::Problem& p : s.problems) {
      problems += "<br>";
      problems += p.block < 0 ? std::string("no block") : "block " + std::to_string(p.block);
      problems += ": " + Html(p.what);
    }
    Row("problems", problems);
    out_ << "</table></div>\n";
  }

  // Taking the later of the two clocks keeps the last event inside the axis; LastTime is never
  // below 0.
  double Span() const { return std::max(d_.summary.playingTime, events_.LastTime()); }

  // The timeline's width and where its clock runs, which the editor's lane
  // under it follows.
  static constexpr double kTimelineWidth = 1000, kTimelineLeft = 78, kTimelineRight = 16;

  void Timeline() {
    constexpr double kWidth = kTimelineWidth, kLeft = kTimelineLeft, kRight = kTimelineRight, kTop = 22, kLane = 26,
                     kAxis = 30;
    const std::vector<Lane>& lanes = Lanes();
    const double span = Span();
    const double plot = kWidth - kLeft - kRight;
    // With the ten lanes this is 22 + 26 × 10 + 30 = 312 units tall.
    const double height = kTop + kLane * static_cast<double>(lanes.size()) + kAxis;
    // The plot is 1000 - 78 - 16 = 906 units wide. With a span of 600 s, t = 300 maps to 78 + 0.5
    // × 906 = 531. Times outside the span are clamped to its ends, and a span of 0 puts every mark
    // at the left edge.
    auto x = [&](double t) { return kLeft + (span > 0 ? std::clamp(t / span, 0.0, 1.0) * plot : 0); };

    out_ << "<h2>Timeline</h2>\n<figure class=\"timeline\">\n<div class=\"scroll wide\">\n<svg "
            "xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "
         << Num(kWidth) << ' ' << Num(height) << "\" role=\"img\" aria-label=\"events on the playing clock\">\n";
    // Each level's stretch of the clock, shaded in turn, with its map.
    const std::vector<EventDigest::LevelStart>& starts = events_.Levels();
    for (size_t k = 0; k < starts.size(); ++k) {
      // The last level's stretch runs to the span's end. The band is drawn at least one unit wide,
      // so a level too short to see still shows.
      const double from = x(starts[k].time), to = k + 1 < starts.size() ? x(starts[k + 1].time) : x(span);
      if (k % 2 == 0)
        out_ << "<rect class=\"band\" x=\"" << Num(from) << "\" y=\"" << Num(kTop) << "\" width=\""
             << Num(std::max(to - from, 1.0)) << "\" height=\"" << Num(kLane * static_cast<double>(lanes.size()))
             << "\"/>\n";
      out_ << "<text x=\"" << Num(from + 2) << "\" y=\"15\">" << Game(starts[k].map) << "</text>\n";
    }
    for (size_t k = 0; k < lanes.size(); ++k) {
      const double y = kTop + kLane * static_cast<double>(k);
      // Every other lane shades only its label column, not the plot.
      if (k % 2 == 1)
        out_ << "<rect class=\"lane\" x=\"0\" y=\"" << Num(y) << "\" width=\"" << Num(kLeft) << "\" height=\""
             << Num(kLane) << "\"/>\n";
      out_ << "<text x=\"4\" y=\"" << Num(y + kLane / 2 + 4) << "\">" << lanes[k].name << "</text>\n";
    }
    const double axisY = kTop + kLane * static_cast<double>(lanes.size());
    out_ << "<line class=\"axis\" x1=\"" << Num(kLeft) << "\" y1=\"" << Num(axisY) << "\" x2=\"" << Num(kLeft + plot)
         << "\" y2=\"" << Num(axisY) << "\"/>\n";
    const double every = TickInterval(span);
    // The 1e-9 slack keeps a tick that falls on the span's end despite rounding in the repeated
    // sums. A span of 0 gives an interval of 0, which draws no ticks.
    for (double t = 0; t <= span + 1e-9 && every > 0; t += every) {
      out_ << "<line class=\"axis\" x1=\"" << Num(x(t)) << "\" y1=\"" << Num(axisY) << "\" x2=\"" << Num(x(t))
           << "\" y2=\"" << Num(axisY + 5) << "\"/><text x=\"" << Num(x(t)) << "\" y=\"" << Num(axisY + 18)
           << "\" text-anchor=\"middle\">" << TickText(t, every) << "</text>\n";
    }
    bool counted = false;
    for (size_t lane = 0; lane < lanes.size(); ++lane) {
      const double y = kTop + kLane * static_cast<double>(lane);
      // Add keeps marks only up to kMarksPerLane, so a lane past that limit could show only part
      // of its events; such a lane is drawn as counts instead.
      if (events_.LaneTotal(lane) <= EventDigest::kMarksPerLane) {
        for (const EventDigest::Mark& m : events_.Marks(lane)) {
          // Rows are numbered from 1 and the table holds only the first kMostRows, so a mark links
          // to its "#eN" row only when that row was written.
          if (m.row <= EventDigest::kMostRows) out_ << "<a href=\"#e" << m.row << "\">";
          out_ << "<circle class=\"mark t-" << EventTypeName(m.type) << "\" cx=\"" << Num(x(m.time)) << "\" cy=\""
               << Num(y + kLane / 2) << "\" r=\"5\"><title>" << m.title << "</title></circle>";
          if (m.row <= EventDigest::kMostRows) out_ << "</a>";
          out_ << "\n";
        }
        continue;
      }
      // Too many to mark one by one: how many in each stretch of the clock,
      // the darker the more.
      counted = true;
      const std::vector<size_t>& stretches = events_.Stretches(lane);
      // Opacity runs from 0.3 + 0.7 × n / most up to 1 for the busiest stretch. For example, with
      // a busiest stretch of 40 events, a stretch of 20 is drawn at 0.65.
      const size_t most = *std::max_element(stretches.begin(), stretches.end());
      const double width = events_.StretchWidth();
      for (size_t k = 0; k < stretches.size(); ++k) {
        if (stretches[k] == 0) continue;
        const double t0 = width * static_cast<double>(k), t1 = t0 + width;
        // At least two units wide, so a stretch narrower than that still shows.
        const double from = x(t0), to = std::max(x(t1), from + 2);
        // A lane's counts take the colour of its first type.
        out_ << "<rect class=\"count t-" << EventTypeName(lanes[lane].types.front()) << "\" x=\"" << Num(from)
             << "\" y=\"" << Num(y + 4) << "\" width=\"" << Num(to - from) << "\" height=\"" << Num(kLane - 8)
             << "\" fill-opacity=\"" << Num(0.3 + 0.7 * static_cast<double>(stretches[k]) / static_cast<double>(most))
             << "\"><title>" << Counted(stretches[k], lanes[lane].name) << ", " << summary::PlayingTimeText(t0)
             << " to " << summary::PlayingTimeText(t1) << "</title></rect>\n";
      }
    }
    out_ << "</svg>\n</div>\n<figcaption>Each event on the demo's playing clock; hover a mark for what happened, or "
            "follow it "
            "to its row in the table of events.";
    if (counted)
      out_ << " A lane with more than " << EventDigest::kMarksPerLane
           << " events shows how many fall in each stretch of the clock instead (hover a stretch for its count).";
    out_ << "</figcaption>\n</figure>\n";
  }

  // Ticks every 1, 2, 5 times a power of ten seconds (or minutes), about
  // ten across.
  static double TickInterval(double span) {
    if (span <= 0) return 0;
    const double want = span / 10;
    // The interval is 1, 2 or 5 times a power of ten, picked as the first one of at least span /
    // 10. A span of 600 wants 60, with p = 10; 10, 20 and 50 all fall short, so the loop ends at
    // 10p = 100. A span of 45 wants 4.5 and gets 5.
    const double p = std::pow(10.0, std::floor(std::log10(want)));
    for (const double f : {1.0, 2.0, 5.0})
      if (f * p >= want) return f * p;
    return 10 * p;
  }
  static std::string TickText(double t, double every) {
    char buf[32];
    if (every < 1) {
      // Short demos: seconds with as many decimals as the ticks need.
      std::snprintf(buf, sizeof buf, every < 0.1 ? "%.2f s" : "%.1f s", t);
      return buf;
    }
    // A damaged clock can run past what a long holds.
    return demo::FormatTime(t, demo::ClockStyle::kSeconds);
  }

  void LevelSection(size_t k) {
    const verdict::Level& level = d_.summary.levels[k];
    // Levels are numbered from 1 here, as in the editor boxes and the JSON "section" numbers.
    out_ << "<h2>Level " << k + 1 << ": ";
    if (level.serverInfo)
      out_ << Game(level.map) << " &ldquo;" << Game(level.title) << "&rdquo;</h2>\n";
    else
      out_ << "before any SERVERINFO</h2>\n";
    out_ << "<div class=\"scroll\"><table class=\"facts\">\n";
    // A level before any SERVERINFO has no map, title, block or server to show.
    if (level.serverInfo) {
      Row("from block", std::to_string(level.block));
      Row("server", summary::ProtocolText(level) + ", max clients " + std::to_string(level.maxClients) +
                        ", game mode " + std::to_string(level.gameMode));
    }
    // The length is taken in double, from the level's first and last TIME.
    Row("time", level.firstTime
                    ? summary::SecondsText(*level.firstTime) + " to " + summary::SecondsText(*level.lastTime) + ", " +
                          summary::SecondsText(double{*level.lastTime} - double{*level.firstTime}) + " s"
                    : std::string("none"));
    // "no" when no ending was recorded. Otherwise it shows the ending's time, or "before any
    // TIME", followed by how the level ended.
    Row("finished", level.finishedBy.empty() ? std::string("no")
                                             : (level.finishTime ? summary::SecondsText(*level.finishTime)
                                                                 : std::string("before any TIME")) +
                                                   " (" + level.finishedBy + ")");
    Row("monsters", std::to_string(level.monstersKilled) + " of " + std::to_string(level.monstersTotal));
    Row("secrets", std::to_string(level.secretsFound) + " of " + std::to_string(level.secretsTotal));
    out_ << "</table></div>\n";
    Players(level);
    // Only levels that kept a path get a picture and an editor box.
    if (const LevelPath* path = PathOf(level)) {
      Picture(*path);
      // Filled by the script, which a page read without it leaves hidden.
      out_ << "<div class=\"editor\" id=\"editor-" << k + 1 << "\" hidden></div>\n";
    }
  }

  // Looked up by map name, so every level on the same map shares the same regions.
  const MapRegions* RegionsOf(const LevelPath& level) const {
    const auto found = in_.regions.find(level.path.mapName);
    return found == in_.regions.end() ? nullptr : &found->second;
  }

  // What the editor needs, as JSON: the region reader's rules, and for each
  // level with a path its thinned path and its map's regions.
  void EditorData() {
    std::string j = "{\"rules\":{\"spaces\":" + JsonString(std::string(camera::kRegionSpaces)) +
                    ",\"least\":" + std::to_string(camera::kRegionValueLeast) +
                    ",\"most\":" + std::to_string(camera::kRegionValueMost) +
                    ",\"leastRegions\":" + std::to_string(camera::kRegionLeastForFilming) + ",\"fields\":[";
    for (size_t f = 0; f < camera::kRegionFields.size(); ++f) {
      if (f) j += ',';
      j += JsonString(std::string(camera::kRegionFields[f]));
    }
    // The timeline's geometry and its exact span go to the editor, so it can map times to the same
    // x positions as the SVG.
    j += "]},\"timeline\":{\"width\":" + Num(kTimelineWidth) + ",\"left\":" + Num(kTimelineLeft) +
         ",\"plot\":" + Num(kTimelineWidth - kTimelineLeft - kTimelineRight) + ",\"span\":" + Exact(Span()) +
         "},\"levels\":[";
    bool first = true;
    for (size_t k = 0; k < d_.summary.levels.size(); ++k) {
      const LevelPath* path = PathOf(d_.summary.levels[k]);
      if (path == nullptr) continue;
      const std::string& map = path->path.mapName;
      // Only a plain map name made of printable ASCII with no spaces names the editor's file and
      // title. Any other name falls back to "regions.cam" and "regions".
      const bool plain = camera::IsPlainFileName(map) && std::all_of(map.begin(), map.end(), [](char c) {
                           return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
                         });
      j += first ? "{" : ",{";
      first = false;
      j += "\"section\":" + std::to_string(k + 1) + ",\"entity\":" + std::to_string(path->entity);
      j += ",\"file\":" + JsonString(plain ? map + ".cam" : std::string("regions.cam"));
      j += ",\"title\":" + JsonString(plain ? map : std::string("regions"));
      const MapRegions* regions = RegionsOf(*path);
      // null when the map has no region file.
      j += ",\"regionFile\":" + (regions ? JsonString(regions->file) : std::string("null"));
      j += ",\"regions\":[";
      if (regions != nullptr)
        for (size_t i = 0; i < regions->region.size(); ++i) {
          const camera::CameraRegion& r = regions->region[i];
          j += i ? ",{\"label\":" : "{\"label\":";
          // Regions beyond the parsed labels are named by their position from 1, so the third
          // unlabelled region becomes "region3".
          j += JsonString(i < regions->labels.size() ? regions->labels[i] : "region" + std::to_string(i + 1));
          j += ",\"values\":[";
          // The nine values go out in this fixed order, and the loop's 9 must match this array's
          // length.
          const int32_t v[] = {r.xmax, r.xmin, r.ymax, r.ymin, r.zmax, r.zmin, r.camx, r.camy, r.camz};
          for (size_t f = 0; f < 9; ++f) {
            if (f) j += ',';
            j += std::to_string(v[f]);
          }
          j += "]}";
        }
      j += "],\"path\":[";
      // The points the picture draws: a one-hour demo's stay a few thousand.
      const std::vector<picture::PathPoint> points = ThinPath(path->path.points);
      for (size_t i = 0; i < points.size(); ++i) {
        if (i) j += ',';
        // Room for the widest finite double in %.3f: a damaged clock can
        // reach 1e308, and a cut number would not be JSON.
        char t[320];
        // The array is flat, four numbers per point: the time, then x, y and z. A time that is not
        // a finite number is written as 0.
        std::snprintf(t, sizeof t, "%.3f", std::isfinite(points[i].time) ? points[i].time : 0.0);
        j += t;
        for (const float c : points[i].origin) {
          j += ',';
          AppendFloat(j, c);
        }
      }
      j += "]}";
    }
    j += "]}";
    // The whole text is escaped at once, after it is built.
    out_ << "<script type=\"application/json\" id=\"kel-data\">" << ScriptSafe(j) << "</script>\n";
  }

  void Players(const verdict::Level& level) {
    if (level.players.empty()) return;
    out_
        << "<h3>Players</h3>\n<div class=\"scroll\"><table class=\"players\">\n<tr><th>name</th><th "
           "class=\"n\">frags</th><th class=\"n\">shirt</th><th class=\"n\">pants</th><th class=\"n\">slot</th></tr>\n";
    // `colors` holds shirt × 16 + pants, so 77 splits into shirt 4 and pants 13.
    for (const verdict::Player& p : level.players)
      out_ << "<tr><td>" << Game(p.name) << "</td><td class=\"n\">" << p.frags << "</td><td class=\"n\">"
           << (p.colors >> 4) << "</td><td class=\"n\">" << (p.colors & 15) << "</td><td class=\"n\">" << p.slot
           << "</td></tr>\n";
    out_ << "</table></div>\n";
  }

  const LevelPath* PathOf(const verdict::Level& level) const {
    // A level before any SERVERINFO matches the path kept under block -1. The first path with the
    // block wins.
    const int32_t block = level.serverInfo ? level.block : -1;
    for (const LevelPath& p : d_.paths)
      if (p.block == block) return &p;
    return nullptr;
  }

  void Picture(const LevelPath& level) {
    // The points are copied and then thinned, so the LevelPath itself stays unchanged.
    picture::EntityPath thinned = level.path;
    thinned.points = ThinPath(level.path.points);
    picture::PictureInput input;
    input.demoName = in_.demoName;
    input.entity = level.entity;
    input.path = &thinned;
    input.regionFolder = "the demo's folder";
    input.legendSize = 17;  // the page shows the picture narrower than its 1200 pixels
    if (const MapRegions* regions = RegionsOf(level)) {
      input.haveRegions = true;
      input.regionFile = regions->file;
      input.region = regions->region;
      input.labels = regions->labels;
    }
    std::ostringstream svg;
    picture::DrawPathSvg(input, svg);
    std::string text = svg.str();
    // Inline SVG takes no XML declaration.
    if (text.rfind("<?xml", 0) == 0) text.erase(0, text.find('\n') + 1);
    out_ << "<h3>Path</h3>\n<figure class=\"path\">\n<div class=\"scroll wide\">\n"
         << text << "</div>\n<figcaption>The recording player (entity " << level.entity
         << ") from above and from the side: " << level.positions << " positions";
    // The drawn count is mentioned only when thinning dropped points.
    if (thinned.points.size() != level.positions)
      out_ << ", " << thinned.points.size() << " of them drawn (the others lie too close to show)";
    out_ << ".</figcaption>\n</figure>\n";
  }

  void EventTable() {
    out_ << "<h2>Events</h2>\n<div class=\"scroll\"><table class=\"events\">\n<tr><th class=\"n\">playing</th><th "
            "class=\"n clock\">level clock</th><th class=\"n block\">block</th><th>event</th><th>what</th></tr>\n";
    // The rows were built and escaped by Add. Events past kMostRows appear only as a count for
    // each type.
    for (const std::string& row : events_.Rows()) out_ << row;
    if (events_.Total() > events_.Rows().size()) {
      out_ << "<tr id=\"more\"><td colspan=\"5\">" << events_.Total() - events_.Rows().size() << " more events:";
      const char* separator = " ";
      for (const auto& [type, n] : events_.More()) {
        out_ << separator << n << ' ' << type;
        separator = ", ";
      }
      out_ << "</td></tr>\n";
    }
    out_ << "</table></div>\n";
  }

  const ReportInput& in_;
  const DemoFacts& d_;
  const EventDigest& events_;
  std::ostream& out_;
};

}  // namespace

// Every per-lane vector is sized by Lanes(); each lane starts with kStretches stretches at zero.
EventDigest::EventDigest()
    : laneTotal_(events::Lanes().size()),
      marks_(events::Lanes().size()),
      stretches_(events::Lanes().size(), std::vector<size_t>(kStretches)) {}

void EventDigest::Add(const Event& e) {
  ++total_;
  // Rows are numbered from 1 in arrival order; the table's "eN" anchors and the marks' links share
  // this number.
  const size_t row = total_;
  // A clock run backwards (a damaged demo) counts from 0.
  const double t = std::isfinite(e.playingTime) ? std::max(e.playingTime, 0.0) : 0.0;
  lastTime_ = std::max(lastTime_, t);
  // Each level's start gives the timeline its shaded bands and map names.
  if (e.type == EventType::kLevel) levels_.push_back({e.playingTime, e.map});
  const size_t lane = LaneOf(e.type);
  // Every event counts toward its lane's total, but only the first kMarksPerLane events become
  // marks.
  if (++laneTotal_[lane] <= kMarksPerLane) marks_[lane].push_back({e.playingTime, row, e.type, Html(EventSummary(e))});
  // The stretches double in width, pairs joined, until the clock fits.
  while (t >= width_ * static_cast<double>(kStretches)) {
    for (std::vector<size_t>& counts : stretches_) {
      for (size_t k = 0; k < kStretches; ++k)
        counts[k] = k * 2 + 1 < kStretches ? counts[k * 2] + counts[k * 2 + 1] : 0;
    }
    width_ *= 2;
  }
  // After the loop t / width_ is below kStretches; the min guards the last stretch against
  // rounding.
  stretches_[lane][std::min(kStretches - 1, static_cast<size_t>(t / width_))] += 1;
  if (rows_.size() >= kMostRows) {
    ++more_[EventTypeName(e.type)];
    return;
  }
  rows_.push_back("<tr id=\"e" + std::to_string(row) + "\"><td class=\"n\">" + PlayingTimeText(e) +
                  "</td><td class=\"n clock\">" + LevelTimeText(e) + "</td><td class=\"n block\">" +
                  (e.block < 0 ? std::string("-") : std::to_string(e.block)) + "</td><td>" + EventTypeName(e.type) +
                  "</td><td class=\"text\">" + Html(Details(e)) + "</td></tr>\n");
}

// Keeps the first and last points, every point where the picture puts a time mark (up to
// kMostTimeMarks), and any point at least `step` from the last kept one along its widest axis. The
// step starts at 2 × extent / width and doubles until at most `most` points remain. For example,
// an extent of 4000 units with a width of 1000 starts at a step of 8.
std::vector<picture::PathPoint> ThinPath(const std::vector<picture::PathPoint>& points, double width, size_t most) {
  // Two points or fewer are returned unchanged.
  if (points.size() <= 2) return points;
  // In double: two float coordinates can lie further apart than a float holds.
  double extent = 0;
  for (size_t a = 0; a < 3; ++a) {
    const auto [lo, hi] = std::minmax_element(points.begin(), points.end(),
                                              [a](const auto& p, const auto& q) { return p.origin[a] < q.origin[a]; });
    extent = std::max(extent, double{hi->origin[a]} - double{lo->origin[a]});
  }
  double step = 2 * extent / width;
  // The points where the picture puts its time marks, as many as it draws.
  const double every = picture::MarkInterval(points);
  for (;;) {
    size_t marks = 0;
    std::vector<picture::PathPoint> kept{points.front()};
    for (size_t i = 1; i + 1 < points.size(); ++i) {
      const picture::PathPoint& p = points[i];
      const picture::PathPoint& last = kept.back();
      // A mark falls where the time crosses a multiple of `every`. With `every` at 10, the points
      // at 9.9 and 10.1 floor to 0 and 1, so the second point is a mark.
      const bool mark =
          marks < picture::kMostTimeMarks && std::floor(p.time / every) != std::floor(points[i - 1].time / every);
      marks += mark ? 1 : 0;
      double far = 0;
      for (size_t a = 0; a < 3; ++a) far = std::max(far, std::fabs(double{p.origin[a]} - double{last.origin[a]}));
      // Requiring far > 0 keeps a step of 0 from keeping points that repeat the last kept one.
      if (mark || (far > 0 && far >= step)) kept.push_back(p);
    }
    kept.push_back(points.back());
    // Once the step passes the extent only the marks and the ends are left;
    // a path whose points are not all numbers has no extent to step through.
    if (kept.size() <= most || !(step > 0) || step > extent || !std::isfinite(step)) return kept;
    step *= 2;
  }
}

// Each report uses its own temporary Page, which lives only for this call.
void WriteReport(const ReportInput& input, std::ostream& out) { Page(input, out).Write(); }

}  // namespace kel::events
