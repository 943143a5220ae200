// Damage messages overwritten with NOOPs.
#include "switches/blank_damage.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "message/message.h"
#include "message/message_codes.h"

namespace kel::switches {
namespace {

// Its whole length under protocol 15, as the field list lays it out.
constexpr auto kDamageLength = static_cast<int>(msg::FixedLength(msg::DAMAGE));
static_assert(kDamageLength == 9);

// Its whole length in a level's protocol: its coordinates at the level's width.
int64_t DamageLength(const parser::RunState& run) {
  if (parser::FastLayouts(run)) return kDamageLength;
  std::vector<uint8_t> bytes;
  msg::EncodeMessage(msg::Damage{}, run.protocol, bytes);
  return static_cast<int64_t>(bytes.size());
}

}  // namespace

bool BlankDamage(parser::MessageSite& at) {
  at.out.put('\r');
  const int64_t start = at.stream.Tell() - 1;
  const int64_t length = DamageLength(at.run);
  if (parser::FitsInBlock(at.block, start, length)) {
    at.stream.Seek(start);
    uint8_t noops[32];
    std::fill(std::begin(noops), std::end(noops), static_cast<uint8_t>(msg::NOOP));
    at.stream.Write(noops, static_cast<size_t>(length));
  }
  at.stream.Seek(start + length);
  return true;
}

}  // namespace kel::switches
