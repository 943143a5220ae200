// --events and --report on an arbitrary demo: each event is one line of text
// and one JSON object, the problems told are --info's, and the page holds one
// timeline mark per event of each lane it marks one by one, one table row per
// event up to its limit, no markup from the demo, and the region editor's
// data as JSON that cannot close its script element.
#pragma once

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "check_support.h"
#include "events/event_format.h"
#include "events/event_walk.h"
#include "events/report.h"
#include "message/demo_reader.h"

namespace kel::fuzz {

inline size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

inline Verdict CheckEvents(const uint8_t* data, size_t size) {
  const Bytes input = Slice(data, size);
  if (!WriteWhole("in.dem", input)) return "cannot write in.dem";
  events::DemoEvents demo;
  std::string error;
  if (!events::ReadDemoEvents("in.dem", true, &demo, &error)) {
    msg::DemoReader reader;
    reader.OpenMemory({input.data(), input.size()});
    return reader.IsDemo() ? "a demo was refused: " + error : Verdict{};
  }
  size_t problems = 0;
  events::EventDigest digest;
  for (const events::Event& e : demo.events) {
    const std::string line = events::FormatEventLine(e);
    if (std::count(line.begin(), line.end(), '\n') != 1 || line.back() != '\n') return "an event is not one line";
    const std::string json = events::FormatEventJson(e);
    if (std::count(json.begin(), json.end(), '\n') != 1 || !nlohmann::json::accept(json))
      return "an event is not one JSON object on one line";
    if (e.type == events::EventType::kProblem) ++problems;
    digest.Add(e);
  }
  if (problems != demo.summary.problems.size()) return "the problems told are not --info's";

  events::ReportInput in;
  in.demoName = "in.dem";
  in.demo = &demo;
  in.events = &digest;
  std::ostringstream out;
  events::WriteReport(in, out);
  const std::string page = out.str();
  size_t marked = 0;
  for (size_t lane = 0; lane < digest.Lanes(); ++lane)
    if (digest.LaneTotal(lane) <= events::EventDigest::kMarksPerLane) marked += digest.LaneTotal(lane);
  if (CountOf(page, "<circle class=\"mark ") != marked) return "the timeline does not hold one mark per event";
  if (CountOf(page, "<tr id=\"e") != std::min(demo.events.size(), events::EventDigest::kMostRows))
    return "the table does not hold one row per event";
  // The page's own two script elements, the editor's data and its code, at
  // its end; the data is JSON with no '<', '>' or '&' to close its element.
  if (CountOf(page, "<script") != 2) return "the page does not hold exactly its two script elements";
  const std::string dataTag = "<script type=\"application/json\" id=\"kel-data\">";
  const size_t dataStart = page.find(dataTag);
  if (dataStart == std::string::npos) return "the page holds no editor data";
  const size_t dataEnd = page.find("</script>\n<script>", dataStart);
  if (dataEnd == std::string::npos) return "the editor's data is not followed by its code";
  const std::string json = page.substr(dataStart + dataTag.size(), dataEnd - dataStart - dataTag.size());
  if (json.find_first_of("<>&") != std::string::npos) return "the editor's data holds markup";
  if (!nlohmann::json::accept(json)) return "the editor's data is not JSON";
  const std::string markup = page.substr(0, dataStart);
  for (const char* tag : {"<script", "<img", "<iframe", "<object", "<embed", "<link", "<b>"})
    if (markup.find(tag) != std::string::npos) return std::string("the page holds ") + tag;
  if (page.size() < 8 || page.compare(page.size() - 8, 8, "</html>\n") != 0) return "the page does not end";
  return {};
}

}  // namespace kel::fuzz
