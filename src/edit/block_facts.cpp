/*
 * Reads one block's messages in order and notes what the editing commands need: where a level
 * starts, where sign-on finishes, the playing time, DISCONNECTs, refusals, damage and where
 * lasting messages lie. ReadBlock runs one shared Survey walk over either a real PlayClock or a
 * ClockLog. A ClockLog only records the clock's steps, and Replay later applies them to a real
 * clock. The protocol and level state passed in are advanced in place, so blocks must be read in
 * file order.
 */
#include "edit/block_facts.h"

#include <type_traits>

#include "codec/field_codec.h"
#include "demo/block_reader.h"
#include "message/stepper.h"
#include "verdict/mend.h"

namespace kel::edit {

namespace {

constexpr uint8_t kSignonDone = 3;  // the stage after which a client plays

// A TIME moves the clock on; a SERVERINFO starts a level; SIGNONNUM 3 ends its sign-on.
template <typename Clock>
void NoteLevelAndClock(const msg::Message& message, Clock& clock, BlockFacts& facts) {
  if (const auto* time = std::get_if<msg::Time>(&message)) {
    const double now = clock.OnTime(msg::FloatValue(time->bits));
    // Only the first TIME sets facts.time, though later ones still move the clock. With no TIME,
    // facts.time keeps the clock's Now from ReadWith.
    if (!facts.timed) facts.time = now;
    facts.timed = true;
  } else if (const auto* info = std::get_if<msg::ServerInfo>(&message)) {
    clock.StartLevel();
    // Protocol and map come from the block's first SERVERINFO only, but a later one still restarts
    // the clock's level.
    if (!facts.serverInfo) {
      facts.protocol = info->version;
      facts.map = msg::MapName(*info);
    }
    facts.serverInfo = true;
    if (!facts.otherProtocol && !msg::IsDecodable({info->version, info->flags})) facts.otherProtocol = info->version;
  } else if (const auto* signon = std::get_if<msg::SignonNum>(&message)) {
    if (signon->stage == kSignonDone) {
      facts.signonDone = true;
      clock.SignonDone();
    }
  }
}

}  // namespace

void Extend(BlockRun& run, const msg::Block& block, const BlockFacts* facts) {
  // An empty run (last < first) takes this block as its first and drops suspects left from an
  // earlier run.
  if (run.Empty()) {
    run.first = block.index;
    run.begin = block.offset;
    run.suspects.clear();
  }
  run.last = block.index;
  run.lastOffset = block.offset;
  run.end = BlockEnd(block);
  // A block never read (null facts) is always a suspect, recorded with no closing DISCONNECT and a
  // default protocol and level.
  if (facts == nullptr || IsSuspect(block, *facts))
    run.suspects.push_back({block.index, block.offset, block.length, facts != nullptr && facts->closingDisconnect,
                            facts != nullptr ? facts->before : msg::Protocol{},
                            facts != nullptr ? facts->levelBefore : verdict::LevelState{}});
}

void OtherProtocol::Note(const msg::Block& b, const BlockFacts& facts) {
  // Only the first undecodable protocol is kept, so later blocks never overwrite its block index.
  if (protocol || !facts.otherProtocol) return;
  protocol = facts.otherProtocol;
  block = b.index;
}

std::string OtherProtocol::Refusal() const {
  return "protocol " + std::to_string(protocol.value_or(0)) + " (block " + std::to_string(block) +
         "): its messages are not decoded, so what is written could not be mended (--keep-damage copies the blocks "
         "as they are)";
}

bool IsSuspect(const msg::Block& block, const BlockFacts& facts) {
  // Any one of these is enough, and a DISCONNECT counts wherever it lies in the block.
  return block.length == 0 || block.length > demo::kMaxPlayableBlock || facts.damaged || facts.refused ||
         facts.disconnects > 0;
}

namespace {

// The survey's walk of a block: every message checked as a client would;
// TIME moves the clock, the sign-on and level messages are decoded, and the
// lasting ones are noted by their place.
constexpr msg::KindFilter kSurveyed({msg::TIME, msg::SERVERINFO, msg::SIGNONNUM, msg::VERSION}, false);

template <typename Clock>
struct Survey {
  const msg::ByteSpan messages;
  Clock& clock;
  const msg::Protocol& protocol;
  verdict::LevelState& level;
  BlockFacts& facts;

  // What a client refuses is mended away, and never replayed.
  bool Refused(size_t at, size_t end) {
    // The quick check comes first. Only when it does not take the message does the full
    // CheckMessage run, and only that path can set facts.refused.
    if (verdict::QuicklyTaken(messages.data + at, end - at, protocol, level)) return false;
    return RefusedFully(at, end);
  }
  [[gnu::noinline]] bool RefusedFully(size_t at, size_t end) {
    const bool refused = verdict::CheckMessage(messages.data + at, end - at, protocol, level).has_value();
    facts.refused = facts.refused || refused;
    return refused;
  }
  // Most messages: taken, and neither a DISCONNECT nor lasting.
  bool Quiet(const uint8_t* p, size_t) {
    // DISCONNECTs, lasting kinds and messages the quick check does not take return false. A quiet
    // message ends any all-DISCONNECT block, so both DISCONNECT flags fall.
    if (p[0] == msg::DISCONNECT || LastingState::Lasts(p[0]) || !verdict::QuicklyTaken15(p, level)) return false;
    facts.closingDisconnect = false;
    facts.onlyDisconnect = false;
    return true;
  }
  void Step(size_t at, size_t end) {
    const uint8_t type = messages.data[at];
    const bool refused = Refused(at, end);
    // This is set on every stepped message, so it holds only if the last one is a DISCONNECT.
    facts.closingDisconnect = type == msg::DISCONNECT;
    facts.disconnects += type == msg::DISCONNECT ? 1 : 0;
    // This starts true for a nonempty block and stays true only while every message is a
    // DISCONNECT.
    facts.onlyDisconnect = facts.onlyDisconnect && type == msg::DISCONNECT;
    // A refused lasting message is not noted, so NoteLasting never hands it on.
    if (LastingState::Lasts(type) && !refused) facts.lastingAt.push_back(at);
  }
  void Time(size_t, uint32_t bits) {
    facts.closingDisconnect = false;
    facts.onlyDisconnect = false;
    const double now = clock.OnTime(msg::FloatValue(bits));
    if (!facts.timed) facts.time = now;
    facts.timed = true;
    // A block of a level whose protocol is not decoded says so at its TIME too.
    if (!facts.otherProtocol && !msg::IsDecodable(protocol)) facts.otherProtocol = protocol.version;
  }
  void Take(size_t at, const msg::Decoded& d) {
    Refused(at, d.end);
    facts.closingDisconnect = false;
    facts.onlyDisconnect = false;
    NoteLevelAndClock(d.message, clock, facts);
    // A version message may name one too.
    const msg::Protocol after = msg::ProtocolAfter(protocol, d.message);
    if (!facts.otherProtocol && !msg::IsDecodable(after)) facts.otherProtocol = after.version;
  }
};

template <typename Clock>
BlockFacts ReadWith(const msg::Block& block, Clock& clock, msg::Protocol& protocol, verdict::LevelState& level) {
  BlockFacts facts;
  facts.before = protocol;
  facts.levelBefore = level;
  facts.time = clock.Now();
  // An empty block is never onlyDisconnect.
  facts.onlyDisconnect = block.messages.size > 0;
  Survey<Clock> survey{block.messages, clock, protocol, level, facts};
  // Anything but kOk means a message ran past the block or was unknown. The rest is not
  // understood, so neither DISCONNECT flag can hold.
  if (msg::StepMessages(block.messages, 0, protocol, kSurveyed, survey).status != msg::DecodeStatus::kOk) {
    facts.damaged = true;
    facts.onlyDisconnect = false;
    facts.closingDisconnect = false;
  }
  // The walk advanced protocol in place, so this is the state after the block.
  facts.after = protocol;
  return facts;
}

}  // namespace

BlockFacts ReadBlock(const msg::Block& block, demo::PlayClock& clock, msg::Protocol& protocol,
                     verdict::LevelState& level) {
  return ReadWith(block, clock, protocol, level);
}

BlockFacts ReadBlock(const msg::Block& block, ClockLog& clock, msg::Protocol& protocol, verdict::LevelState& level) {
  clock.steps.clear();
  return ReadWith(block, clock, protocol, level);
}

void ClockLog::Replay(demo::PlayClock& clock, BlockFacts& facts) const {
  // This follows ReadWith's rule: Now before any step, then the first TIME's playing time.
  facts.time = clock.Now();
  facts.timed = false;
  for (const ClockStep& step : steps) {
    switch (step.kind) {
      case ClockStep::kStartLevel:
        clock.StartLevel();
        break;
      case ClockStep::kSignonDone:
        clock.SignonDone();
        break;
      case ClockStep::kTime: {
        const double now = clock.OnTime(step.serverTime);
        if (!facts.timed) facts.time = now;
        facts.timed = true;
        break;
      }
    }
  }
}

void NoteLasting(const msg::Block& block, const BlockFacts& facts, LastingState& lasting) {
  for (const size_t at : facts.lastingAt) {
    const msg::Decoded d = msg::DecodeMessage(block.messages, at, facts.after);
    lasting.Note(d.message, {block.messages.data + at, d.end - at});
  }
}

std::vector<uint8_t> WithoutDisconnect(msg::ByteSpan messages, msg::Protocol protocol) {
  std::vector<uint8_t> kept;
  // The walk stops at the first message it cannot decode, at walk.offset. The bytes from there on
  // are appended unchanged.
  const msg::MessageWalk walk = msg::ForEachMessage(messages, protocol, [&](size_t at, const msg::Decoded& d) {
    if (!std::holds_alternative<msg::Disconnect>(d.message))
      kept.insert(kept.end(), messages.data + at, messages.data + d.end);
  });
  // What was not understood is kept as it is.
  kept.insert(kept.end(), messages.data + walk.offset, messages.data + messages.size);
  return kept;
}

}  // namespace kel::edit
