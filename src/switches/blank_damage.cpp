// Damage messages overwritten with NOOPs.
#include "switches/blank_damage.h"

#include <algorithm>
#include <iterator>

#include "message/message.h"
#include "message/message_codes.h"

namespace kel {
namespace {

// Its whole length under protocol 15, as the field list lays it out.
constexpr auto kDamageLength = static_cast<int>(msg::FixedLength(DAMAGE));
static_assert(kDamageLength == 9);

}  // namespace

bool BlankDamage(MessageSite& at) {
  at.out.put('\r');
  const int64_t start = at.stream.Tell() - 1;
  if (FitsInBlock(at.block, start, kDamageLength)) {
    at.stream.Seek(start);
    uint8_t noops[kDamageLength];
    std::fill(std::begin(noops), std::end(noops), static_cast<uint8_t>(NOOP));
    at.stream.Write(noops, sizeof noops);
  }
  at.stream.Seek(start + kDamageLength);
  return true;
}

}  // namespace kel
