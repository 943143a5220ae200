// Messages encoded in a protocol, for the tests that build demos of 666 and
// 999 message by message.
#pragma once

#include "message/message.h"
#include "tiny_demo.h"

namespace kel::test {

inline Bytes Encoded(const msg::Message& m, const msg::Protocol& protocol) {
  Bytes out;
  msg::EncodeMessage(m, protocol, out);
  return out;
}

// An update of `entity` carrying only an alpha, the extension field of 666
// and 999 that protocol 15 has no place for.
inline Bytes AlphaUpdate(int16_t entity, uint8_t alpha, const msg::Protocol& protocol) {
  msg::EntityUpdate u;
  u.typeByte = 0x81;
  u.moreBits = 0x80;
  u.extend1 = 0x01;
  u.entity = entity;
  u.alpha = alpha;
  return Encoded(u, protocol);
}

}  // namespace kel::test
