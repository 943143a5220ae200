// kel --cut IN.dem OUT.dem FROM TO: the part of a demo between two playing
// times, playable on its own.
#include <array>
#include <optional>
#include <string>

#include "command/arguments.h"
#include "command/inputs.h"
#include "command/output_file.h"
#include "command/progress.h"
#include "demo/times.h"
#include "edit/block_survey.h"
#include "edit/cut_plan.h"
#include "edit/demo_output.h"
#include "edit/edit_commands.h"
#include "edit/input_demo.h"

namespace kel::edit {

namespace {

struct CutArguments {
  std::string in, out, from, to;
  bool force = false;
  bool keepDamage = false;
};

std::string Blocks(const BlockRun& run) {
  return "blocks " + std::to_string(run.first) + " to " + std::to_string(run.last);
}

void Report(const command::Console& console, const CutPlan& plan, const DemoOutput& output, const std::string& out,
            const std::vector<std::vector<uint8_t>>& replayBlocks) {
  console.out << "sign-on: " << (plan.signon.Empty() ? "none" : Blocks(plan.signon)) << '\n';
  console.out << "replay: " << (plan.replay.empty() ? "nothing" : DescribeReplay(plan.replay, plan.protocol));
  if (replayBlocks.size() > 1) console.out << " (in " << replayBlocks.size() << " blocks)";
  console.out << '\n';
  console.out << "kept: " << Blocks(plan.kept) << ", " << demo::FormatTime(plan.firstTime) << " to "
              << (plan.toTheEnd ? "the end" : demo::FormatTime(plan.lastTime)) << '\n';
  console.out << out << ": " << output.Blocks() << " blocks\n";
}

// Where the first block kept goes in the output: after the header line, the
// sign-on copied as it is and the replay's blocks.
int64_t KeptAt(const InputDemo& input, const CutPlan& plan) {
  int64_t at = static_cast<int64_t>(input.HeaderLine().size());
  if (!plan.signon.Empty()) at += plan.signon.end - plan.signon.begin;
  for (const std::vector<uint8_t>& messages : PackMessages(plan.replay, demo::kMaxFirstClientBlock))
    at += demo::kBlockHeader + static_cast<int64_t>(messages.size());
  return at;
}

}  // namespace

int CutMain(const command::Invocation& call) {
  CutArguments a;
  command::Arguments args(call);
  args.App().add_option("IN.dem", a.in)->required();
  args.App().add_option("OUT.dem", a.out)->required();
  args.App().add_option("FROM", a.from)->required();
  args.App().add_option("TO", a.to)->required();
  args.App().add_flag("--force", a.force);
  args.App().add_flag("--keep-damage", a.keepDamage);
  if (!args.Parse()) return command::kWrongArguments;

  const std::optional<double> from = demo::ParseTime(a.from);
  if (!from) return command::WrongArguments(call, "FROM " + a.from + " is not a time (65, 65.5, 1:05, 1:05.5)");
  std::optional<double> to;  // none: the end of the demo
  if (a.to != "end") {
    to = demo::ParseTime(a.to);
    if (!to) return command::WrongArguments(call, "TO " + a.to + " is not a time (65, 65.5, 1:05, 1:05.5) or end");
    if (*from > *to) return command::WrongArguments(call, "FROM " + a.from + " lies after TO " + a.to);
  }

  const command::Console console = command::ReportsBeside(call.console, command::IsStandardOutput(a.out));
  command::InputName name;
  if (!name.Take(console, a.in)) return command::kFailed;
  a.in = name.Name();
  if (const std::string problem = command::DemoInputProblem(name.Path()); !problem.empty())
    return command::Fail(console, a.in, problem);
  if (const std::string refusal = command::OutputRefusal(a.out, {name.Path()}, a.force); !refusal.empty())
    return command::Fail(console, a.out, refusal);
  InputDemo input;
  if (!input.Open(console, name.Path(), a.in)) return command::kFailed;

  // The output is opened before the walk, so that the blocks kept are copied
  // while it goes on; one that cannot be opened says so after the walk.
  DemoOutput output(input, console, a.keepDamage);
  std::string error;
  const bool opened = WrittenAside(a.out) && output.Open(a.out, a.force, &error);
  std::optional<int64_t> keptAt;  // where the blocks kept go in the output

  CutPlanner planner(*from, to);
  command::Progress bar(console, "kel --cut", input.Reader().FileSize());
  BlockSurvey survey(input, SurveySplit());
  msg::Block block;
  BlockFacts facts;
  bool walkedToEnd = true;
  while (survey.Next(&block, &facts)) {
    bar.Update(block.offset);
    if (!planner.Feed(block, facts, survey.Clock())) {
      walkedToEnd = false;
      break;
    }
    if (const CutPlan* kept = opened ? planner.Keeping() : nullptr) {
      // Mended blocks change length: nothing after one is placed ahead.
      if (!keptAt && (a.keepDamage || kept->signon.suspects.empty())) keptAt = KeptAt(input, *kept);
      if (keptAt)
        output.Ahead(kept->kept.begin, *keptAt,
                     a.keepDamage || kept->kept.suspects.empty() ? kept->kept.end : kept->kept.suspects.front().offset);
    }
  }
  bar.Finish();
  if (walkedToEnd && !input.CheckWalk(console)) return command::kFailed;
  const CutPlan plan = planner.Finish(survey.Clock());
  if (!plan.problem.empty()) return command::Fail(console, a.in, plan.problem);
  if (plan.other.protocol && !a.keepDamage) return command::Fail(console, a.in, plan.other.Refusal());

  // The replay takes the view angles of the first block kept.
  std::array<uint32_t, 3> replayAngles{}, lastAngles{};
  if (!input.AnglesAt(console, plan.kept.begin, &replayAngles) ||
      !input.AnglesAt(console, plan.kept.lastOffset, &lastAngles))
    return command::kFailed;
  if (!opened && !output.Open(a.out, a.force, &error)) return command::Fail(console, a.out, error);
  output.HeaderLine(input.HeaderLine());
  output.Copy(plan.signon, false);
  const std::vector<std::vector<uint8_t>> replayBlocks = PackMessages(plan.replay, demo::kMaxFirstClientBlock);
  for (const std::vector<uint8_t>& messages : replayBlocks) output.Block(replayAngles, messages);
  output.Copy(plan.kept, true);
  output.Close(lastAngles);
  if (!output.Commit(&error)) return command::Fail(console, a.out, error);
  Report(console, plan, output, a.out, replayBlocks);
  return command::kDone;
}

}  // namespace kel::edit
