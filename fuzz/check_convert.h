// kel --protocol on an arbitrary demo: a protocol-15 demo that converts to
// 666 or 999 (each encoding of the flags word) without --lossy comes back
// to 15 byte for byte; with --lossy, every input but a block widened past
// its limit converts, and the output is whole blocks.
#pragma once

#include <sstream>
#include <variant>

#include "check_support.h"
#include "convert/convert.h"
#include "message/demo_reader.h"

namespace kel::fuzz {

inline Bytes Converted(const Bytes& demo, const msg::Protocol& target, bool lossy, convert::Result* result) {
  msg::DemoReader in;
  in.OpenMemory({demo.data(), demo.size()});
  std::ostringstream out;
  *result = convert::ConvertDemo(in, out, convert::Options{target, lossy});
  const std::string s = out.str();
  return Bytes(s.begin(), s.end());
}

// True when every level of the demo (and what comes before the first) is
// protocol 15 and no update carries protocol 15's transparency: that one
// goes over as alpha, a code with its kind and fullbright dropped, and has
// no way back.
inline bool ConvertsBack(const Bytes& demo) {
  msg::DemoReader in;
  in.OpenMemory({demo.data(), demo.size()});
  msg::Protocol p;
  msg::Block block;
  bool transparent = false;
  while (in.Next(&block)) {
    msg::ForEachMessage(block, p, [&](size_t, const msg::Decoded& d) {
      const auto* update = std::get_if<msg::EntityUpdate>(&d.message);
      transparent = transparent || (update != nullptr && (update->Mask() & msg::kUpdateTransparency) != 0);
    });
    if (p.version != msg::kProtocol15 || transparent) return false;
  }
  return true;
}

inline Verdict CheckConvert(const uint8_t* data, size_t size) {
  const Bytes input = Slice(data, size);
  {
    msg::DemoReader in;
    in.OpenMemory({input.data(), input.size()});
    if (!in.IsDemo()) return {};
  }
  const bool back = ConvertsBack(input);
  constexpr msg::Protocol kTargets[] = {{666, 0}, {999, 0x82}, {999, 0x0A}, {999, 0x14}, {999, 0x08}, {15, 0}};
  for (const msg::Protocol& target : kTargets) {
    const std::string where = " (" + convert::ProtocolText(target) + ")";
    convert::Result there;
    const Bytes wide = Converted(input, target, false, &there);
    if (there.ok && back) {
      convert::Result again;
      const Bytes narrow = Converted(wide, msg::Protocol{}, false, &again);
      if (!again.ok) return "a converted demo does not convert back: " + again.refusal + where;
      if (narrow != input) return "converting there and back changed the demo" + where;
    }
    convert::Result lossy;
    const Bytes kept = Converted(input, target, true, &lossy);
    if (!lossy.ok && lossy.refusal.find("a block may hold") == std::string::npos)
      return "--lossy refused: " + lossy.refusal + where;
    if (lossy.ok) {
      msg::DemoReader out;
      out.OpenMemory({kept.data(), kept.size()});
      msg::Block block;
      while (out.Next(&block)) {
      }
      if (out.Result().status != msg::WalkStatus::kClean) return "--lossy output is not whole blocks" + where;
    }
  }
  return {};
}

}  // namespace kel::fuzz
