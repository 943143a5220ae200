// Entering and leaving a block in the block walkers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "codec/demo_stream.h"
#include "demo/demo_file.h"
#include "message/message.h"
#include "parser/parser.h"
#include "parser/run_state.h"

namespace kel::parser {

// The messages of block i of a loaded table.
inline demo::BlockSpan SpanOf(const std::vector<int32_t>& blockOffsets, int32_t i) {
  const size_t k = static_cast<size_t>(i);
  return demo::BlockSpan{i, int64_t{blockOffsets[k]} + demo::kBlockHeader, int64_t{blockOffsets[k + 1]}};
}

// Seeks to the block's first message and bounds reads and writes by its end.
demo::BlockSpan EnterBlock(codec::DemoStream& stream, const std::vector<int32_t>& blockOffsets, int32_t i);

// Lifts the bound. When the walk passed the block's end (a message read with
// another length than it was written with), prints the out-of-step warning
// and returns false.
bool LeaveBlock(codec::DemoStream& stream, const demo::BlockSpan& block, std::ostream& out);

// The protocol in force after blocks [from, to), walked from `protocol`,
// the one in force at block `from`: each server info or version message
// that names a protocol kel decodes sets it.
msg::Protocol ProtocolAfterBlocks(codec::DemoStream& in, const std::vector<int32_t>& blockOffsets, int32_t from,
                                  int32_t to, msg::Protocol protocol);

// How the walk over one block's messages ended: the last answer of the
// parser, whether the data ended, whether the walk went past the block's end
// (the out-of-step line is then printed), and where it stood.
struct BlockRun {
  bool answer = false;
  bool dataEnded = false;
  bool outOfStep = false;
  int64_t offset = 0;
};

// Takes the message at p, of which `readable` bytes lie in the window, as
// mode.steps says, without a parser call; returns its length, or 0 when the
// parser must read it (it reaches past the window, or the mode wants it).
[[gnu::always_inline]] inline size_t StepOver(const uint8_t* p, size_t readable, Step step, EntityTableSink& table,
                                              Keeps keeps, int kept) {
  size_t length = 0;
  switch (step) {
    case Step::kSkip: {
      if (!msg::IsMessageCode(*p)) return 1;  // a one-byte message with no meaning
      length = msg::KnownLength(p, readable);
      if (length == 0) {
        msg::DecodeStatus status = msg::DecodeStatus::kOk;
        length = msg::MessageEnd({p, readable}, 0, msg::kDefaultProtocol, &status);
      }
      return length <= readable ? length : 0;
    }
    case Step::kEntityUpdate: {
      length = msg::KnownLength(p, readable);
      if (length == 0 || length > readable) return 0;
      if (keeps == Keeps::kAll) return msg::ReadEntityUpdate(p, table);
      // Only the kept entity's fields are read; the refused go to the parser.
      const int entity = msg::UpdatedEntity(p);
      if (entity == table.refused || entity == table.alsoRefused) return 0;
      if (entity == kept) msg::ReadEntityUpdate(p, table);
      return length;
    }
    case Step::kClientData: {
      length = msg::KnownLength(p, readable);
      if (length == 0 || length > readable) return 0;
      msg::ClientData m;
      msg::DecodeClientData(p, m);
      ApplyClientData(m, table.run);
      return length;
    }
    case Step::kTempEntity: {
      if (readable < 2 || p[1] > msg::kLastTempEntityType) return 0;
      length = msg::KnownLength(p, readable);
      return length <= readable ? length : 0;
    }
    case Step::kParse:
      break;
  }
  return 0;
}

// The entity number of the 666 or 999 entity update at p, whose mask bytes
// and entity number lie in the `readable` bytes there; -1 when they do not.
inline int WideUpdatedEntity(const uint8_t* p, size_t readable, const msg::Protocol& protocol) {
  size_t n = 1;
  uint32_t mask = p[0] & 0x7Fu;
  if (mask & msg::kUpdateMoreBits) {
    if (readable < 2) return -1;
    mask |= uint32_t{p[1]} << 8;
    n = 2;
    if (protocol.Extended() && (mask & msg::kUpdateExtend1)) {
      n = readable >= 3 && (p[2] & (msg::kUpdateExtend2 >> 16)) ? 4 : 3;
    }
  }
  const size_t bytes = (mask & msg::kUpdateLongEntity) ? 2 : 1;
  if (readable < n + bytes) return -1;
  return bytes == 2 ? codec::LoadSignedShort(p + n) : int{p[n]};
}

// StepOver under protocols 666 and 999: the messages the plan steps over,
// by their lengths in the level's protocol, and the updates of entities the
// walk neither keeps nor watches; 0 for the others, which the parser reads
// (every update when the walk keeps the whole table).
inline size_t StepOverWide(const uint8_t* p, size_t readable, Step step, const msg::Protocol& protocol,
                           const EntityTableSink& table, Keeps keeps, int kept) {
  switch (step) {
    case Step::kTempEntity:
      if (readable < 2 || p[1] > msg::kLastTempEntityType) return 0;
      [[fallthrough]];
    case Step::kSkip: {
      if (!msg::IsMessageCode(*p)) return 1;  // a one-byte message with no meaning
      msg::DecodeStatus status = msg::DecodeStatus::kOk;
      const size_t end = msg::StepMessage({p, readable}, 0, protocol, &status);
      return status == msg::DecodeStatus::kOk && end <= readable ? end : 0;
    }
    case Step::kEntityUpdate: {
      if (keeps == Keeps::kAll) return 0;
      const size_t length = msg::WideEntityUpdateLength(p, readable, protocol);
      if (length == 0 || length > readable) return 0;
      const int entity = WideUpdatedEntity(p, readable, protocol);
      if (entity < 0 || entity == table.refused || entity == table.alsoRefused || entity == kept) return 0;
      return length;
    }
    case Step::kClientData:
    case Step::kParse:
      break;
  }
  return 0;
}

// The run of messages the walk steps over itself from the stream's
// position, straight in the window, in the level's protocol.
[[gnu::always_inline]] inline void StepRun(codec::DemoStream& in, const RunState& run, const ParserMode& mode,
                                           EntityTableSink& table, int kept) {
  const size_t readable = mode.show ? 0 : in.Readable();
  if (readable == 0) return;
  const uint8_t* const start = in.Peek(readable);
  const uint8_t* const end = start + readable;
  const uint8_t* p = start;
  if (FastLayouts(run)) {
    while (p < end) {
      const Step step = mode.steps[*p];
      if (step == Step::kParse) break;
      const size_t length = StepOver(p, static_cast<size_t>(end - p), step, table, mode.keeps, kept);
      if (length == 0) break;
      p += length;
    }
  } else {
    while (p < end) {
      const Step step = mode.steps[*p];
      if (step == Step::kParse) break;
      const size_t length = StepOverWide(p, static_cast<size_t>(end - p), step, run.protocol, table, mode.keeps, kept);
      if (length == 0) break;
      p += length;
    }
  }
  in.Skip(static_cast<size_t>(p - start));
}

// A batch of blocks planned ahead (PlanBlocks): for each block, the
// messages a walk must take one by one (those the parser reads or whose
// fields it keeps), and where, if anywhere, the block needs the walk message
// by message. The messages between them change nothing when stepped over.
struct PlannedMessage {
  int64_t at = 0;   // its type byte
  int64_t end = 0;  // where the planning stepped on from it
};
struct PlannedBlock {
  int64_t begin = 0;    // its first message
  int64_t resume = -1;  // the walk goes message by message from here; -1: the plan reaches the block's end
  uint16_t first = 0;   // its messages in BlockPlan::messages
  uint16_t count = 0;
};
struct BlockPlan {
  static constexpr int32_t kBatch = 64;         // blocks planned at once
  static constexpr uint16_t kMostMessages = 6;  // taken one by one in a block; more and it is walked from there
  int32_t first = 0;                            // the batch's blocks are [first, first + count)
  int32_t count = 0;
  std::array<PlannedBlock, kBatch> blocks{};
  std::array<PlannedMessage, kBatch * kMostMessages> messages{};
};

// True when PlanBlocks plans the walks of the mode: in show mode every
// message is read, and when every update is kept nearly every message is
// taken one by one.
constexpr bool Plannable(const ParserMode& mode) { return !mode.show && mode.keeps != Keeps::kAll; }

// Plans blocks from block i on, as many as lie whole in the stream's window
// (moved to block i when not even that one does) and at most kBatch: several
// blocks are stepped through at once, since the steps of one block wait on
// each other and those of different blocks do not. Plans none (count 0) in
// show mode, when every entity update is kept, or when block i does not fit
// in the window.
// Blocks from `end` on are left out.
void PlanBlocks(codec::DemoStream& in, const RunState& run, const ParserMode& mode, int32_t i, int32_t end,
                BlockPlan& plan);

namespace walk_detail {

// One message as the walk takes it: stepped over as the plan says, or read
// by one parser call. Returns true when the walk stops at an answer.
template <typename OnAnswer>
[[gnu::always_inline]] inline bool TakeMessage(codec::DemoStream& in, RunState& run, const demo::BlockSpan& block,
                                               const ParserMode& mode, std::ostream& out, EntityTableSink& table,
                                               int kept, BlockRun& r, OnAnswer& onAnswer) {
  if (const size_t readable = FastLayouts(run) ? in.Readable() : 0) {
    const uint8_t* const p = in.Peek(readable);
    const Step step = mode.steps[*p];
    if (step != Step::kParse) {
      if (const size_t length = StepOver(p, readable, step, table, mode.keeps, kept)) {
        in.Skip(length);
        return false;
      }
    }
  }
  r.answer = ParseMessage(in, run, block, mode, out);
  return r.answer && onAnswer(block, r.answer);
}

// The walk message by message from the stream's position to the block's end.
template <typename OnAnswer>
[[gnu::always_inline]] inline void WalkOn(codec::DemoStream& in, RunState& run, const demo::BlockSpan& block,
                                          const ParserMode& mode, std::ostream& out, EntityTableSink& table, int kept,
                                          BlockRun& r, OnAnswer& onAnswer) {
  for (;;) {
    StepRun(in, run, mode, table, kept);  // the run of messages the walk takes itself
    if (in.Tell() >= block.end || in.Eof()) break;
    r.answer = ParseMessage(in, run, block, mode, out);
    if (r.answer && onAnswer(block, r.answer)) break;
  }
}

}  // namespace walk_detail

// The one walk over the blocks of the loaded table in one mode: each message
// taken as the mode's plan says, with one parser call for those the parser
// reads, until the block's end or the end of the data. After each non-zero
// answer onAnswer(block, answer) runs; when it returns true the walk of the
// block stops there. Blocks are planned a batch at a time (PlanBlocks); a
// block's plan holds while only the walk of that block writes in it.
class BlockWalker {
 public:
  // Blocks from `end` on are never planned (the walk's own end).
  BlockWalker(codec::DemoStream& in, RunState& run, const ParserMode& mode, std::ostream& out,
              int32_t end = std::numeric_limits<int32_t>::max())
      : in_(in), run_(run), mode_(mode), out_(out), end_(end), planned_(Plannable(mode)) {}

  template <typename OnAnswer>
  [[gnu::always_inline]] BlockRun Walk(int32_t i, OnAnswer onAnswer) {
    if (i != next_) FollowProtocol(i);
    next_ = i + 1;
    if (!planned_ || !FastLayouts(run_)) return WalkUnplanned(i, onAnswer);
    if (i < plan_.first || i >= plan_.first + plan_.count) PlanBlocks(in_, run_, mode_, i, end_, plan_);
    BlockRun r;
    const int32_t k = i - plan_.first;
    if (k < 0 || k >= plan_.count) return WalkUnplanned(i, onAnswer);
    const PlannedBlock& planned = plan_.blocks[static_cast<size_t>(k)];
    if (planned.count == 0 && planned.resume < 0) {
      // Nothing in it to take one by one: the walk would only step to its end.
      const demo::BlockSpan block = SpanOf(run_.blockOffsets, i);
      if (in_.Limit() != codec::DemoStream::kNoLimit) in_.ClearLimit();
      in_.Seek(block.end);
      r.offset = block.end;
      return r;
    }
    const demo::BlockSpan block = EnterBlock(in_, run_.blockOffsets, i);
    EntityTableSink table{run_, mode_.entity, mode_.hookEntity};
    const int kept = Kept();
    bool planHolds = true;
    for (uint16_t m = 0; m < planned.count; ++m) {
      const PlannedMessage& at = plan_.messages[static_cast<size_t>(planned.first) + m];
      in_.Seek(at.at);
      if (walk_detail::TakeMessage(in_, run_, block, mode_, out_, table, kept, r, onAnswer)) return Leave(block, r);
      if (in_.Tell() != at.end || in_.Eof()) {
        planHolds = false;  // the parser read it otherwise: the walk goes on from where it stands
        break;
      }
    }
    if (planHolds) in_.Seek(planned.resume >= 0 ? planned.resume : block.end);
    walk_detail::WalkOn(in_, run_, block, mode_, out_, table, kept, r, onAnswer);
    return Leave(block, r);
  }
  // Says that the run's protocol is the one in force at block i: a walk
  // that starts there takes it as it is.
  void ContinueAt(int32_t i) { next_ = i; }
  // Going on after every answer.
  [[gnu::always_inline]] BlockRun Walk(int32_t i) {
    return Walk(i, [](const demo::BlockSpan&, bool) { return false; });
  }
  // Stopping at the first non-zero answer.
  [[gnu::always_inline]] BlockRun WalkToAnswer(int32_t i) {
    return Walk(i, [](const demo::BlockSpan&, bool) { return true; });
  }

 private:
  int Kept() const { return mode_.keeps == Keeps::kTracked ? run_.track : EntityTableSink::kNoEntity; }

  template <typename OnAnswer>
  [[gnu::always_inline]] BlockRun WalkUnplanned(int32_t i, OnAnswer& onAnswer) {
    // The walks that keep every update (-vq, -vf and the cleanings of -k),
    // and every walk of a 666 or 999 level, take every message this way.
    const demo::BlockSpan block = EnterBlock(in_, run_.blockOffsets, i);
    BlockRun r;
    EntityTableSink table{run_, mode_.entity, mode_.hookEntity};
    walk_detail::WalkOn(in_, run_, block, mode_, out_, table, Kept(), r, onAnswer);
    return Leave(block, r);
  }

  // Sets the run's protocol to the one in force at block i, which the walk
  // did not come to from block i - 1.
  void FollowProtocol(int32_t i) {
    if (next_ < 0 || i < next_) {
      run_.protocol = msg::kDefaultProtocol;
      next_ = 0;
    }
    run_.protocol = ProtocolAfterBlocks(in_, run_.blockOffsets, next_, i, run_.protocol);
  }

  BlockRun& Leave(const demo::BlockSpan& block, BlockRun& r) {
    // Blocks planned before a change of protocol were planned in the wrong one.
    if (!FastLayouts(run_)) plan_.count = 0;
    r.dataEnded = in_.Eof();
    r.offset = in_.Tell();
    r.outOfStep = !LeaveBlock(in_, block, out_);
    return r;
  }

  codec::DemoStream& in_;
  RunState& run_;
  const ParserMode mode_;  // a copy: its plan is then read at a fixed place of the walker
  std::ostream& out_;
  int32_t end_;
  bool planned_;       // the mode's walks are planned
  int32_t next_ = -1;  // the block after the last one walked; -1 before the first
  BlockPlan plan_;
};

// The walk of one block, on its own.
template <typename OnAnswer>
BlockRun WalkBlock(codec::DemoStream& in, RunState& run, int32_t i, const ParserMode& mode, std::ostream& out,
                   OnAnswer onAnswer) {
  BlockWalker walker(in, run, mode, out, i + 1);
  walker.ContinueAt(i);  // the caller carries the run from block to block
  return walker.Walk(i, onAnswer);
}

// The same walk, going on after every answer.
inline BlockRun WalkBlock(codec::DemoStream& in, RunState& run, int32_t i, const ParserMode& mode, std::ostream& out) {
  return WalkBlock(in, run, i, mode, out, [](const demo::BlockSpan&, bool) { return false; });
}

// The same walk, stopping at the first non-zero answer.
inline BlockRun WalkBlockToAnswer(codec::DemoStream& in, RunState& run, int32_t i, const ParserMode& mode,
                                  std::ostream& out) {
  return WalkBlock(in, run, i, mode, out, [](const demo::BlockSpan&, bool) { return true; });
}

}  // namespace kel::parser
