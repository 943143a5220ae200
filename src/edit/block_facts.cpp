#include "edit/block_facts.h"

#include <type_traits>

#include "codec/field_codec.h"
#include "demo/block_reader.h"
#include "summary/mend.h"

namespace kel::edit {

namespace {

constexpr uint8_t kSignonDone = 3;  // the stage after which a client plays

// A TIME moves the clock on; a SERVERINFO starts a level; SIGNONNUM 3 ends its sign-on.
void NoteLevelAndClock(const msg::Message& message, PlayClock& clock, BlockFacts& facts) {
  if (const auto* time = std::get_if<msg::Time>(&message)) {
    const double now = clock.OnTime(msg::FloatValue(time->bits));
    if (!facts.timed) facts.time = now;
    facts.timed = true;
  } else if (const auto* info = std::get_if<msg::ServerInfo>(&message)) {
    clock.StartLevel();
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
  if (run.Empty()) {
    run.first = block.index;
    run.begin = block.offset;
    run.suspects.clear();
  }
  run.last = block.index;
  run.end = BlockEnd(block);
  if (facts == nullptr || IsSuspect(block, *facts))
    run.suspects.push_back({block.index, block.offset, block.length, facts != nullptr && facts->closingDisconnect,
                            facts != nullptr ? facts->before : msg::Protocol{},
                            facts != nullptr ? facts->levelBefore : summary::LevelState{}});
}

void OtherProtocol::Note(const msg::Block& b, const BlockFacts& facts) {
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
  return block.length == 0 || block.length > kMaxPlayableBlock || facts.damaged || facts.refused ||
         facts.disconnects > 0;
}

BlockFacts ReadBlock(const msg::Block& block, PlayClock& clock, msg::Protocol& protocol, summary::LevelState& level) {
  BlockFacts facts;
  facts.before = protocol;
  facts.levelBefore = level;
  facts.time = clock.Now();
  facts.onlyDisconnect = block.messages.size > 0;
  size_t at = 0;
  while (at < block.messages.size) {
    // Most bytes are entity updates and client data: only their ends are needed.
    if (!protocol.Extended()) {
      const size_t after = summary::StepTakenUpdates(block.messages, at, level);
      if (after != at) {
        facts.closingDisconnect = false;
        facts.onlyDisconnect = false;
        at = after;
        if (at == block.messages.size) break;
      }
    }
    const uint8_t type = block.messages.data[at];
    msg::DecodeStatus status = msg::DecodeStatus::kOk;
    const size_t end = msg::StepMessage(block.messages, at, protocol, &status);
    if (status != msg::DecodeStatus::kOk) {
      facts.damaged = true;
      facts.onlyDisconnect = false;
      facts.closingDisconnect = false;
      break;
    }
    // What a client refuses is mended away, and never replayed.
    const bool refused = summary::Refused(block.messages.data + at, end - at, protocol, level).has_value();
    facts.refused = facts.refused || refused;
    facts.closingDisconnect = type == DISCONNECT;
    facts.disconnects += type == DISCONNECT ? 1 : 0;
    facts.onlyDisconnect = facts.onlyDisconnect && type == DISCONNECT;
    if (type == TIME) {
      // In every block: its float is read where it lies.
      const double now = clock.OnTime(msg::FloatValue(LoadLong(block.messages.data + at + 1)));
      if (!facts.timed) facts.time = now;
      facts.timed = true;
      // A block of a level whose protocol is not decoded says so at its TIME too.
      if (!facts.otherProtocol && !msg::IsDecodable(protocol)) facts.otherProtocol = protocol.version;
    } else if (type == SERVERINFO || type == SIGNONNUM || type == VERSION) {
      const msg::Message message = msg::DecodeMessage(block.messages, at, protocol).message;
      NoteLevelAndClock(message, clock, facts);
      protocol = msg::ProtocolAfter(protocol, message);
      // A version message may name one too.
      if (!facts.otherProtocol && !msg::IsDecodable(protocol)) facts.otherProtocol = protocol.version;
    } else if (LastingState::Lasts(type) && !refused) {
      facts.lastingAt.push_back(at);
    }
    at = end;
  }
  facts.after = protocol;
  return facts;
}

void NoteLasting(const msg::Block& block, const BlockFacts& facts, LastingState& lasting) {
  for (const size_t at : facts.lastingAt) {
    const msg::Decoded d = msg::DecodeMessage(block.messages, at, facts.after);
    lasting.Note(d.message, {block.messages.data + at, d.end - at});
  }
}

std::vector<uint8_t> WithoutDisconnect(msg::ByteSpan messages, msg::Protocol protocol) {
  std::vector<uint8_t> kept;
  const msg::MessageWalk walk = msg::ForEachMessage(messages, protocol, [&](size_t at, const msg::Decoded& d) {
    if (!std::holds_alternative<msg::Disconnect>(d.message))
      kept.insert(kept.end(), messages.data + at, messages.data + d.end);
  });
  // What was not understood is kept as it is.
  kept.insert(kept.end(), messages.data + walk.offset, messages.data + messages.size);
  return kept;
}

}  // namespace kel::edit
