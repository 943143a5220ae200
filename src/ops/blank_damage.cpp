// Damage messages overwritten with NOOPs.
#include "ops/blank_damage.h"

#include "codec/field_codec.h"
#include "command/print.h"
#include "message/message_codes.h"

namespace kel {
namespace {

constexpr int kDamageLength = 9;  // type, armour, health, three coordinates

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
