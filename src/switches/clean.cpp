// The cleaning walk.
#include "switches/clean.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "message/message_codes.h"
#include "parser/walk.h"
#include "switches/blank_damage.h"
#include "switches/clean_client_data.h"
#include "switches/modes.h"

namespace kel::switches {
namespace {

// One cleaning: whether damage is blanked, and how client data is cleaned.
class Cleaning : public parser::MessageEdits {
 public:
  constexpr Cleaning(bool blanksDamage, bool cleansClientData, ClientCleaning how)
      : blanksDamage_(blanksDamage), cleansClientData_(cleansClientData), how_(how) {}
  bool Hooks(int type) const override {
    return (type == msg::DAMAGE && blanksDamage_) || (type == msg::CLIENTDATA && cleansClientData_);
  }
  // A removal reports where each message of its search type starts.
  bool HooksSearchedType() const override { return true; }
  void SearchedType(parser::MessageSite& at) const override {
    // Written as it is: one line per message of the type, often every block.
    char line[32] =
        "Posici"
        "\xA2"
        "n ";
    char* const number = line + std::strlen(line);
    char* q = std::to_chars(number, line + sizeof line - 2, static_cast<int>(at.stream.Tell())).ptr;
    *q++ = '.';
    *q++ = '\n';
    at.out.write(line, q - line);
  }
  bool Damage(parser::MessageSite& at) const override { return blanksDamage_ && BlankDamage(at); }
  bool ClientData(parser::MessageSite& at, const parser::ClientFrame& frame) const override {
    if (!cleansClientData_) return false;
    NeutraliseClientData(at, frame, how_);
    return true;
  }

 private:
  bool blanksDamage_;
  bool cleansClientData_;
  ClientCleaning how_;
};

}  // namespace

const parser::MessageEdits& CleaningEdits(parser::Operation op) {
  static const Cleaning damage(true, false, ClientCleaning::kFull);
  static const Cleaning clientData(false, true, ClientCleaning::kFull);
  static const Cleaning all(true, true, ClientCleaning::kFull);
  static const Cleaning anglesOnly(true, true, ClientCleaning::kAnglesOnly);
  switch (op) {
    case parser::Operation::kBlankDamage:
      return damage;
    case parser::Operation::kCleanClientData:
      return clientData;
    case parser::Operation::kAnglesOnly:
      return anglesOnly;
    default:
      return all;
  }
}

void CleanDemo(codec::DemoStream& in, parser::RunState& run, int32_t blockLimit, int cleantype, std::ostream& out,
               parser::Keeps keeps) {
  // The search value picks the messages whose positions are reported.
  const int search = cleantype == parser::kModeCleanClientData ? msg::CLIENTDATA : msg::DAMAGE;
  const int32_t last = std::min(blockLimit, static_cast<int32_t>(run.blockOffsets.size())) - 1;
  if (in.Eof()) return;
  const parser::ParserMode mode = ModeOf(search, cleantype, keeps);
  parser::BlockWalker walker(in, run, mode, out, last);
  for (int32_t i = 0; i < last; ++i)
    if (walker.Walk(i).dataEnded) return;
}

}  // namespace kel::switches
