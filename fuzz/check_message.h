// The message layer over arbitrary bytes taken as one block: from every
// offset, MessageEnd agrees with DecodeMessage and a decoded message encodes
// to exactly its bytes; and the walk over the block's messages ends each
// message where the parser's walk does.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "check_parser.h"
#include "message/message.h"
#include "message/stepper.h"

namespace kel::fuzz {

inline constexpr size_t kEveryOffsetLimit = 4096;

inline std::string At(size_t offset) { return " at offset " + std::to_string(offset); }

// Where the run of whole protocol-15 entity updates from `offset` ends, as
// the one stepper passes them.
inline size_t UpdatesEnd(msg::ByteSpan block, size_t offset) {
  struct UpdatesOnly {
    size_t end;
    bool Quiet(const uint8_t* p, size_t) { return (*p & msg::UPDATEENTITY) != 0; }
    bool Step(size_t begin, size_t) {
      end = begin;
      return false;
    }
    bool Take(size_t at, const msg::Decoded&) {
      end = at;
      return false;
    }
  } walker{block.size};
  msg::Protocol protocol = msg::kDefaultProtocol;
  const msg::MessageWalk walk = msg::StepMessages(block, offset, protocol, msg::kProtocolKinds, walker);
  return walk.status != msg::DecodeStatus::kOk ? walk.offset : walker.end;
}

inline Verdict CheckMessageAt(const Bytes& block, size_t offset, const msg::Protocol& protocol, size_t* end) {
  const msg::ByteSpan span{block.data(), block.size()};
  const msg::Decoded d = msg::DecodeMessage(span, offset, protocol);
  msg::DecodeStatus status = msg::DecodeStatus::kOk;
  const size_t fastEnd = msg::MessageEnd(span, offset, protocol, &status);
  if (status != d.status || fastEnd != d.end) return "MessageEnd disagrees with DecodeMessage" + At(offset);
  if (d.end <= offset) return "no progress" + At(offset);
  // The lengths the type byte and mask give, where they give one.
  if (offset < block.size()) {
    const size_t known = msg::KnownLength(block.data() + offset, block.size() - offset, protocol);
    if (known != 0 && offset + known != d.end) return "KnownLength disagrees with DecodeMessage" + At(offset);
    if (msg::StepMessage(span, offset, protocol, &status) != d.end || status != d.status)
      return "StepMessage disagrees with DecodeMessage" + At(offset);
  }
  if (protocol.Extended() && offset < block.size() && (block[offset] & msg::UPDATEENTITY)) {
    const size_t wide = msg::WideEntityUpdateLength(block.data() + offset, block.size() - offset, protocol);
    if (wide != 0 && offset + wide != d.end) return "WideEntityUpdateLength disagrees with DecodeMessage" + At(offset);
  }
  if (!protocol.Extended()) {
    const bool wholeUpdate = d.status == msg::DecodeStatus::kOk && d.message.index() == msg::kEntityUpdateKind;
    const size_t stepped = UpdatesEnd(span, offset);
    if (wholeUpdate ? stepped < d.end : stepped != offset)
      return "the stepper's run of updates disagrees with DecodeMessage" + At(offset);
  }
  *end = d.end;
  if (d.status != msg::DecodeStatus::kOk) return {};
  if (d.end > block.size()) return "kOk past the block's end" + At(offset);
  // The walkers' readers of a whole message give what the decoder gives.
  const uint8_t* p = block.data() + offset;
  // (They read protocol 15 only.)
  const auto* update = protocol.Extended() ? nullptr : std::get_if<msg::EntityUpdate>(&d.message);
  if (update != nullptr) {
    msg::EntityUpdate fast;
    if (msg::UpdateLength(p, block.size() - offset) != d.end - offset ||
        msg::DecodeEntityUpdate(p, fast) != d.end - offset || !(fast == *update))
      return "the entity update's fast reader disagrees" + At(offset);
  }
  if (const auto* data = protocol.Extended() ? nullptr : std::get_if<msg::ClientData>(&d.message)) {
    msg::ClientData fast;
    if (msg::ClientDataLength(static_cast<uint16_t>(data->mask)) != d.end - offset ||
        msg::DecodeClientData(p, fast) != d.end - offset || !(fast == *data))
      return "the client data's fast reader disagrees" + At(offset);
  }
  Bytes encoded;
  msg::EncodeMessage(d.message, protocol, encoded);
  if (!std::equal(encoded.begin(), encoded.end(), block.begin() + static_cast<std::ptrdiff_t>(offset),
                  block.begin() + static_cast<std::ptrdiff_t>(d.end)) ||
      encoded.size() != d.end - offset)
    return std::string(msg::MessageName(d.message)) + " does not encode to its bytes" + At(offset);
  return {};
}

// The one stepper against a walk that decodes every message, under filters
// that decode nothing, everything, or some kinds: each message is stepped,
// read in place or decoded as the filter says, at the same offsets, and the
// walk stops where the decoder does, in the same protocol.
inline Verdict CheckStepper(const Bytes& block, const msg::Protocol& start) {
  struct Seen {
    std::vector<size_t> ends;
    bool Quiet(const uint8_t*, size_t) { return false; }
    void Step(size_t, size_t end) { ends.push_back(end); }
    void Time(size_t at, uint32_t) { ends.push_back(at + 5); }
    void Take(size_t, const msg::Decoded& d) { ends.push_back(d.end); }
  };
  const msg::ByteSpan span{block.data(), block.size()};
  std::vector<size_t> expected;
  msg::Protocol after = start;
  size_t offset = 0;
  msg::DecodeStatus status = msg::DecodeStatus::kOk;
  while (offset < block.size()) {
    const msg::Decoded d = msg::DecodeMessage(span, offset, after);
    if (d.status != msg::DecodeStatus::kOk) {
      status = d.status;
      break;
    }
    expected.push_back(d.end);
    after = msg::ProtocolAfter(after, d.message);
    offset = d.end;
  }
  const msg::KindFilter filters[] = {msg::kProtocolKinds, msg::kEveryKind,
                                     msg::KindFilter({msg::TIME, msg::PRINT, msg::SOUND, msg::CLIENTDATA}, false),
                                     msg::KindFilter({msg::TEMP_ENTITY, msg::SIGNONNUM}, true)};
  for (const msg::KindFilter& filter : filters) {
    Seen seen;
    msg::Protocol protocol = start;
    const msg::MessageWalk walk = msg::StepMessages(span, 0, protocol, filter, seen);
    if (seen.ends != expected || walk.offset != offset || walk.status != status || walk.stopped || protocol != after)
      return "the stepper and the decoder walk the block differently";
  }
  return {};
}

inline Verdict CheckMessage(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that a read past it is caught.
  const Bytes block = Slice(data, size);
  std::vector<size_t> ends;
  size_t end = 0;
  // Every offset of a short block (a long one would cost its size times
  // the length of its strings); a long block still gets the walk below.
  // The other protocols: 666, and 999 with a flags word for each encoding
  // and one taken from the input (unknown bits included).
  uint32_t inputFlags = 0;
  for (size_t k = 0; k < 4 && k < size; ++k) inputFlags |= uint32_t{data[k]} << (8 * k);
  const msg::Protocol others[] = {{msg::kProtocol666, 0},    {msg::kProtocol999, 0x82},
                                  {msg::kProtocol999, 0x0A}, {msg::kProtocol999, 0x14},
                                  {msg::kProtocol999, 0x24}, {msg::kProtocol999, inputFlags}};
  for (const msg::Protocol& protocol : others) {
    if (Verdict v = CheckStepper(block, protocol); !v.empty())
      return v + " (protocol " + std::to_string(protocol.version) + ")";
    for (size_t offset = 0; offset < block.size(); offset = end) {
      Verdict v = CheckMessageAt(block, offset, protocol, &end);
      if (!v.empty()) return v + " (protocol " + std::to_string(protocol.version) + ")";
    }
  }
  if (block.size() <= kEveryOffsetLimit) {
    for (size_t offset = 0; offset < block.size(); ++offset) {
      Verdict v = CheckMessageAt(block, offset, msg::kDefaultProtocol, &end);
      if (!v.empty()) return v;
    }
  }
  for (size_t offset = 0; offset < block.size(); offset = end) {
    Verdict v = CheckMessageAt(block, offset, msg::kDefaultProtocol, &end);
    if (!v.empty()) return v;
    ends.push_back(kPad + end);
  }
  if (Verdict v = CheckStepper(block, msg::kDefaultProtocol); !v.empty()) return v;
  // A mode that neither prints, edits nor searches: only where messages end.
  constexpr ParserMode kPlain{"plain", parser::kNoSearch, 0, false, false};
  ParserWalk w;
  Verdict v = WalkOneBlock(block, 0x00, kPlain, w);
  if (!v.empty()) return v;
  std::vector<size_t> parserEnds;
  for (const int64_t p : w.positions) parserEnds.push_back(static_cast<size_t>(p));
  if (parserEnds != ends) {
    size_t k = 0;
    while (k < ends.size() && k < parserEnds.size() && ends[k] == parserEnds[k]) ++k;
    return "the layer and the parser end message " + std::to_string(k) + " differently";
  }
  return {};
}

}  // namespace kel::fuzz
