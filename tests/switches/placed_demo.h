// Test helpers for the block walkers: a demo that knows where each of its
// messages starts, and checks that an edit touched only what it should.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <vector>

#include "codec/demo_stream.h"
#include "demo/demo_file.h"
#include "tiny_demo.h"

namespace kel::test {

class PlacedDemo {
 public:
  PlacedDemo& Block(const std::vector<Bytes>& messages, const std::vector<float>& angles = {0, 0, 0}) {
    demo_.AddBlock(angles, messages);
    sizes_.emplace_back();
    for (const Bytes& m : messages) sizes_.back().push_back(static_cast<int64_t>(m.size()));
    return *this;
  }
  // Offset of the type byte of message m of block b.
  int64_t At(size_t b, size_t m) const {
    int64_t at = int64_t{demo_.Offsets()[b]} + demo::kBlockHeader;
    for (size_t k = 0; k < m; ++k) at += sizes_[b][k];
    return at;
  }
  int64_t End(size_t b, size_t m) const { return At(b, m) + sizes_[b][m]; }
  test::Bytes Data() const { return demo_.DemoBytes(); }
  std::vector<int32_t> Offsets() const { return demo_.Offsets(); }
  // Block b, header and messages, as it stands in the demo.
  test::Bytes BlockBytes(const test::Bytes& data, size_t b) const {
    const std::vector<int32_t> o = Offsets();
    return {data.begin() + o[b], data.begin() + o[b + 1]};
  }

 private:
  TinyDemo demo_;
  std::vector<std::vector<int64_t>> sizes_;
};

struct Span {
  int64_t begin, end;
};

// Every byte outside the spans is as before, and the size is the same.
inline void ExpectSameOutside(const Bytes& before, const Bytes& after, const std::vector<Span>& edited) {
  ASSERT_EQ(after.size(), before.size());
  for (size_t k = 0; k < before.size(); ++k) {
    bool inside = false;
    const int64_t at = static_cast<int64_t>(k);
    for (const Span& s : edited) inside = inside || (at >= s.begin && at < s.end);
    if (!inside) {
      ASSERT_EQ(after[k], before[k]) << "byte " << k;
    }
  }
}

// The block walk over the edited demo finds the same blocks.
inline void ExpectOffsetsHold(const Bytes& after, const std::vector<int32_t>& offsets) {
  codec::MemoryStream s(after);
  std::ostringstream progress;
  const demo::BlockWalk walk = demo::NumBlocks(s, offsets.front(), progress);
  EXPECT_EQ(walk.offsets, offsets);
  EXPECT_FALSE(walk.truncated);
}

// An entity update that carries the origin only.
inline Bytes MoveTo(int entity, float x, float y, float z) {
  EntityFields f;
  f.x = x;
  f.y = y;
  f.z = z;
  return EntityUpdate(entity, f);
}

// An entity update that carries the given angle bytes only.
inline Bytes TurnTo(int entity, std::optional<int> a0, std::optional<int> a1, std::optional<int> a2) {
  EntityFields f;
  f.a0 = a0;
  f.a1 = a1;
  f.a2 = a2;
  return EntityUpdate(entity, f);
}

}  // namespace kel::test
