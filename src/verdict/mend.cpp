/*
 * Turns each demo block into what a player can play: left unchanged, dropped, or rebuilt as pieces
 * of whole messages. BlockMender carries the level's protocol and LevelState from block to block,
 * so blocks are mended in file order, or the caller sets both with SetProtocol and SetLevel. Mend
 * first tries PlaysAsItIs, a cheap pass over copies of that state that are written back only if
 * the block passes. Otherwise it walks the block fully with WalkBlock, then walks it again from
 * the saved state to collect message ends into ends_. Each change is counted and passed to the
 * ChangeSink.
 */
#include "verdict/mend.h"

#include "message/message_codes.h"
#include "message/stepper.h"
#include "verdict/block_messages.h"

namespace kel::verdict {

std::string BlockPlace(int32_t index, int64_t offset) {
  return "block " + std::to_string(index) + " at offset " + std::to_string(offset) + ": ";
}

bool BlockMender::PlaysAsItIs(const demo::BlockRecord& block, bool closing, MendedBlock& r) {
  // An over-long block can never pass as it is, and a level in an undecoded protocol leaves
  // nothing to check, so both are left to the full walk in Mend.
  if (block.length > demo::kMaxPlayableBlock || !msg::IsDecodable(level_)) return false;
  const msg::ByteSpan span{block.messages.data(), block.messages.size()};
  // A block plays as it is when every message is whole, taken and in a
  // protocol that is decoded, and a DISCONNECT, if any, only closes the demo.
  struct Walker {
    const msg::ByteSpan span;
    const msg::Protocol& level;
    LevelState& state;
    int32_t disconnects = 0;
    bool last = false;  // the last message is a DISCONNECT
    bool Quiet(const uint8_t* p, size_t) {
      if (p[0] == msg::DISCONNECT || !QuicklyTaken15(p, state)) return false;
      last = false;
      return true;
    }
    bool Step(size_t at, size_t end) {
      // When QuicklyTaken does not take the message, CheckMessage decides, and a refusal stops the
      // walk.
      if (!QuicklyTaken(span.data + at, end - at, level, state) && CheckMessage(span.data + at, end - at, level, state))
        return false;
      last = span.data[at] == msg::DISCONNECT;
      disconnects += last ? 1 : 0;
      return true;
    }
    // The server info and version messages.
    bool Take(size_t at, const msg::Decoded& d) {
      if (Refused(span.data + at, d.end - at, level, state)) return false;
      last = false;
      // A SERVERINFO or VERSION naming a protocol that is not decoded ends the fast pass, leaving
      // Mend's full walk to record it in protocol_.
      return msg::IsDecodable(msg::ProtocolOf(level, d.message));
    }
  };
  // Copies, so a failed pass leaves level_ and state_ as they were.
  msg::Protocol level = level_;
  LevelState state = state_;
  Walker walker{span, level, state};
  const msg::MessageWalk walk = msg::StepMessages(span, 0, level, msg::kProtocolKinds, walker);
  if (walk.status != msg::DecodeStatus::kOk || walk.stopped) return false;
  const int32_t disconnects = walker.disconnects;
  const bool last = walker.last;
  // Example: when closing, one DISCONNECT that is the last message passes; a single one mid-block,
  // two of them, or any when not closing, fail.
  if (disconnects != 0 && !(closing && disconnects == 1 && last)) return false;
  level_ = level;
  state_ = state;
  r.unchanged = true;
  r.endsWithDisconnect = last;
  r.disconnectAt = block.MessagesAt() + block.length - 1;
  return true;
}

void BlockMender::Change(const std::string& what) {
  ++changes_;
  if (changed_) changed_(what);
}

MendedBlock BlockMender::Mend(const demo::BlockRecord& block, bool closing) {
  MendedBlock r;
  r.index = block.index;
  r.offset = block.offset;
  for (int k = 0; k < 3; ++k) r.angleBits[k] = block.AngleBits(k);
  // Once an undecoded protocol has been named, no later block can be checked, so every block from
  // then on is passed through unchanged.
  if (protocol_) {
    r.unchanged = true;
    return r;
  }
  if (block.length == 0) {
    Change(BlockPlace(block.index, block.offset) + "length 0; dropped");
    return r;
  }
  if (!block.held) {
    Change(BlockPlace(block.index, block.offset) + std::to_string(block.length) + " bytes, too long to split; dropped");
    return r;
  }
  if (PlaysAsItIs(block, closing, r)) return r;
  // Saved so that the second walk, which collects message ends, starts from the same protocol and
  // state as the first.
  const std::optional<int32_t> protocolBefore = protocol_;
  const msg::Protocol levelBefore = level_;
  const LevelState stateBefore = state_;
  const BlockMessages facts = WalkBlock(block, nullptr, level_, state_, &protocol_, nullptr);
  // This block names a protocol that is not decoded: remember where, and leave this block and all
  // later ones as they are.
  if (protocol_) {
    protocolBlock_ = block.index;
    r.unchanged = true;
    return r;
  }
  const bool onlyClosing = facts.disconnects == 0 || (closing && facts.disconnects == 1 && facts.endsWithDisconnect);
  // The full walk found nothing to mend, so the block is kept whole.
  if (!facts.undecodable && facts.refused.empty() && onlyClosing && block.length <= demo::kMaxPlayableBlock) {
    r.unchanged = true;
    r.endsWithDisconnect = facts.endsWithDisconnect;
    r.disconnectAt = block.MessagesAt() + block.length - 1;
    return r;
  }
  const std::string where = BlockPlace(block.index, block.offset);
  // keep is the byte length of the decodable front of the block; everything after it is lost.
  const int64_t keep = facts.decodedEnd;
  if (facts.undecodable) {
    // Example: a 500-byte block that decodes for 480 bytes loses 20, reported from offset
    // MessagesAt() + 480.
    const int64_t lost = block.length - keep;
    Change(where + facts.undecodable->what + "; the " + std::to_string(lost) + (lost == 1 ? " byte" : " bytes") +
           " from offset " + std::to_string(block.MessagesAt() + keep) + " dropped");
    if (keep == 0) {
      Change(where + "no whole message left; dropped");
      return r;
    }
  }
  // The message ends are wanted only here: walk the block again for them.
  std::optional<int32_t> again = protocolBefore;
  msg::Protocol levelAgain = levelBefore;
  LevelState stateAgain = stateBefore;
  WalkBlock(block, nullptr, levelAgain, stateAgain, &again, &ends_);

  // The messages kept, by their place in the block: a single message over
  // 64,000 bytes cannot play, and a DISCONNECT only closes the demo.
  struct Span {
    uint32_t begin, end;
    bool afterDropped;                            // a piece ends where a message was dropped
    const std::vector<uint8_t>* bytes = nullptr;  // what takes its place, if anything
  };
  std::vector<Span> kept;
  uint32_t begin = 0;
  bool dropped = false;
  size_t refused = 0;  // the next of facts.refused
  // ends_ holds each message's end within the block, in order; ends past keep belong to the
  // undecoded tail and are skipped.
  for (size_t k = 0; k < ends_.size() && ends_[k] <= keep; ++k) {
    const uint32_t end = ends_[k];
    while (refused < facts.refused.size() && facts.refused[refused].begin < begin) ++refused;
    const RefusedMessage* refusal =
        refused < facts.refused.size() && facts.refused[refused].begin == begin ? &facts.refused[refused] : nullptr;
    const int64_t at = block.MessagesAt() + begin;
    if (refusal != nullptr && !refusal->refusal.replacement.empty()) {
      Change(where + refusal->refusal.What(at) + "; its lists cut to the limits");
      // The cut SERVERINFO's bytes take the place of the original; it counts as kept, so dropped
      // is cleared.
      kept.push_back({begin, end, dropped, &refusal->refusal.replacement});
      dropped = false;
    } else if (refusal != nullptr) {
      // Each can go alone: what it names is refused, and nothing else waits on it.
      Change(where + refusal->refusal.What(at) + "; dropped");
      dropped = true;
    } else if (end - begin > static_cast<uint32_t>(demo::kMaxPlayableBlock)) {
      Change(where + "a message of " + std::to_string(end - begin) + " bytes at offset " +
             std::to_string(block.MessagesAt() + begin) + " is over 64,000 bytes; dropped");
      dropped = true;
    } else {
      kept.push_back({begin, end, dropped});
      dropped = false;
    }
    begin = end;
  }
  const auto isDisconnect = [&](const Span& m) {
    return m.end - m.begin == 1 && block.messages[m.begin] == msg::DISCONNECT;
  };
  for (size_t k = 0; k < kept.size(); ++k) {
    // Only the last kept message may stay a DISCONNECT, and only when closing. After an erase the
    // index steps back; at 0 the unsigned decrement wraps and the loop's increment brings it back
    // to 0.
    if (!isDisconnect(kept[k]) || (closing && k + 1 == kept.size())) continue;
    Change(where + "a DISCONNECT at offset " + std::to_string(block.MessagesAt() + kept[k].begin) +
           " with more of the demo after it; removed");
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(k));
    --k;
  }

  // Whole messages packed into blocks of at most 64,000 bytes.
  std::vector<uint8_t> piece;
  for (const Span& m : kept) {
    // A new piece starts after a dropped message or when this message would take it past 64,000
    // bytes. Example: kept messages of 40,000 and 30,000 bytes give two pieces.
    if ((m.afterDropped && !piece.empty()) ||
        piece.size() + (m.end - m.begin) > static_cast<size_t>(demo::kMaxPlayableBlock)) {
      r.pieces.push_back(std::move(piece));
      piece.clear();
    }
    if (m.bytes != nullptr)
      piece.insert(piece.end(), m.bytes->begin(), m.bytes->end());
    else
      piece.insert(piece.end(), block.messages.begin() + m.begin, block.messages.begin() + m.end);
  }
  if (!piece.empty()) r.pieces.push_back(std::move(piece));
  // The split is reported only when the decoded part alone was too long; other losses were
  // reported as they were made.
  if (keep > demo::kMaxPlayableBlock) {
    const std::string size = where + std::to_string(block.length) + " bytes, over 64,000; ";
    const size_t n = r.pieces.size();
    Change(size +
           (n == 0 ? std::string("dropped") : "split into " + std::to_string(n) + (n == 1 ? " block" : " blocks")));
  } else if (r.pieces.empty()) {
    Change(where + "nothing else in it; dropped");
  }
  r.endsWithDisconnect = !kept.empty() && isDisconnect(kept.back());
  // The offset of the DISCONNECT's single byte in the file, which Reopen reports if more of the
  // demo follows.
  if (r.endsWithDisconnect) r.disconnectAt = block.MessagesAt() + kept.back().begin;
  return r;
}

void BlockMender::Own(MendedBlock& mended, const demo::BlockRecord& block) {
  // Only a block still marked unchanged is copied; a rebuilt block already owns its pieces.
  if (!mended.unchanged) return;
  mended.unchanged = false;
  mended.pieces.assign(1, std::vector<uint8_t>(block.messages.begin(), block.messages.end()));
}

void BlockMender::Reopen(MendedBlock& mended) {
  // An unchanged block has no pieces until Own gives it its bytes, so without that nothing is
  // taken out.
  if (!mended.endsWithDisconnect || mended.pieces.empty()) return;
  const std::string where = BlockPlace(mended.index, mended.offset);
  Change(where + "a DISCONNECT at offset " + std::to_string(mended.disconnectAt) +
         " with more of the demo after it; removed");
  std::vector<uint8_t>& last = mended.pieces.back();
  // The DISCONNECT is the last byte of the last piece, so dropping one byte removes it; a piece
  // left empty is removed too.
  last.pop_back();
  if (last.empty()) mended.pieces.pop_back();
  if (mended.pieces.empty()) Change(where + "nothing else in it; dropped");
  mended.endsWithDisconnect = false;
}

}  // namespace kel::verdict
