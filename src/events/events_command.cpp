/*
 * Runs two commands over one demo. EventsMain streams each event straight to standard output as
 * ReadDemoEvents finds it. ReportMain first settles the page's name and vets it against the inputs
 * and --force. It then reads the demo with paths, feeding every event into an EventDigest, and
 * gathers region files: either the one given for all maps, or MAP.cam beside the demo for each
 * map. Finally it writes the page through an OutputFile that is committed only after WriteReport
 * returns. The helpers below find, read and parse those region files, and the parser's messages go
 * to standard error.
 */
#include "events/events_command.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "command/arguments.h"
#include "command/inputs.h"
#include "command/output_file.h"
#include "events/event_format.h"
#include "events/report.h"

namespace kel::events {

namespace {

// DEMO.html beside the demo.
std::string DefaultPage(const std::string& demo) {
  const std::filesystem::path p(demo);
  std::string stem = p.filename().string();
  // Only a lower-case ".dem" after at least one other character is cut. "runs/e1m1.dem" gives
  // "runs/e1m1.html", "e1m1.DEM" gives "e1m1.DEM.html", and a bare ".dem" gives ".dem.html".
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".dem") == 0) stem.resize(stem.size() - 4);
  return (p.parent_path() / (stem + ".html")).string();
}

// A file's bytes, or nothing when it cannot be read.
std::optional<std::string> FileText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A file that fails to open leaves `in` failed, so the result is nothing. An empty file that
  // opens gives an empty text instead.
  if (!in) return std::nullopt;
  return text.str();
}

// The regions of `text`, read as the camera pass reads them; its complaints
// go to standard error. `shown` names the file on the page.
MapRegions ParseRegionText(const command::Console& console, const std::string& text, const std::string& file,
                           const std::string& shown) {
  MapRegions regions;
  regions.file = shown;
  std::ostringstream messages;
  // The parser writes into a string stream first, and its text is then passed to the console's
  // error stream in one piece.
  camera::ParseRegions(text, file, regions.region, messages, &regions.labels);
  console.err << messages.str();
  return regions;
}

// stat follows links; a folder, a device or a missing path all count as not regular.
bool IsRegular(const std::string& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The region file of each map that has one beside the demo (MAP.cam), read
// as the camera pass reads it; its complaints go to standard error.
std::map<std::string, MapRegions> RegionsBeside(const command::Console& console, const std::string& demo,
                                                const DemoFacts& events) {
  std::map<std::string, MapRegions> found;
  const std::filesystem::path folder = std::filesystem::path(demo).parent_path();
  for (const LevelPath& level : events.paths) {
    const std::string& mapName = level.path.mapName;
    // A map met on several levels is looked up once. A map whose file was missing or unreadable is
    // not recorded, so it is tried again on each later level, and an unreadable file warns each
    // time.
    if (!camera::IsPlainFileName(mapName) || found.count(mapName) != 0) continue;
    const std::string file = (folder / (mapName + ".cam")).string();
    // A missing file is passed over silently; only a regular file that cannot be read gets a
    // warning.
    if (!IsRegular(file)) continue;
    const std::optional<std::string> text = FileText(file);
    if (!text) {
      console.err << "kel: " << file << ": cannot be read; the path of " << mapName << " is drawn without regions\n";
      continue;
    }
    found.emplace(mapName, ParseRegionText(console, *text, file, mapName + ".cam"));
  }
  return found;
}

}  // namespace

int EventsMain(const command::Invocation& call) {
  command::Arguments args(call);
  std::string demo;
  bool json = false;
  args.App().add_option("DEMO", demo, "the demo")->required();
  args.App().add_flag("--json", json, "one JSON object per event");
  if (!args.Parse()) return command::kWrongArguments;

  command::InputName input;
  if (!input.Take(call.console, demo)) return command::kFailed;
  if (const std::string problem = command::DemoInputProblem(input.Path()); !problem.empty())
    return command::Fail(call.console, input.Name(), problem);
  // Each line goes out as its event is found: a demo of a million events
  // needs no more memory than one of ten.
  DemoFacts facts;
  std::string error;
  // The sink writes each event's formatted text as it comes, with nothing added between events.
  const EventSink print = [&](const Event& e) { call.console.out << (json ? FormatEventJson(e) : FormatEventLine(e)); };
  // Paths are not asked for here; `facts` is filled but nothing below reads it.
  if (!ReadDemoEvents(input.Path(), false, print, &facts, &error))
    return command::Fail(call.console, input.Name(), error);
  return command::kDone;
}

int ReportMain(const command::Invocation& call) {
  command::Arguments args(call);
  std::string demo, out;
  bool force = false;
  args.App().add_option("DEMO", demo, "the demo")->required();
  args.App().add_option("OUT", out, "the page (DEMO.html beside the demo)");
  std::string regionFile;
  args.App().add_flag("--force", force, "replace an existing page");
  args.App().add_option("--regions", regionFile, "the region file of every level (MAP.cam beside the demo)");
  if (!args.Parse()) return command::kWrongArguments;
  // Standard input has no file name to build DEMO.html from.
  if (out.empty() && demo == "-")
    return command::WrongArguments(call, "give OUT.html (or -) when the demo comes from standard input");
  if (out.empty()) out = DefaultPage(demo);
  // The demo and the region file go to OutputRefusal along with OUT, so the page can be checked
  // against what is read; standard input adds nothing to this list.
  std::vector<std::string> inputs = demo == "-" ? std::vector<std::string>{} : std::vector{demo};
  if (!regionFile.empty()) inputs.push_back(regionFile);
  if (const std::string refusal = command::OutputRefusal(out, inputs, force, command::OutputKind::kText);
      !refusal.empty())
    return command::Fail(call.console, out, refusal);
  const command::Console console = command::ReportsBeside(call.console, command::IsStandardOutput(out));

  command::InputName name;
  if (!name.Take(console, demo)) return command::kFailed;
  if (const std::string problem = command::DemoInputProblem(name.Path()); !problem.empty())
    return command::Fail(console, name.Name(), problem);
  std::optional<std::string> regionText;
  if (!regionFile.empty()) {
    // A path that is not a regular file leaves `regionText` empty and fails the same way as an
    // unreadable one. This happens before the demo is walked, so a bad region file stops the
    // command early.
    if (IsRegular(regionFile)) regionText = FileText(regionFile);
    if (!regionText) return command::Fail(console, regionFile, "cannot be read as a region file");
  }
  DemoFacts events;
  EventDigest digest;
  std::string error;
  // Paths are asked for here, and each event goes into the digest, which keeps only bounded rows
  // and marks rather than every event.
  if (!ReadDemoEvents(
          name.Path(), true, [&digest](const Event& e) { digest.Add(e); }, &events, &error))
    return command::Fail(console, name.Name(), error);
  ReportInput input;
  input.demoName = demo == "-" ? std::string(command::kStandardInput) : std::filesystem::path(demo).filename().string();
  input.demo = &events;
  input.events = &digest;
  // Standard input has no folder of its own: region files are looked for here.
  if (regionFile.empty()) {
    input.regions = RegionsBeside(console, demo == "-" ? std::string("./-") : demo, events);
  } else {
    // The one file given stands for every level's map.
    const MapRegions given =
        ParseRegionText(console, *regionText, regionFile, std::filesystem::path(regionFile).filename().string());
    // Each map gets its own copy of the same regions; a map met on several levels is added once.
    for (const LevelPath& level : events.paths) input.regions.emplace(level.path.mapName, given);
  }

  command::OutputFile file;
  // The page is opened only after the demo was read, so a failed read writes no page.
  if (!file.Open(out, force, &error)) return command::Fail(console, out, error);
  WriteReport(input, file.Stream());
  if (!file.Commit(&error)) return command::Fail(console, out, error);
  // For example "run.html: 1 level, 12 events", with the singular when a count is 1.
  console.out << out << ": " << events.summary.levels.size()
              << (events.summary.levels.size() == 1 ? " level, " : " levels, ") << digest.Total()
              << (digest.Total() == 1 ? " event\n" : " events\n");
  return command::kDone;
}

}  // namespace kel::events
