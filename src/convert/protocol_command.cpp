/*
 * Parses the arguments of the --protocol command and checks the target version and any --flags
 * word before it touches a file. It then checks the input and output paths, opens the demo, and,
 * for a 999 target without --flags, takes the flags word from the input's first 999 level.
 * ConvertDemo writes into an OutputFile. The file is abandoned on a refusal and committed
 * otherwise. The --lossy counts are printed only after a successful commit, one line for each
 * nonzero kind.
 */
#include "convert/protocol_command.h"

#include <cstdlib>

#include "command/arguments.h"
#include "command/inputs.h"
#include "command/output_file.h"
#include "command/progress.h"
#include "convert/convert.h"

namespace kel::convert {
namespace {

using command::Fail;

// "0x82", "82", "0X82": the flags word in hexadecimal; false for anything else.
bool ParseFlags(const std::string& text, uint32_t* flags) {
  std::string digits = text;
  // The prefix is stripped only when something follows it, so "0x82" becomes "82", while "0x"
  // stays whole and fails the digit check at 'x'.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
  // Eight hexadecimal digits at most, so the parsed value always fits 32 bits.
  if (digits.empty() || digits.size() > 8) return false;
  for (const char c : digits)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  *flags = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
  return true;
}

// Why a flags word cannot be written, or an empty string: writers set at
// most one coordinate bit and one angle bit, and only bits of known meaning.
std::string FlagsProblem(uint32_t flags) {
  // Unknown bits are refused before the width bits are counted.
  if (flags & ~msg::kKnownFlags) return "has bits kel does not know (known: 0x02 0x04 0x08 0x10 0x20 0x80)";
  // A word with two of the three coordinate bits set gives coordBits 2 and is refused below, as is
  // one with both angle bits.
  const int coordBits = ((flags & msg::kFlag24BitCoords) ? 1 : 0) + ((flags & msg::kFlagFloatCoords) ? 1 : 0) +
                        ((flags & msg::kFlag32BitCoords) ? 1 : 0);
  const int angleBits = ((flags & msg::kFlagShortAngles) ? 1 : 0) + ((flags & msg::kFlagFloatAngles) ? 1 : 0);
  if (coordBits > 1) return "sets more than one coordinate bit (0x08, 0x10, 0x80)";
  if (angleBits > 1) return "sets more than one angle bit (0x02, 0x04)";
  return {};
}

}  // namespace

int ProtocolMain(const command::Invocation& call) {
  const command::Console& console = call.console;
  command::Arguments args(call);
  int version = 0;
  std::string in, outPath, flagsText;
  bool lossy = false, force = false;
  args.App().add_option("N", version, "the target protocol: 15, 666 or 999")->required();
  args.App().add_option("IN", in, "the demo")->required();
  args.App().add_option("OUT", outPath, "the converted demo")->required();
  args.App().add_option("--flags", flagsText,
                        "the flags word of protocol 999, in hexadecimal (default: the input's first 999 level's, "
                        "else 0)");
  args.App().add_flag("--lossy", lossy, "drop or clamp what does not fit, and count it");
  args.App().add_flag("--force", force, "replace an existing OUT");
  if (!args.Parse()) return command::kWrongArguments;

  Options options;
  options.lossy = lossy;
  options.target.version = version;
  // The version is stored first but checked here, before any --flags handling.
  if (!msg::IsKnownProtocol(version))
    return command::WrongArguments(call, "protocol " + std::to_string(version) + ": kel writes 15, 666 or 999");
  if (!flagsText.empty()) {
    if (version != msg::kProtocol999) return command::WrongArguments(call, "--flags is for protocol 999 only");
    if (!ParseFlags(flagsText, &options.target.flags))
      return command::WrongArguments(call, "--flags " + flagsText + ": not a hexadecimal number");
    // This checks only a word given with --flags; a word taken from the input is checked further
    // down.
    if (const std::string problem = FlagsProblem(options.target.flags); !problem.empty())
      return command::WrongArguments(call, "--flags " + flagsText + " " + problem);
  }

  command::InputName input;
  if (!input.Take(console, in)) return command::kFailed;
  const std::string& name = input.Name();
  if (const std::string problem = command::InputProblem(input.Path()); !problem.empty())
    return Fail(console, name, problem);
  if (const std::string refusal = command::OutputRefusal(outPath, {input.Path()}, force); !refusal.empty())
    return Fail(console, outPath, refusal);
  msg::DemoReader demo;
  std::string error;
  if (!demo.Open(input.Path(), &error)) return Fail(console, name, error);
  if (!demo.IsDemo()) return Fail(console, name, "not a demo (no line feed in its first 16 bytes)");
  if (version == msg::kProtocol999 && flagsText.empty()) {
    // A 999 input keeps its widths unless told otherwise.
    msg::DemoReader first;
    if (!first.Open(input.Path(), &error)) return Fail(console, name, error);
    options.target.flags = FirstFlags(first);
    // A read error during the scan fails the command rather than going on with whatever flags were
    // found.
    if (first.Result().status == msg::WalkStatus::kReadError) return Fail(console, name, "read error");
    // A bad word from the input is refused the same way, and the message asks for --flags.
    if (const std::string problem = FlagsProblem(options.target.flags); !problem.empty())
      return Fail(console, name, "its " + ProtocolText(options.target) + " " + problem + "; give --flags");
  }

  command::OutputFile out;
  if (!out.Open(outPath, force, &error)) return Fail(console, outPath, error);
  command::Progress bar(console, "protocol", demo.FileSize());
  const Result result = ConvertDemo(demo, out.Stream(), options, &bar);
  bar.Finish();
  if (!result.ok) {
    // After a refusal the output holds only part of the demo, so it is thrown away.
    out.Abandon();
    Fail(console, name, result.refusal);
    if (result.lossyConverts)
      console.err << "kel: " << name << ": --lossy converts it anyway, changing what does not fit and counting it\n";
    return command::kFailed;
  }
  // When the commit fails, no loss counts are printed.
  if (!out.Commit(&error)) return Fail(console, outPath, error);
  // Index k of losses is the Loss enumerator with that value, up to kCount.
  for (size_t k = 0; k < result.losses.size(); ++k) {
    if (result.losses[k] == 0) continue;
    console.err << "kel: " << name << ": --lossy: " << result.losses[k] << ' ' << LossName(static_cast<Loss>(k))
                << '\n';
  }
  return command::kDone;
}

}  // namespace kel::convert
