// kel --split IN.dem [DIR]: one demo per level.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "command/arguments.h"
#include "command/inputs.h"
#include "command/interrupt.h"
#include "command/output_file.h"
#include "command/progress.h"
#include "demo/times.h"
#include "edit/block_survey.h"
#include "edit/demo_output.h"
#include "edit/edit_commands.h"
#include "edit/input_demo.h"
#include "edit/split_plan.h"

namespace kel::edit {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// NAME of DIR/NAME.dem.
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dem") == 0) name.resize(name.size() - 4);
  return name;
}

// Why `dir` cannot hold the parts, or an empty string.
std::string FolderProblem(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return command::ErrnoText(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  return {};
}

std::string PartPath(const std::string& folder, const std::string& base, size_t number) {
  return folder + base + "-" + std::to_string(number) + ".dem";
}

}  // namespace

int SplitMain(const command::Invocation& call) {
  std::string in, dir;
  bool force = false, keepDamage = false;
  command::Arguments args(call);
  args.App().add_option("IN.dem", in)->required();
  args.App().add_option("DIR", dir);
  args.App().add_flag("--force", force);
  args.App().add_flag("--keep-damage", keepDamage);
  if (!args.Parse()) return command::kWrongArguments;

  const command::Console& console = call.console;
  // The parts are named after the input, so it must be a file.
  if (in == "-")
    return command::Fail(console, command::kStandardInput, "--split needs a file: its parts are named after it");
  if (const std::string problem = command::DemoInputProblem(in); !problem.empty())
    return command::Fail(console, in, problem);
  std::string folder = FolderOf(in);
  if (!dir.empty()) {
    folder = dir.back() == '/' ? dir : dir + "/";
    if (const std::string problem = FolderProblem(dir); !problem.empty()) return command::Fail(console, dir, problem);
  }
  InputDemo input;
  if (!input.Open(console, in)) return command::kFailed;

  // The first part's output is opened before the walk, so that its blocks
  // are copied while it goes on; one that cannot be opened says so later.
  const std::string base = BaseName(in);
  auto first = std::make_unique<DemoOutput>(input, console, keepDamage);
  std::string ignored;
  const bool firstOpened =
      WrittenAside(PartPath(folder, base, 1)) && first->Open(PartPath(folder, base, 1), force, &ignored);

  SplitPlanner planner;
  BlockSurvey survey(input, SurveySplit());
  msg::Block block;
  BlockFacts facts;
  command::Progress bar(console, "kel --split", input.Reader().FileSize());
  while (survey.Next(&block, &facts)) {
    bar.Update(block.offset);
    planner.Feed(block, facts, survey.Clock());
    if (firstOpened) {
      // Mended blocks change length: nothing after one is placed ahead.
      const BlockRun& run = planner.Parts().front().blocks;
      first->Ahead(run.begin, static_cast<int64_t>(input.HeaderLine().size()),
                   keepDamage || run.suspects.empty() ? run.end : run.suspects.front().offset);
    }
  }
  bar.Finish();
  if (!input.CheckWalk(console)) return command::kFailed;
  const std::vector<LevelPart>& parts = planner.Parts();
  if (parts.empty()) return command::Fail(console, in, "holds no whole block");
  if (planner.Other().protocol && !keepDamage) return command::Fail(console, in, planner.Other().Refusal());

  // Every name is checked before any file is written.
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string path = PartPath(folder, base, k + 1);
    if (const std::string refusal = command::OutputRefusal(path, {in}, force); !refusal.empty())
      return command::Fail(console, path, refusal);
  }
  // All parts or none: each is written under a temporary name, and they are
  // named only when all are complete; a part that cannot be named takes back
  // the new names given before it.
  std::vector<std::unique_ptr<DemoOutput>> outputs;
  for (size_t k = 0; k < parts.size(); ++k) {
    const LevelPart& part = parts[k];
    const std::string path = PartPath(folder, base, k + 1);
    outputs.push_back(k == 0 ? std::move(first) : std::make_unique<DemoOutput>(input, console, keepDamage));
    DemoOutput& output = *outputs.back();
    std::string error;
    if ((k > 0 || !firstOpened) && !output.Open(path, force, &error)) return command::Fail(console, path, error);
    std::array<uint32_t, 3> lastAngles{};
    if (!input.AnglesAt(console, part.blocks.lastOffset, &lastAngles)) return command::kFailed;
    output.HeaderLine(input.HeaderLine());
    output.Copy(part.blocks, true);
    output.Close(lastAngles);
    if (!output.Finish(&error)) return command::Fail(console, path, error);
  }
  std::vector<std::unique_ptr<command::UndoOnInterrupt>> placed;
  std::vector<std::string> newNames;
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string path = PartPath(folder, base, k + 1);
    const bool madeNewName = outputs[k]->MadeNewName();
    std::string error;
    if (!outputs[k]->Place(&error)) {
      for (const std::string& name : newNames) ::unlink(name.c_str());
      return command::Fail(console, path, error);
    }
    if (!madeNewName) continue;
    newNames.push_back(path);
    placed.push_back(std::make_unique<command::UndoOnInterrupt>());
    placed.back()->Remove(path);
  }
  for (size_t k = 0; k < parts.size(); ++k)
    console.out << PartPath(folder, base, k + 1) << ": " << (parts[k].map.empty() ? "?" : parts[k].map) << ", "
                << demo::FormatTime(parts[k].PlayingTime()) << '\n';
  return command::kDone;
}

}  // namespace kel::edit
