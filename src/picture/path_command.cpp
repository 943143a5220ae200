/*
 * Runs the two commands that start from an entity's path: one draws it as an SVG picture with the
 * map's camera regions, the other writes a first region file from it. Both register the same
 * arguments, check the entity number and parse the time range before ReadPath opens the demo,
 * collects the path and reports any failure on the console. The picture command checks its output
 * before reading the demo. The region command can only check its output afterwards, since the
 * file's name comes from the map the demo names. Each ends by printing a one-line summary of what
 * it wrote.
 */
#include "picture/path_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "command/arguments.h"
#include "command/inputs.h"
#include "command/output_file.h"
#include "demo/times.h"
#include "message/message_codes.h"
#include "picture/path_collect.h"
#include "picture/region_proposal.h"
#include "picture/svg_picture.h"

namespace kel::picture {
namespace {

// COUNT outside 1 to this is refused before any demo is read.
constexpr int kMostRegions = 1000;  // COUNT of --regions: from 1 to this

// The arguments both commands take; `from` and `to` stay as text until ParseRange reads them.
struct Common {
  std::string demo;
  int32_t entity = 0;
  std::string from, to;
  bool force = false;
};

// DEMO and ENTITY are positional and required; the time options default to the whole demo.
void AddCommon(CLI::App& app, Common& c) {
  app.add_option("DEMO", c.demo)->required();
  app.add_option("ENTITY", c.entity)->required();
  app.add_option("--from", c.from);
  app.add_option("--to", c.to);
  app.add_flag("--force", c.force);
}

// The range of playing time, or nothing after the complaint.
std::optional<PathRange> ParseRange(const command::Invocation& call, const Common& c) {
  // An empty --from keeps 0, and an empty --to or "end" keeps the infinite default.
  PathRange range;
  if (!c.from.empty()) {
    const std::optional<double> t = demo::ParseTime(c.from);
    if (!t) {
      command::WrongArguments(call, "--from " + c.from + " is not a time (seconds, or minutes:seconds)");
      return std::nullopt;
    }
    range.from = *t;
  }
  if (!c.to.empty() && c.to != "end") {
    const std::optional<double> t = demo::ParseTime(c.to);
    if (!t) {
      command::WrongArguments(call, "--to " + c.to + " is not a time (seconds, minutes:seconds, or end)");
      return std::nullopt;
    }
    range.to = *t;
  }
  // Equal times pass and select one instant; only a start after the end is refused.
  if (range.from > range.to) {
    command::WrongArguments(call, "--from " + c.from + " is after --to " + c.to);
    return std::nullopt;
  }
  return range;
}

bool EntityInRange(const command::Invocation& call, int32_t entity) {
  // Numbers outside 0 to kLastEntity are refused here, before the demo is opened.
  if (entity >= 0 && entity <= msg::kLastEntity) return true;
  command::WrongArguments(
      call, "Entity " + std::to_string(entity) + " out of range (0 to " + std::to_string(msg::kLastEntity) + ").");
  return false;
}

std::string RangeText(const PathRange& range) {
  // Comparing with the default's `to` detects an open end: from 0 to infinity reads "the demo",
  // from 30 to infinity reads "… to the end".
  if (range.from == 0 && range.to == PathRange{}.to) return "the demo";
  std::string text = demo::FormatTime(range.from) + " to ";
  return text + (range.to == PathRange{}.to ? std::string("the end") : demo::FormatTime(range.to));
}

// Reads the entity's path, or fails with the file's error line.
std::optional<EntityPath> ReadPath(const command::Console& console, const Common& c, const PathRange& range,
                                   int* status) {
  *status = command::kFailed;
  // `status` starts as kFailed, so every early return below reports failure; only a path that is
  // read is marked done.
  command::InputName input;
  if (!input.Take(console, c.demo)) return std::nullopt;
  const std::string& name = input.Name();
  // The input is checked before it is opened; a non-empty text is the reason it cannot be read.
  const std::string problem = command::DemoInputProblem(input.Path());
  if (!problem.empty()) {
    command::Fail(console, name, problem);
    return std::nullopt;
  }
  msg::DemoReader reader;
  std::string error;
  if (!reader.Open(input.Path(), &error)) {
    command::Fail(console, name, error);
    return std::nullopt;
  }
  // A file that opens but fails the demo test is refused before any block is walked.
  if (!reader.IsDemo()) {
    command::Fail(console, name, "not a demo: no line feed in its first 16 bytes");
    return std::nullopt;
  }
  EntityPath path = CollectPath(reader, c.entity, range);
  // A read error is only known after the walk, and whatever part of the path was collected is
  // dropped.
  if (reader.Result().status == msg::WalkStatus::kReadError) {
    command::Fail(console, name, "read error");
    return std::nullopt;
  }
  // No points means the entity had no updates on the clock within the range, or none in the demo.
  if (path.points.empty()) {
    command::Fail(console, name, "entity " + std::to_string(c.entity) + " has no updates in " + RangeText(range));
    return std::nullopt;
  }
  // Several levels are only a warning; the first level's points are still used and the command
  // goes on.
  if (path.levels > 1) {
    // The latest time of the level kept: a clock run backwards (a damaged
    // demo) may end it earlier than it reached.
    double last = path.points.front().time;
    for (const PathPoint& p : path.points) last = std::max(last, p.time);
    console.err << "kel: " << name << ": entity " << c.entity << " moves in " << path.levels
                << " levels; only the first, " << (path.mapName.empty() ? "(no map name)" : path.mapName)
                << ", is used (--from a time after " << demo::FormatTime(last) << " picks a later one)\n";
  }
  *status = command::kDone;
  return path;
}

// The map's region file in the current directory, read as the camera pass
// reads it. Its warnings go to standard error; a missing file is no warning
// here, since a first picture is drawn before any region file exists.
void ReadRegions(const command::Console& console, const std::string& mapName, PictureInput& input) {
  // With no map name there is no file to look for, and the picture is drawn without regions.
  if (mapName.empty()) return;
  struct stat st {};
  const std::string file = mapName + ".cam";
  std::ostringstream messages;
  const bool plain = camera::IsPlainFileName(mapName);
  // For a plain name, a missing or non-regular file returns quietly. A name that is not plain
  // still goes to LoadRegions, whose warnings are printed, but it never sets haveRegions.
  if (plain && (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) return;
  camera::LoadRegions(mapName, input.region, messages, &input.labels);
  console.err << messages.str();
  if (plain) {
    input.haveRegions = true;
    input.regionFile = file;
  }
}

// "runs/e1m1.dem" with entity 5 gives "runs/e1m1-5.svg". The suffix test is case-sensitive and
// needs more than the suffix, so "X.DEM" gives "X.DEM-5.svg" and ".dem" gives ".dem-5.svg".
std::string DefaultPicture(const std::string& demo, int32_t entity) {
  const std::filesystem::path p(demo);
  std::string stem = p.filename().string();
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".dem") == 0) stem.resize(stem.size() - 4);
  return (p.parent_path() / (stem + "-" + std::to_string(entity) + ".svg")).string();
}

// Opens, writes through `write`, then commits. A failure at either end is reported against `path`
// and gives false; the comma expression returns false after Fail.
bool WriteFile(const command::Console& console, const std::string& path, bool force,
               const std::function<void(std::ostream&)>& write) {
  command::OutputFile file;
  std::string error;
  if (!file.Open(path, force, &error)) return command::Fail(console, path, error), false;
  write(file.Stream());
  if (!file.Commit(&error)) return command::Fail(console, path, error), false;
  return true;
}

}  // namespace

// Draws the picture of an entity's path and prints how many of its positions no region holds.
int PathMain(const command::Invocation& call) {
  Common c;
  std::string out;
  command::Arguments args(call);
  AddCommon(args.App(), c);
  args.App().add_option("OUT", out);
  if (!args.Parse()) return command::kWrongArguments;
  if (!EntityInRange(call, c.entity)) return command::kWrongArguments;
  const std::optional<PathRange> range = ParseRange(call, c);
  if (!range) return command::kWrongArguments;
  // A demo on standard input has no file name to derive the picture's name from.
  if (out.empty() && c.demo == "-")
    return command::WrongArguments(call, "give OUT.svg (or -) when the demo comes from standard input");
  if (out.empty()) out = DefaultPicture(c.demo, c.entity);
  // A demo on standard input names no file that OutputRefusal could weigh OUT against.
  const std::vector<std::string> inputs = c.demo == "-" ? std::vector<std::string>{} : std::vector{c.demo};
  if (const std::string refusal = command::OutputRefusal(out, inputs, c.force, command::OutputKind::kText);
      !refusal.empty())
    return command::Fail(call.console, out, refusal);
  // From here on, reports go through this console, which is built from whether OUT is standard
  // output, instead of call.console.
  const command::Console console = command::ReportsBeside(call.console, command::IsStandardOutput(out));

  int status = 0;
  const std::optional<EntityPath> path = ReadPath(console, c, *range, &status);
  if (!path) return status;
  PictureInput input;
  // `input.path` points into `path`, which outlives the drawing below.
  input.demoName = c.demo == "-" ? command::kStandardInput : std::filesystem::path(c.demo).filename().string();
  input.entity = c.entity;
  input.path = &*path;
  ReadRegions(console, path->mapName, input);
  if (!WriteFile(console, out, c.force, [&](std::ostream& s) { DrawPathSvg(input, s); })) return command::kFailed;

  // Counted only when a region file was read; without one no position is counted as outside.
  size_t uncovered = 0;
  if (input.haveRegions)
    for (const PathPoint& p : path->points) uncovered += Covered(p.origin, input.region) ? 0 : 1;
  std::ostream& o = console.out;
  o << out << ": entity " << c.entity << " on " << (path->mapName.empty() ? "(no map name)" : path->mapName) << ", "
    << demo::FormatTime(path->points.front().time) << " to " << demo::FormatTime(path->points.back().time) << ", "
    << path->points.size() << " positions";
  if (input.haveRegions)
    o << "; " << input.region.size() << (input.region.size() == 1 ? " region of " : " regions of ") << input.regionFile
      << ", " << uncovered << " positions in none";
  o << '\n';
  return command::kDone;
}

// Writes `<map>.cam` from the entity's path, cut into COUNT stretches or into a number chosen from
// its length.
int RegionsMain(const command::Invocation& call) {
  Common c;
  int count = 0;
  command::Arguments args(call);
  AddCommon(args.App(), c);
  // The option's count tells an absent COUNT from an explicit 0, so "0" is refused and not taken
  // as the default.
  const CLI::Option* given = args.App().add_option("COUNT", count);
  if (!args.Parse()) return command::kWrongArguments;
  if (!EntityInRange(call, c.entity)) return command::kWrongArguments;
  if (given->count() > 0 && (count < 1 || count > kMostRegions))
    return command::WrongArguments(
        call, "COUNT " + std::to_string(count) + " is not from 1 to " + std::to_string(kMostRegions));
  const std::optional<PathRange> range = ParseRange(call, c);
  if (!range) return command::kWrongArguments;

  int status = 0;
  const std::optional<EntityPath> path = ReadPath(call.console, c, *range, &status);
  if (!path) return status;
  const std::string& mapName = path->mapName;
  // The map name becomes the output's file name, so a name that is not a plain file name stops the
  // command.
  if (!camera::IsPlainFileName(mapName))
    return command::Fail(call.console, c.demo, "the map name is not a plain file name; no region file written");
  const std::string out = mapName + ".cam";
  // The demo is given as an input, and an existing file is replaced only with --force.
  if (const std::string refusal = command::OutputRefusal(out, {c.demo}, c.force, command::OutputKind::kText);
      !refusal.empty())
    return command::Fail(call.console, out, refusal);

  // A count of 0 means COUNT was not given.
  const ProposedRegions proposed = ProposeRegions(path->points, count > 0 ? count : DefaultStretchCount(path->points));
  const std::string text = RegionFileText(mapName, proposed);
  if (!WriteFile(call.console, out, c.force, [&](std::ostream& s) { s << text; })) return command::kFailed;
  call.console.out << out << ": " << proposed.region.size()
                   << (proposed.region.size() == 1 ? " region for entity " : " regions for entity ") << c.entity << ", "
                   << demo::FormatTime(path->points.front().time) << " to "
                   << demo::FormatTime(path->points.back().time) << ", " << path->points.size() << " positions\n";
  return command::kDone;
}

}  // namespace kel::picture
