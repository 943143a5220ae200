// Damage messages overwritten with NOOPs.
#include "ops/blank_damage.h"

#include "codec/field_codec.h"
#include "command/print.h"
#include "message/message.h"
#include "message/message_codes.h"

namespace kel {
namespace {

// Its whole length under protocol 15, as the field list lays it out.
constexpr auto kDamageLength = static_cast<int>(msg::FixedLength(DAMAGE));
static_assert(kDamageLength == 9);

}  // namespace

bool BlankDamage(MessageSite& at) {
  Print(at.out, "\r");
  const int64_t start = at.stream.Tell() - 1;
  if (FitsInBlock(at.block, start, kDamageLength)) {
    at.stream.Seek(start);
    for (int k = 0; k < kDamageLength; ++k) WriteByte(at.stream, NOOP);
  }
  at.stream.Seek(start + kDamageLength);
  return true;
}

}  // namespace kel
