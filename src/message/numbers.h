// What a message's bytes tell read in place, for the quick tests a walk asks
// of nearly every message without decoding it: the numbers a client checks,
// and whether the message uses the extended protocols' bits. Each reader gives what the decoded message holds
// (tests/message/numbers_test.cpp holds them to the field lists).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/field_codec.h"
#include "message/message_codes.h"
#include "message/protocol.h"

namespace kel::msg {

// The numbers an entity update names: the entity, and the model (-1 when
// the update carries none).
struct UpdateNumbers {
  uint32_t entity = 0;
  int32_t model = -1;
};

// Those of the entity update of `length` bytes at p in any protocol: after
// the mask bytes the protocol extends it with, the entity number, and the
// model number with, under 666 and 999, its high byte (the update's last
// byte but for the lerp finish after it).
[[gnu::always_inline]] inline UpdateNumbers ReadUpdateNumbers(const uint8_t* p, size_t length,
                                                              const Protocol& protocol) {
  uint32_t mask = p[0] & 0x7Fu;
  size_t q = 1;
  if (mask & kUpdateMoreBits) {
    mask |= uint32_t{p[q++]} << 8;
    if (protocol.Extended() && (mask & kUpdateExtend1)) {
      mask |= uint32_t{p[q++]} << 16;
      if (mask & kUpdateExtend2) mask |= uint32_t{p[q++]} << 24;
    }
  }
  const bool longEntity = (mask & kUpdateLongEntity) != 0;
  UpdateNumbers numbers;
  numbers.entity = longEntity ? codec::LoadShort(p + q) : p[q];
  if (!(mask & kUpdateModel)) return numbers;
  numbers.model = p[q + (longEntity ? 2 : 1)];
  if (protocol.Extended() && (mask & kUpdateModelHigh))
    numbers.model |= int32_t{p[length - 1 - ((mask & kUpdateLerpFinish) ? 1 : 0)]} << 8;
  return numbers;
}

// The same for a protocol-15 update, which needs no length.
[[gnu::always_inline]] inline UpdateNumbers ReadUpdateNumbers15(const uint8_t* p) {
  if (!(p[0] & kUpdateMoreBits)) return {p[1], -1};
  constexpr uint8_t kLong = kUpdateLongEntity >> 8;
  constexpr uint8_t kModel = kUpdateModel >> 8;
  const bool longEntity = (p[1] & kLong) != 0;
  UpdateNumbers numbers{longEntity ? codec::LoadShort(p + 2) : p[2], -1};
  if (p[1] & kModel) numbers.model = p[longEntity ? 4 : 3];
  return numbers;
}

// The numbers a SOUND names: the entity it comes from and the sound.
struct SoundNumbers {
  uint32_t entity = 0;
  int32_t sound = 0;
};

// Those of the SOUND at p in `protocol`.
[[gnu::always_inline]] inline SoundNumbers ReadSoundNumbers(const uint8_t* p, const Protocol& protocol) {
  const uint8_t mask = p[1];
  size_t q = 2 + ((mask & kSoundVolume) ? 1 : 0) + ((mask & kSoundAttenuation) ? 1 : 0);
  const bool extended = protocol.Extended();
  SoundNumbers numbers;
  if (extended && (mask & kSoundLargeEntity)) {
    numbers.entity = codec::LoadShort(p + q);
    q += 3;
  } else {
    numbers.entity = codec::LoadShort(p + q) >> 3;  // the channel in the low 3 bits
    q += 2;
  }
  numbers.sound = extended && (mask & kSoundLargeSound) ? static_cast<int32_t>(codec::LoadShort(p + q)) : p[q];
  return numbers;
}

// The entity a beam TEMP_ENTITY at p comes from.
[[gnu::always_inline]] inline uint32_t BeamSource(const uint8_t* p) { return codec::LoadShort(p + 2); }

// Whether the message at p (three bytes at least) has bits set that only
// the protocols that extend messages read: an update's or the client data's
// first extension byte, a sound's large entity or sound.
[[gnu::always_inline]] inline bool UsesExtensionBits(const uint8_t* p) {
  if (p[0] & UPDATEENTITY) return (p[0] & kUpdateMoreBits) && (p[1] & (kUpdateExtend1 >> 8));
  if (p[0] == CLIENTDATA) return (p[2] & (kClientExtend1 >> 8)) != 0;
  if (p[0] == SOUND) return (p[1] & (kSoundLargeEntity | kSoundLargeSound)) != 0;
  return false;
}

}  // namespace kel::msg
