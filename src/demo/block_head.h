// A block's head: the length of its messages, then its three view angles,
// each a little-endian long (the angles are floats, kept as their bits).
#pragma once

#include <cstdint>

#include "codec/field_codec.h"

namespace kel::demo {

// 16 = length + three view angles; the messages follow the head.
inline constexpr int32_t kBlockHeader = 16;
// Where view angle k (0 to 2) lies in the head.
constexpr int32_t BlockAngleAt(int k) { return 4 + 4 * k; }

// The stored bits of view angle k of the head at `head`.
constexpr uint32_t LoadBlockAngle(const uint8_t* head, int k) { return codec::LoadLong(head + BlockAngleAt(k)); }
// Writes a whole head: the length of the messages and the angles' bits.
constexpr void StoreBlockHead(uint8_t* head, uint32_t length, const uint32_t (&angleBits)[3]) {
  codec::StoreLong(head, length);
  for (int k = 0; k < 3; ++k) codec::StoreLong(head + BlockAngleAt(k), angleBits[k]);
}

}  // namespace kel::demo
