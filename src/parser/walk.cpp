// Block entry and exit for the walkers, and the planning of batches of blocks.
#include "parser/walk.h"

#include <algorithm>

#include "command/print.h"
#include "message/stepper.h"

namespace kel::parser {

demo::BlockSpan EnterBlock(codec::DemoStream& stream, const std::vector<int32_t>& blockOffsets, int32_t i) {
  const demo::BlockSpan block = SpanOf(blockOffsets, i);
  stream.SeekBounded(block.begin, block.end);
  return block;
}

bool LeaveBlock(codec::DemoStream& stream, const demo::BlockSpan& block, std::ostream& out) {
  const int64_t pos = stream.Tell();
  stream.ClearLimit();
  if (pos <= block.end) return true;
  command::Print(out, "Block %d out of step at offset %d; rest of block skipped.\n", static_cast<int>(block.index),
                 static_cast<int>(pos));
  return false;
}

msg::Protocol ProtocolAfterBlocks(codec::DemoStream& in, const std::vector<int32_t>& blockOffsets, int32_t from,
                                  int32_t to, msg::Protocol protocol) {
  struct Follower {
    msg::Protocol* kept;
    bool Take(size_t, const msg::Decoded& d) {
      const msg::Protocol next = msg::ProtocolAfter(*kept, d.message);
      if (msg::IsDecodable(next)) *kept = next;
      return true;
    }
  };
  to = std::min(to, static_cast<int32_t>(blockOffsets.size()) - 1);
  if (from >= to) return protocol;
  if (in.Limit() != codec::DemoStream::kNoLimit) in.ClearLimit();
  std::vector<uint8_t> bytes;
  for (int32_t k = std::max(from, 0); k < to; ++k) {
    const demo::BlockSpan block = SpanOf(blockOffsets, k);
    if (block.end <= block.begin) continue;
    bytes.resize(static_cast<size_t>(block.end - block.begin));
    in.Seek(block.begin);
    const size_t got = in.Read(bytes.data(), bytes.size());
    msg::Protocol walked = protocol;
    Follower follower{&protocol};
    msg::StepMessages(msg::ByteSpan{bytes.data(), got}, 0, walked, msg::kProtocolKinds, follower);
  }
  return protocol;
}

namespace {

// Bytes a step may read past the message's type byte before it knows the
// message's length (an entity update's mask and entity number): a planned
// block has at least this many bytes of the window after it.
constexpr int64_t kSlack = 8;
// In Planning::fast, with the length of the update's type byte alone.
constexpr uint8_t kUpdate = 0x80;

// What the planning knows of one block being stepped through.
struct Lane {
  const uint8_t* end = nullptr;   // the block's end
  const uint8_t* stop = nullptr;  // where the walk must go message by message
  int32_t k = -1;                 // the block in the batch; -1: none
  uint16_t count = 0;             // messages noted
};

struct Planning {
  const uint8_t* view;  // the window's bytes, view[0] at offset base
  int64_t base;
  const ParserMode& mode;
  BlockPlan& plan;
  // Of each type byte: the whole length of a message stepped over whose
  // length never varies; kUpdate plus the length its type byte gives for an
  // entity update stepped over; 0 for the others.
  std::array<uint8_t, 256> fast{};
  // Of each one-byte entity number: whether its updates are taken one by one.
  std::array<uint8_t, 256> watched{};
  int refused, alsoRefused, kept;

  bool Watched(int entity) const { return entity == refused || entity == alsoRefused || entity == kept; }

  // Notes the message at p, of `length` bytes, as one the walk takes one by
  // one; false when it cannot (too many, or it runs past the block's end).
  bool Note(Lane& l, const uint8_t* p, size_t length) {
    if (l.count == BlockPlan::kMostMessages || length > static_cast<size_t>(l.end - p)) return false;
    PlannedMessage& m = plan.messages[static_cast<size_t>(l.k) * BlockPlan::kMostMessages + l.count++];
    m.at = base + (p - view);
    m.end = m.at + static_cast<int64_t>(length);
    return true;
  }

  // Where the walk must go message by message from p: the lane stops there
  // (past the block's end, so that its stepping ends).
  static const uint8_t* Stop(Lane& l, const uint8_t* p) {
    l.stop = p;
    return l.end + 1;
  }

  // The messages the fast path leaves: where the next message starts.
  [[gnu::noinline]] const uint8_t* Slow(Lane& l, const uint8_t* p) {
    // A message that may change the protocol: the walk goes message by
    // message from it.
    if (*p == msg::SERVERINFO || *p == msg::VERSION) return Stop(l, p);
    const size_t readable = static_cast<size_t>(l.end - p);
    const size_t length = msg::KnownLength(p, readable);
    if (length == 0 || length > readable) return Stop(l, p);
    switch (mode.steps[*p]) {
      case Step::kSkip:
        break;
      case Step::kTempEntity:
        if (readable < 2 || p[1] > msg::kLastTempEntityType) return Stop(l, p);
        break;
      case Step::kEntityUpdate:
        if (Watched(msg::UpdatedEntity(p)) && !Note(l, p, length)) return Stop(l, p);
        break;
      case Step::kParse:
      case Step::kClientData:
        if (!Note(l, p, length)) return Stop(l, p);
        break;
    }
    return p + length;
  }

  // One message: where the next one starts. A message may run past the
  // block's end; Finish sees it. kWatch: some one-byte entity number is
  // watched.
  template <bool kWatch>
  [[gnu::always_inline]] const uint8_t* Step(Lane& l, const uint8_t* p) {
    const uint8_t type = p[0];
    const uint8_t f = fast[type];
    if (f & kUpdate) {
      const uint32_t more = type & msg::kUpdateMoreBits;
      const uint32_t bits = p[1] & (0u - more);
      // A long entity number, the transparency floats (whose kind may add
      // one), or an entity whose updates are taken: the slow way.
      if ((bits & ((msg::kUpdateLongEntity | msg::kUpdateTransparency) >> 8)) != 0 ||
          (kWatch && watched[p[1 + more]] != 0))
        return Slow(l, p);
      return p + (f & ~kUpdate) + msg::detail::kUpdateLengthOfMoreBits[bits];
    }
    if (f != 0) return p + f;
    return Slow(l, p);
  }

  // Ends the lane's block where its stepping ended (p): the walk goes
  // message by message from where the lane stopped, if it did. A message
  // that ran past the block's end leaves the whole block to that walk.
  void Finish(Lane& l, const uint8_t* p) {
    PlannedBlock& b = plan.blocks[static_cast<size_t>(l.k)];
    const uint8_t* resume = l.stop;
    if (resume == nullptr && p > l.end) {
      resume = view + (b.begin - base);
      l.count = 0;
    }
    b.resume = resume != nullptr ? base + (resume - view) : -1;
    b.count = l.count;
  }

  // Steps through the batch's n blocks, three side by side: the steps of
  // one block wait on each other, those of different blocks do not. A lane
  // whose block ends takes the next block; when none is left, the others go
  // on two side by side, then alone.
  template <bool kWatch>
  void StepBlocks(const std::vector<int32_t>& blockOffsets, int32_t first, int32_t n) {
    int32_t next = 0;
    const auto start = [&](Lane& l) -> const uint8_t* {
      l.k = next < n ? next++ : -1;
      if (l.k < 0) return nullptr;
      l.end = view + (int64_t{blockOffsets[static_cast<size_t>(first + l.k + 1)]} - base);
      l.stop = nullptr;
      l.count = 0;
      return view + (plan.blocks[static_cast<size_t>(l.k)].begin - base);
    };
    std::array<Lane, 3> lanes;
    std::array<const uint8_t*, 3> p{};
    for (size_t k = 0; k < lanes.size(); ++k) p[k] = start(lanes[k]);
    Lane& a = lanes[0];
    Lane& b = lanes[1];
    Lane& c = lanes[2];
    while (a.k >= 0 && b.k >= 0 && c.k >= 0) {
      const uint8_t* pa = p[0];
      const uint8_t* pb = p[1];
      const uint8_t* pc = p[2];
      while (pa < a.end && pb < b.end && pc < c.end) {
        pa = Step<kWatch>(a, pa);
        pb = Step<kWatch>(b, pb);
        pc = Step<kWatch>(c, pc);
      }
      p = {pa, pb, pc};
      for (size_t k = 0; k < lanes.size(); ++k) {
        if (p[k] < lanes[k].end) continue;
        Finish(lanes[k], p[k]);
        p[k] = start(lanes[k]);
      }
    }
    // The two lanes left (one of them may have no block), side by side.
    size_t x = 0, y = 1;
    for (size_t k = 0; k < lanes.size(); ++k)
      if (lanes[k].k < 0) {
        x = k == 0 ? 1 : 0;
        y = k == 2 ? 1 : 2;
      }
    Lane& l1 = lanes[x];
    Lane& l2 = lanes[y];
    const uint8_t* p1 = p[x];
    const uint8_t* p2 = p[y];
    while (l1.k >= 0 && l2.k >= 0) {
      while (p1 < l1.end && p2 < l2.end) {
        p1 = Step<kWatch>(l1, p1);
        p2 = Step<kWatch>(l2, p2);
      }
      if (p1 >= l1.end) {
        Finish(l1, p1);
        p1 = start(l1);
      }
      if (p2 >= l2.end) {
        Finish(l2, p2);
        p2 = start(l2);
      }
    }
    // The last block alone.
    Lane& l = l1.k >= 0 ? l1 : l2;
    const uint8_t* q = l1.k >= 0 ? p1 : p2;
    if (l.k < 0) return;
    while (q < l.end) q = Step<kWatch>(l, q);
    Finish(l, q);
  }
};

}  // namespace

void PlanBlocks(codec::DemoStream& in, const RunState& run, const ParserMode& mode, int32_t i, int32_t end,
                BlockPlan& plan) {
  plan.first = i;
  plan.count = 0;
  const std::vector<int32_t>& blockOffsets = run.blockOffsets;
  end = std::min(end, static_cast<int32_t>(blockOffsets.size()) - 1);
  if (!Plannable(mode) || i < 0 || i >= end) return;
  const auto offset = [&blockOffsets](int32_t k) { return int64_t{blockOffsets[static_cast<size_t>(k)]}; };
  if (offset(i + 1) - offset(i) < demo::kBlockHeader) return;
  size_t length = 0;
  const uint8_t* const view = in.View(offset(i), static_cast<size_t>(offset(i + 1) - offset(i) + kSlack), &length);
  const int64_t viewEnd = offset(i) + static_cast<int64_t>(length);
  int32_t n = 0;
  while (n < BlockPlan::kBatch && i + n < end && offset(i + n + 1) + kSlack <= viewEnd &&
         offset(i + n + 1) - offset(i + n) >= demo::kBlockHeader)
    ++n;
  if (n == 0) return;

  Planning g{view,
             offset(i),
             mode,
             plan,
             {},
             {},
             mode.entity,
             mode.hookEntity,
             mode.keeps == Keeps::kTracked ? run.track : EntityTableSink::kNoEntity};
  bool watch = false;
  for (int type = 0; type < 256; ++type) {
    const auto t = static_cast<uint8_t>(type);
    const Step step = mode.steps[t];
    if (step == Step::kEntityUpdate) {
      g.fast[t] = static_cast<uint8_t>(kUpdate | msg::detail::kUpdateLengthOfType[t & 0x7Fu]);
    } else if (step == Step::kSkip) {
      g.fast[t] = msg::IsMessageCode(t) ? static_cast<uint8_t>(msg::FixedLength(t)) : uint8_t{1};
    }
    g.watched[t] = g.Watched(type) ? 1 : 0;
    watch = watch || g.watched[t] != 0;
  }
  plan.count = n;
  for (int32_t k = 0; k < n; ++k) {
    PlannedBlock& b = plan.blocks[static_cast<size_t>(k)];
    b.begin = offset(i + k) + demo::kBlockHeader;
    b.first = static_cast<uint16_t>(k * BlockPlan::kMostMessages);
  }
  if (watch) {
    g.StepBlocks<true>(blockOffsets, i, n);
  } else {
    g.StepBlocks<false>(blockOffsets, i, n);
  }
}

}  // namespace kel::parser
