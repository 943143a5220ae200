// Entering and leaving a block in the block walkers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "codec/demo_stream.h"
#include "demo/demo_file.h"
#include "message/message.h"
#include "parser/parser.h"
#include "parser/run_state.h"

namespace kel {

// The messages of block i of a loaded table.
inline BlockSpan SpanOf(const std::vector<int32_t>& blp, int32_t i) {
  const size_t k = static_cast<size_t>(i);
  return BlockSpan{i, int64_t{blp[k]} + kBlockHeader, int64_t{blp[k + 1]}};
}

// Seeks to the block's first message and bounds reads and writes by its end.
BlockSpan EnterBlock(DemoStream& stream, const std::vector<int32_t>& blp, int32_t i);

// Lifts the bound. When the walk passed the block's end (a message read with
// another length than it was written with), prints the out-of-step warning
// and returns false.
bool LeaveBlock(DemoStream& stream, const BlockSpan& block, std::ostream& out);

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
inline size_t StepOver(const uint8_t* p, size_t readable, Step step, EntityTableSink& table, Keeps keeps, int kept) {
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

// The one walk over a block of the loaded table: each message taken as the
// mode's plan says, with one parser call for those the parser reads, until
// the block's end or the end of the data. After each non-zero answer
// onAnswer(block, answer) runs; when it returns true the walk stops there.
template <typename OnAnswer>
BlockRun WalkBlock(DemoStream& in, RunState& run, int32_t i, const ParserMode& mode, std::ostream& out,
                   OnAnswer onAnswer) {
  const BlockSpan block = EnterBlock(in, run.blockOffsets, i);
  BlockRun r;
  EntityTableSink table{run, mode.entity, mode.hookEntity};
  const int kept = mode.keeps == Keeps::kTracked ? run.track : EntityTableSink::kNoEntity;
  for (;;) {
    // The run of messages the walk takes itself, straight in the window.
    if (const size_t readable = mode.show ? 0 : in.Readable()) {
      const uint8_t* const start = in.Peek(readable);
      const uint8_t* const end = start + readable;
      const uint8_t* p = start;
      while (p < end) {
        const Step step = mode.steps[*p];
        if (step == Step::kParse) break;
        const size_t length = StepOver(p, static_cast<size_t>(end - p), step, table, mode.keeps, kept);
        if (length == 0) break;
        p += length;
      }
      in.Skip(static_cast<size_t>(p - start));
    }
    if (in.Tell() >= block.end || in.Eof()) break;
    r.answer = parser(in, run, block, mode, out);
    if (r.answer && onAnswer(block, r.answer)) break;
  }
  r.dataEnded = in.Eof();
  r.offset = in.Tell();
  r.outOfStep = !LeaveBlock(in, block, out);
  return r;
}

// The same walk, going on after every answer.
inline BlockRun WalkBlock(DemoStream& in, RunState& run, int32_t i, const ParserMode& mode, std::ostream& out) {
  return WalkBlock(in, run, i, mode, out, [](const BlockSpan&, bool) { return false; });
}

// The same walk, stopping at the first non-zero answer.
inline BlockRun WalkBlockToAnswer(DemoStream& in, RunState& run, int32_t i, const ParserMode& mode, std::ostream& out) {
  return WalkBlock(in, run, i, mode, out, [](const BlockSpan&, bool) { return true; });
}

}  // namespace kel
