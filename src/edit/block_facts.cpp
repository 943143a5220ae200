#include "edit/block_facts.h"

#include <type_traits>

#include "command/map_name.h"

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
      facts.map = MapName(*info);
    }
    facts.serverInfo = true;
  } else if (const auto* signon = std::get_if<msg::SignonNum>(&message)) {
    if (signon->stage == kSignonDone) facts.signonDone = true;
  }
}

}  // namespace

void Extend(BlockRun& run, const msg::Block& block) {
  if (run.Empty()) {
    run.first = block.index;
    run.begin = block.offset;
  }
  run.last = block.index;
  run.end = BlockEnd(block);
}

std::string MapName(const msg::ServerInfo& info) {
  size_t pos = 0;
  std::string_view first;
  if (!msg::NextName(info.models, &pos, &first)) return {};
  return command::MapName(first);
}

BlockFacts ReadBlock(const msg::Block& block, PlayClock& clock) {
  BlockFacts facts;
  facts.time = clock.Now();
  facts.onlyDisconnect = block.messages.size > 0;
  size_t at = 0;
  while (at < block.messages.size) {
    // Most bytes are entity updates and client data: only their ends are needed.
    const uint8_t type = block.messages.data[at];
    msg::DecodeStatus status = msg::DecodeStatus::kOk;
    const size_t end = msg::MessageEnd(block.messages, at, &status);
    if (status != msg::DecodeStatus::kOk) {
      facts.damaged = true;
      facts.onlyDisconnect = false;
      facts.closingDisconnect = false;
      break;
    }
    facts.closingDisconnect = type == DISCONNECT;
    facts.onlyDisconnect = facts.onlyDisconnect && type == DISCONNECT;
    if (type == TIME || type == SERVERINFO || type == SIGNONNUM) {
      NoteLevelAndClock(msg::DecodeMessage(block.messages, at).message, clock, facts);
    } else if (LastingState::Lasts(type)) {
      facts.lastingAt.push_back(at);
    }
    at = end;
  }
  return facts;
}

void NoteLasting(const msg::Block& block, const BlockFacts& facts, LastingState& lasting) {
  for (const size_t at : facts.lastingAt) {
    const msg::Decoded d = msg::DecodeMessage(block.messages, at);
    lasting.Note(d.message, {block.messages.data + at, d.end - at});
  }
}

std::vector<uint8_t> WithoutDisconnect(msg::ByteSpan messages) {
  std::vector<uint8_t> kept;
  const msg::MessageWalk walk = msg::ForEachMessage(messages, [&](size_t at, const msg::Decoded& d) {
    if (!std::holds_alternative<msg::Disconnect>(d.message))
      kept.insert(kept.end(), messages.data + at, messages.data + d.end);
  });
  // What was not understood is kept as it is.
  kept.insert(kept.end(), messages.data + walk.offset, messages.data + messages.size);
  return kept;
}

}  // namespace kel::edit
