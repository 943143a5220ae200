// kel --join OUT.dem IN1.dem IN2.dem...: demos played in turn as one.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "command/arguments.h"
#include "command/inputs.h"
#include "command/output_file.h"
#include "command/progress.h"
#include "edit/block_facts.h"
#include "edit/block_survey.h"
#include "edit/demo_output.h"
#include "edit/edit_commands.h"
#include "edit/input_demo.h"

namespace kel::edit {

namespace {

// What the join needs of one input, found by walking it before anything is
// written.
struct JoinInput {
  InputDemo demo;
  BlockRun blocks;  // every whole block
  bool serverInfo = false;
  int32_t protocol = 0;
  msg::Protocol closingProtocol;  // in force when the last block starts
  verdict::LevelState closingLevel;
  msg::Protocol endProtocol;     // in force after its last block
  verdict::LevelState endLevel;  // what the level in progress holds after it
  bool opensWithLevel = false;   // its first message is a SERVERINFO
  std::array<uint32_t, 3> firstAngles{};
  OtherProtocol other;
  // The last block: its angles and message bytes.
  std::array<uint32_t, 3> lastAngles{};
  std::vector<uint8_t> lastMessages;
};

// Walks the input: its whole blocks, those that may stop a player, and the
// protocol of its first SERVERINFO. `before` is what the level in progress
// holds where the input starts in the joined demo: a client checks the
// input's messages before its first SERVERINFO against it. With `ahead`,
// the blocks are copied to their place after the header line as the walk
// goes on, up to the first that is mended.
bool Survey(const command::Console& console, JoinInput& input, const verdict::LevelState& before, DemoOutput* ahead,
            bool keepDamage) {
  BlockSurvey survey(input.demo, SurveySplit(), before);
  msg::Block block;
  BlockFacts facts;
  int64_t lastLength = 0;
  command::Progress bar(console, "kel --join", input.demo.Reader().FileSize());
  while (survey.Next(&block, &facts)) {
    bar.Update(block.offset);
    // Every block is read for the protocol its level changes to, so the
    // closing block is read in the right one.
    input.closingProtocol = facts.before;
    input.closingLevel = facts.levelBefore;
    Extend(input.blocks, block, &facts);
    input.other.Note(block, facts);
    if (ahead != nullptr) {
      // Mended blocks change length: nothing after one is placed ahead.
      const BlockRun& run = input.blocks;
      ahead->Ahead(run.begin, static_cast<int64_t>(input.demo.HeaderLine().size()),
                   keepDamage || run.suspects.empty() ? run.end : run.suspects.front().offset);
    }
    lastLength = block.length;
    if (block.index == 0) {
      input.opensWithLevel = block.messages.size > 0 && block.messages.data[0] == msg::SERVERINFO;
      std::copy(std::begin(block.angleBits), std::end(block.angleBits), input.firstAngles.begin());
    }
    if (!input.serverInfo && facts.serverInfo) {
      input.serverInfo = true;
      input.protocol = facts.protocol;
    }
  }
  bar.Finish();
  input.endProtocol = survey.Protocol();
  input.endLevel = survey.Level();
  if (!input.demo.CheckWalk(console)) return false;
  input.demo.StopWalking();
  if (input.blocks.Empty()) return true;
  // Read back once, so the walk need not keep every block's bytes.
  return input.demo.ReadBack(console, input.blocks.end - lastLength, lastLength, &input.lastMessages) &&
         input.demo.AnglesAt(console, input.blocks.lastOffset, &input.lastAngles);
}

std::string Blocks(const BlockRun& run) {
  if (run.Empty()) return "no blocks";
  return "blocks " + std::to_string(run.first) + " to " + std::to_string(run.last);
}

// The run's blocks up to `last` (a block of the run), or from the one after it.
BlockRun Before(const BlockRun& run, int64_t last, int64_t end) {
  BlockRun part = run;
  part.last = last;
  part.end = end;
  std::erase_if(part.suspects, [&](const Suspect& s) { return s.index > last; });
  return part;
}
BlockRun From(const BlockRun& run, int64_t first, int64_t begin) {
  BlockRun part = run;
  part.first = first;
  part.begin = begin;
  std::erase_if(part.suspects, [&](const Suspect& s) { return s.index < first; });
  return part;
}

// Writes the input's blocks; all but the last input lose their closing
// DISCONNECT, so a client plays on into the next. `before` is the protocol
// the joined demo is in where the input starts: an input read from another
// one than its own start (protocol 15) before its first SERVERINFO gets a
// block of one VERSION first, which a client reads as it reads the input's
// own start. Returns what was done.
std::string WriteInput(DemoOutput& output, JoinInput& input, const msg::Protocol& before, bool last, bool keepDamage) {
  output.SwitchInput(input.demo);
  if (input.blocks.Empty()) {
    if (last) output.Disconnect({});
    return Blocks(input.blocks);
  }
  std::string version;
  if (before.version != msg::kDefaultProtocol.version && !input.opensWithLevel) {
    std::vector<uint8_t> message;
    msg::EncodeMessage(msg::Version{msg::kDefaultProtocol.version}, before, message);
    output.Block(input.firstAngles, message);
    version = ", after a VERSION " + std::to_string(msg::kDefaultProtocol.version) + " block";
  }
  const int64_t lastBegin = input.blocks.end - demo::kBlockHeader - static_cast<int64_t>(input.lastMessages.size());
  const BlockRun body = Before(input.blocks, input.blocks.last - 1, lastBegin);
  const BlockRun closing = From(input.blocks, input.blocks.last, lastBegin);
  const msg::ByteSpan messages{input.lastMessages.data(), input.lastMessages.size()};
  msg::Block block;
  block.length = static_cast<int32_t>(messages.size);
  block.messages = messages;
  demo::PlayClock clock;
  msg::Protocol protocol = input.closingProtocol;
  verdict::LevelState level = input.closingLevel;
  const BlockFacts facts = ReadBlock(block, clock, protocol, level);
  output.Copy(body, false);
  if (last) {
    output.Copy(closing, true);
    const bool closed = output.EndsWithDisconnect();
    output.Close(input.lastAngles);
    return Blocks(input.blocks) + version + (closed ? "" : ", DISCONNECT added");
  }
  if (facts.onlyDisconnect) return Blocks(input.blocks) + version + ", closing DISCONNECT block left out";
  // A last block that is sound but for its DISCONNECT loses it; a damaged
  // one is mended (its DISCONNECT with the rest).
  const bool sound = !facts.damaged && !facts.refused && block.length > 0 && block.length <= demo::kMaxPlayableBlock;
  if (!keepDamage && !sound) {
    output.Copy(closing, false);
    return Blocks(input.blocks) + version;
  }
  const std::vector<uint8_t> kept = WithoutDisconnect(messages, input.closingProtocol);
  output.Block(input.lastAngles, kept);
  return Blocks(input.blocks) + version +
         (kept.size() == input.lastMessages.size() ? "" : ", DISCONNECT taken out of the last");
}

}  // namespace

int JoinMain(const command::Invocation& call) {
  std::string out;
  std::vector<std::string> ins;
  bool force = false, keepDamage = false;
  command::Arguments args(call);
  args.App().add_option("OUT.dem", out)->required();
  args.App().add_option("IN1.dem", ins)->required();
  args.App().add_flag("--force", force);
  args.App().add_flag("--keep-damage", keepDamage);
  if (!args.Parse()) return command::kWrongArguments;
  if (ins.size() < 2) return command::WrongArguments(call, "give at least two demos to join");

  const command::Console console = command::ReportsBeside(call.console, command::IsStandardOutput(out));
  if (std::count(ins.begin(), ins.end(), "-") > 1)
    return command::WrongArguments(call, "standard input (-) can be only one of the demos");
  std::vector<std::unique_ptr<command::InputName>> names;
  std::vector<std::string> paths;
  for (const std::string& in : ins) {
    names.push_back(std::make_unique<command::InputName>());
    if (!names.back()->Take(console, in)) return command::kFailed;
    paths.push_back(names.back()->Path());
    if (const std::string problem = command::DemoInputProblem(paths.back()); !problem.empty())
      return command::Fail(console, names.back()->Name(), problem);
  }
  if (const std::string refusal = command::OutputRefusal(out, paths, force); !refusal.empty())
    return command::Fail(console, out, refusal);

  std::vector<std::unique_ptr<JoinInput>> inputs;
  for (size_t k = 0; k < ins.size(); ++k) inputs.push_back(std::make_unique<JoinInput>());
  // The output is opened before the walks, so that the first input's blocks
  // are copied while they go on; one that cannot be opened says so after them.
  DemoOutput output(inputs.front()->demo, console, keepDamage);
  std::string error;
  const bool opened = WrittenAside(out) && output.Open(out, force, &error);
  for (size_t k = 0; k < ins.size(); ++k) {
    const std::string& name = names[k]->Name();
    JoinInput& input = *inputs[k];
    const verdict::LevelState before = k > 0 ? inputs[k - 1]->endLevel : verdict::LevelState{};
    if (!input.demo.Open(console, paths[k], name) ||
        !Survey(console, input, before, k == 0 && opened ? &output : nullptr, keepDamage))
      return command::kFailed;
    // Each input starts with its own SERVERINFO, which sets its protocol:
    // demos of different protocols join (a client plays the levels in turn).
    if (!input.serverInfo) return command::Fail(console, name, "holds no SERVERINFO, so its protocol is unknown");
    if (input.other.protocol && !keepDamage) return command::Fail(console, name, input.other.Refusal());
  }

  if (!opened && !output.Open(out, force, &error)) return command::Fail(console, out, error);
  output.HeaderLine(inputs.front()->demo.HeaderLine());
  std::vector<std::string> done;
  msg::Protocol protocol;  // the joined demo's, where each input starts
  for (size_t k = 0; k < inputs.size(); ++k) {
    done.push_back(WriteInput(output, *inputs[k], protocol, k + 1 == inputs.size(), keepDamage));
    if (!inputs[k]->blocks.Empty()) protocol = inputs[k]->endProtocol;
  }
  if (!output.Commit(&error)) return command::Fail(console, out, error);
  for (size_t k = 0; k < inputs.size(); ++k) console.out << names[k]->Name() << ": " << done[k] << '\n';
  console.out << out << ": " << output.Blocks() << " blocks\n";
  return command::kDone;
}

}  // namespace kel::edit
