// The one walk over a block's messages (StepMessages). A caller names the
// kinds it wants decoded; the others are stepped over by the lengths their
// type byte and mask give (measured by their fields where they do not), and
// a TIME, in nearly every block, is read where it lies. The protocol follows
// the server info and version messages, which are always decoded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "codec/field_codec.h"
#include "message/message.h"
#include "message/message_codes.h"
#include "message/protocol.h"

namespace kel::msg {

// The type bytes a walk wants decoded: a list of codes, and the entity
// updates or not. A filter of another shape is any object with
// bool operator()(const uint8_t* p, size_t available), true for the message
// at p that the walk is to decode.
class KindFilter {
 public:
  constexpr KindFilter(std::initializer_list<int> codes, bool updates) {
    for (const int code : codes) wanted_[static_cast<uint8_t>(code)] = true;
    for (size_t type = UPDATEENTITY; type < wanted_.size(); ++type) wanted_[type] = updates;
    wanted_[SERVERINFO] = true;
    wanted_[VERSION] = true;
  }
  // Every message.
  static constexpr KindFilter Every() {
    KindFilter every({}, true);
    every.wanted_.fill(true);
    return every;
  }

  constexpr bool Wants(uint8_t type) const { return wanted_[type]; }
  constexpr bool operator()(const uint8_t* p, size_t) const { return wanted_[*p]; }

 private:
  std::array<bool, 256> wanted_{};
};

inline constexpr KindFilter kEveryKind = KindFilter::Every();
// Only the messages that name a protocol.
inline constexpr KindFilter kProtocolKinds({}, false);

// Where a walk over a block's messages stopped: at the block's end (kOk), at
// the first message that is cut or unknown (its status and offset), or,
// when the walker asked to stop (`stopped`), just after the message whose
// hook said so.
struct MessageWalk {
  DecodeStatus status = DecodeStatus::kOk;
  size_t offset = 0;
  bool stopped = false;
};

namespace detail {
// A hook's answer: true to walk on. A hook that returns nothing walks on.
template <class Call>
[[gnu::always_inline]] inline bool WalksOn(Call&& call) {
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    return true;
  } else {
    return call();
  }
}
inline constexpr size_t kTimeLength = 5;  // type byte and a float, in every protocol

template <class Walker>
inline constexpr bool kHasQuiet = requires(Walker& w, const uint8_t* p) {
  w.Quiet(p, size_t{});
};
template <class Walker>
inline constexpr bool kHasStep = requires(Walker& w) {
  w.Step(size_t{}, size_t{});
};
template <class Walker>
inline constexpr bool kHasTime = requires(Walker& w) {
  w.Time(size_t{}, uint32_t{});
};

// Whether the stepped message at p, `length` bytes, needs no more than the
// walker's Quiet hook: when it has none, every stepped message does unless
// the walker steps them one by one.
template <class Walker>
[[gnu::always_inline]] inline bool IsQuiet(Walker& w, const uint8_t* p, size_t length) {
  if constexpr (kHasQuiet<Walker>)
    return w.Quiet(p, length);
  else
    return !kHasStep<Walker>;
}

template <class Filter>
[[gnu::always_inline]] inline bool Wanted(const Filter& decode, const uint8_t* p, size_t left) {
  if constexpr (std::is_same_v<Filter, KindFilter>)
    return decode.Wants(p[0]);  // which holds the server info and version messages
  else
    return decode(p, left) || p[0] == SERVERINFO || p[0] == VERSION;
}

// The same for the entity update at p.
template <class Filter>
[[gnu::always_inline]] inline bool WantsUpdate(const Filter& decode, const uint8_t* p, size_t left) {
  if constexpr (std::is_same_v<Filter, KindFilter>)
    return decode.Wants(UPDATEENTITY);
  else
    return decode(p, left);
}

// Steps from `offset` over the run of quiet messages, not wanted, whose
// protocol-15 length the type byte and mask give: most of a block. Kept
// apart, so that the next start waits on this length alone. Returns where
// the run stops.
template <class Filter, class Walker>
[[gnu::noinline]] size_t StepQuietRun(const uint8_t* data, size_t size, size_t offset, const Filter& decode,
                                      Walker& w) {
  const uint8_t* p = data + offset;
  const uint8_t* const end = data + size;
  while (p < end) {
    const size_t left = static_cast<size_t>(end - p);
    const uint8_t type = *p;
    size_t known = 0;
    if (type & UPDATEENTITY) {
      // The most frequent by far; a KindFilter takes all or none.
      if (WantsUpdate(decode, p, left)) break;
      known = kUpdateLengthOfType[type];
      if (type & kUpdateMoreBits) {
        if (left < 2) break;
        known += kUpdateLengthOfMoreBits[p[1]];
        // The transparency kind may add a float.
        if (HasTransparency(type, p[1])) known = UpdateLength(p, left);
      }
    } else {
      if (Wanted(decode, p, left)) break;
      known = KnownLength(p, left);
    }
    if (known == 0 || known > left || !IsQuiet(w, p, known)) break;
    p += known;
  }
  return static_cast<size_t>(p - data);
}
}  // namespace detail

// Walks the messages of `block` from `offset` in the level's `protocol`,
// which follows each server info and version message. For a message the
// filter wants, the walker's hooks get, in order:
//   w.Time(offset, bits)        a whole TIME, its float's bits read in place
//                               (when the walker has the hook; else Take);
//   w.Take(offset, decoded)     any other, decoded; `protocol` changes after it.
// The others are stepped over by their length:
//   w.Quiet(p, length)          in a protocol that does not extend messages
//                               (!Extended(): protocol-15 layouts), true when
//                               the message at p needs nothing more; cheap,
//                               inlined in the hot loop;
//   w.Step(offset, end)         each of the others.
// Without a Quiet hook every stepped message goes to Step, or, without
// either, passes unseen. A hook may return false to stop the walk after its
// message.
template <class Filter, class Walker>
MessageWalk StepMessages(ByteSpan block, size_t offset, Protocol& protocol, const Filter& decode, Walker& w) {
  const uint8_t* const data = block.data;
  const size_t size = block.size;
  while (offset < size) {
    const uint8_t* p = data + offset;
    size_t left = size - offset;
    bool wanted = detail::Wanted(decode, p, left);
    if constexpr (detail::kHasQuiet<Walker> || !detail::kHasStep<Walker>) {
      if (!wanted && !protocol.Extended()) {
        offset = detail::StepQuietRun(data, size, offset, decode, w);
        if (offset >= size) break;
        p = data + offset;
        left = size - offset;
        wanted = detail::Wanted(decode, p, left);
      }
    }
    if (!wanted) {
      DecodeStatus status = DecodeStatus::kOk;
      const size_t end = StepMessage(block, offset, protocol, &status);
      if (status != DecodeStatus::kOk) return {status, offset, false};
      if constexpr (detail::kHasStep<Walker>) {
        if (!detail::WalksOn([&] { return w.Step(offset, end); })) return {DecodeStatus::kOk, end, true};
      }
      offset = end;
      continue;
    }
    if constexpr (detail::kHasTime<Walker>) {
      if (p[0] == TIME && left >= detail::kTimeLength) {
        if (!detail::WalksOn([&] { return w.Time(offset, codec::LoadLong(p + 1)); }))
          return {DecodeStatus::kOk, offset + detail::kTimeLength, true};
        offset += detail::kTimeLength;
        continue;
      }
    }
    const Decoded d = DecodeMessage(block, offset, protocol);
    if (d.status != DecodeStatus::kOk) return {d.status, offset, false};
    const bool on = detail::WalksOn([&] { return w.Take(offset, d); });
    protocol = ProtocolAfter(protocol, d.message);
    if (!on) return {DecodeStatus::kOk, d.end, true};
    offset = d.end;
  }
  return {DecodeStatus::kOk, offset, false};
}

}  // namespace kel::msg
