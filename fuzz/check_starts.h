// Where the two-thread checks start the second thread: the first blocks,
// a few further on, the end, a cut tail, and offsets the input picks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "check_support.h"
#include "message/demo_reader.h"

namespace kel::fuzz {

// `picks` holds `pickBytes` bytes whose pairs name offsets anywhere in `demo`.
inline std::vector<int64_t> SecondThreadStarts(const Bytes& demo, const uint8_t* picks, size_t pickBytes) {
  std::vector<int64_t> starts;
  msg::DemoReader reader;
  reader.OpenMemory({demo.data(), demo.size()});
  msg::Block b;
  while (reader.Next(&b)) {
    if (b.index < 16 || b.index % 16 == 0) starts.push_back(b.offset);
    if (starts.size() == 32) break;
  }
  starts.push_back(static_cast<int64_t>(demo.size()));
  if (reader.Result().status == msg::WalkStatus::kTruncatedTail) starts.push_back(reader.Result().offset);
  for (size_t k = 0; k + 1 < pickBytes; k += 2)
    starts.push_back(static_cast<int64_t>((size_t{picks[k]} | size_t{picks[k + 1]} << 8) % (demo.size() + 1)));
  return starts;
}

}  // namespace kel::fuzz
