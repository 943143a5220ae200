// Argument rules, in the order they are applied, and the usage text.
#include "cli/args.h"

#include "cli/switches.h"
#include "command/print.h"

namespace kel::cli {

const char* CheckSwitchArguments(const std::vector<std::string>& args) {
  if (args.empty()) return "Switch not specified.\n";
  const std::string& sw = args[0];
  // The rules run in order: no arguments, no leading '-', a bare "-", -v without q or f, then each
  // switch's required parameters.
  if (sw.empty() || sw[0] != '-') return "Invalid switch. Must start with a '-'.\n";
  if (sw.size() < 2) return "Switch not specified.\n";
  const char letter = sw[1];
  // Only the third character is checked, so "-vqx" passes this rule.
  if (letter == 'v' && (sw.size() < 3 || (sw[2] != 'q' && sw[2] != 'f')))
    return "Did not choose between Quick-change or Full-change.\n";
  const SwitchEntry* entry = FindSwitch(letter);
  // A letter missing from the switch table only needs a demo argument, so it passes once any
  // parameter follows it.
  if (entry == nullptr) return args.size() < 2 ? "Demo not specified.\n" : nullptr;
  // missing[k] is the message for when parameter k+1 after the switch is absent; a null entry
  // marks it optional. For example, {"-p","demo"} has size 2 and fails at k=1 if missing[1] is
  // set.
  for (size_t k = 0; k < entry->missing.size(); ++k)
    if (entry->missing[k] != nullptr && args.size() < k + 2) return entry->missing[k];
  return nullptr;
}

void PrintUsage(std::ostream& out) {
  static constexpr const char* kPieces[] = {
      "Usage:\n\nkel -SWITCH parms\n\n",
      "Switch may take the following values:\n",
      "1      Add a CENTERPRINT on each block. (input -> output)\n",
      "a      Change Camera Angles. (input + entity) [TRACK]\n",
      "b      Number of blocks. (input)\n",
      "c      Copy blocks. (input -> output) RANGE\n",
      "d      Remove DAMAGE messages. (input)\n",
      "lp/l   Clean demo, preserving or not items. (input) \n",
      "m      Compress demo. (input -> output) ENTITY\n",
      "p      Parse a message. (input + block + message)\n",
      "t      Generate blockfile. (input)\n",
      "u      Auto-position external camera. (input + TRACK)\n",
      "vq/vf  SETVIEW to entity, quick or full.(input + entity)\n",
      "z      Add external camera as entity 440. (input -> out)\n",
  };
  // Each piece goes through "%s", so its text is never read as a format.
  for (const char* piece : kPieces) command::Print(out, "%s", piece);
}

}  // namespace kel::cli
