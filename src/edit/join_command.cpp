// kel --join OUT.dem IN1.dem IN2.dem...: demos played in turn as one.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "command/arguments.h"
#include "command/inputs.h"
#include "command/output_file.h"
#include "command/progress.h"
#include "edit/block_facts.h"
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
  // The last block: its angles and message bytes.
  std::array<uint32_t, 3> lastAngles{};
  std::vector<uint8_t> lastMessages;
};

// Walks the input: its whole blocks and the protocol of its first SERVERINFO.
bool Survey(const command::Console& console, JoinInput& input) {
  PlayClock clock;
  msg::Protocol protocol;
  msg::Block block;
  int64_t lastLength = 0;
  command::Progress bar(console, "kel --join", input.demo.Reader().FileSize());
  while (input.demo.Reader().Next(&block)) {
    bar.Update(block.offset);
    Extend(input.blocks, block);
    lastLength = block.length;
    std::copy(std::begin(block.angleBits), std::end(block.angleBits), input.lastAngles.begin());
    input.closingProtocol = protocol;
    // Every block is read for the protocol its level changes to, so the
    // closing block is read in the right one.
    const BlockFacts facts = ReadBlock(block, clock, protocol);
    if (input.serverInfo) continue;
    input.serverInfo = facts.serverInfo;
    input.protocol = facts.protocol;
  }
  bar.Finish();
  if (!input.demo.CheckWalk(console)) return false;
  input.demo.StopWalking();
  if (input.blocks.Empty()) return true;
  // Read back once, so the walk need not keep every block's bytes.
  return input.demo.ReadBack(console, input.blocks.end - lastLength, lastLength, &input.lastMessages);
}

std::string Blocks(const BlockRun& run) {
  if (run.Empty()) return "no blocks";
  return "blocks " + std::to_string(run.first) + " to " + std::to_string(run.last);
}

// Writes the input's blocks; all but the last input lose their closing
// DISCONNECT, so a client plays on into the next. Returns what was done.
std::string WriteInput(DemoOutput& output, JoinInput& input, bool last) {
  if (input.blocks.Empty()) {
    if (last) output.Disconnect({});
    return Blocks(input.blocks);
  }
  BlockRun body = input.blocks;
  body.last -= 1;
  body.end -= kBlockHeader + static_cast<int64_t>(input.lastMessages.size());
  output.Copy(input.demo.Descriptor(), body);
  const msg::ByteSpan messages{input.lastMessages.data(), input.lastMessages.size()};
  msg::Block closing;
  closing.messages = messages;
  PlayClock clock;
  msg::Protocol protocol = input.closingProtocol;
  const BlockFacts facts = ReadBlock(closing, clock, protocol);
  if (last) {
    output.Block(input.lastAngles, input.lastMessages);
    if (!facts.closingDisconnect) output.Disconnect(input.lastAngles);
    return Blocks(input.blocks) + (facts.closingDisconnect ? "" : ", DISCONNECT added");
  }
  if (facts.onlyDisconnect) return Blocks(input.blocks) + ", closing DISCONNECT block left out";
  const std::vector<uint8_t> kept = WithoutDisconnect(messages, input.closingProtocol);
  output.Block(input.lastAngles, kept);
  return Blocks(input.blocks) + (kept.size() == input.lastMessages.size() ? "" : ", DISCONNECT taken out of the last");
}

}  // namespace

int JoinMain(const command::Invocation& call) {
  std::string out;
  std::vector<std::string> ins;
  bool force = false;
  command::Arguments args(call);
  args.App().add_option("OUT.dem", out)->required();
  args.App().add_option("IN1.dem", ins)->required();
  args.App().add_flag("--force", force);
  if (!args.Parse()) return command::kWrongArguments;
  if (ins.size() < 2) return command::WrongArguments(call, "give at least two demos to join");

  const command::Console console = command::ReportsBeside(call.console, command::IsStandardOutput(out));
  for (const std::string& in : ins)
    if (const std::string problem = command::DemoInputProblem(in); !problem.empty())
      return command::Fail(console, in, problem);
  if (const std::string refusal = command::OutputRefusal(out, ins, force); !refusal.empty())
    return command::Fail(console, out, refusal);

  std::vector<std::unique_ptr<JoinInput>> inputs;
  for (const std::string& in : ins) {
    inputs.push_back(std::make_unique<JoinInput>());
    JoinInput& input = *inputs.back();
    if (!input.demo.Open(console, in) || !Survey(console, input)) return command::kFailed;
    if (!input.serverInfo) return command::Fail(console, in, "holds no SERVERINFO, so its protocol is unknown");
    if (input.protocol != inputs.front()->protocol)
      return command::Fail(console, in,
                           "protocol " + std::to_string(input.protocol) + " differs from " +
                               std::to_string(inputs.front()->protocol) + " of " + ins.front());
  }

  DemoOutput output;
  std::string error;
  if (!output.Open(out, &error)) return command::Fail(console, out, error);
  output.HeaderLine(inputs.front()->demo.HeaderLine());
  std::vector<std::string> done;
  for (size_t k = 0; k < inputs.size(); ++k) done.push_back(WriteInput(output, *inputs[k], k + 1 == inputs.size()));
  if (!output.Commit(&error)) return command::Fail(console, out, error);
  for (size_t k = 0; k < inputs.size(); ++k) console.out << ins[k] << ": " << done[k] << '\n';
  console.out << out << ": " << output.Blocks() << " blocks\n";
  return command::kDone;
}

}  // namespace kel::edit
