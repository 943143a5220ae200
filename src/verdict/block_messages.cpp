#include "verdict/block_messages.h"

#include <array>
#include <cstdio>
#include <variant>

#include "codec/field_codec.h"
#include "message/message.h"
#include "message/message_codes.h"
#include "message/stepper.h"

namespace kel::verdict {

namespace {

constexpr int kSignonDone = 3;     // the sign-on stage after which a client plays
constexpr size_t kTimeLength = 5;  // type byte and a float, in every protocol

// One handler per message that tells about the level; the rest pass by.
struct Feeder {
  LevelTracker& t;
  int32_t block;
  void operator()(const msg::ServerInfo& m) const {
    t.OnServerInfo(block, msg::Protocol{m.version, m.flags}, m.maxclients, m.multiplay, std::string(m.level),
                   std::string(msg::FirstModel(m)));
  }
  void operator()(const msg::Time& m) const { t.OnTime(msg::FloatValue(m.bits)); }
  void operator()(const msg::SignonNum& m) const {
    if (m.stage == kSignonDone) t.OnSignonDone();
  }
  void operator()(const msg::UpdateStat& m) const {
    if (msg::StatHasValue(m.index)) t.OnUpdateStat(m.index, m.value);
  }
  void operator()(const msg::KilledMonster&) const { t.OnKilledMonster(); }
  void operator()(const msg::FoundSecret&) const { t.OnFoundSecret(); }
  void operator()(const msg::Intermission&) const { t.OnFinish("intermission"); }
  void operator()(const msg::Finale&) const { t.OnFinish("finale"); }
  void operator()(const msg::UpdateName& m) const { t.OnUpdateName(m.client, std::string(m.name)); }
  void operator()(const msg::UpdateColors& m) const { t.OnUpdateColors(m.player, m.colors); }
  void operator()(const msg::UpdateFrags& m) const { t.OnUpdateFrags(m.client, m.frags); }
  template <class Other>
  void operator()(const Other&) const {}
};

// The message types the walk builds: those the tracker reads, and DISCONNECT.
constexpr msg::KindFilter kTelling({msg::DISCONNECT, msg::UPDATESTAT, msg::VERSION, msg::TIME, msg::SERVERINFO,
                                    msg::UPDATENAME, msg::UPDATEFRAGS, msg::UPDATECOLORS, msg::KILLEDMONSTER,
                                    msg::FOUNDSECRET, msg::INTERMISSION, msg::FINALE, msg::SIGNONNUM},
                                   false);

std::string Undecodable(const msg::Decoded& d, uint8_t type, int64_t at) {
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", type);
  if (d.status == msg::DecodeStatus::kUnknown)
    return std::string("unknown message type ") + code + " at offset " + std::to_string(at);
  return std::string(msg::MessageName(d.message)) + " message (" + code + ") at offset " + std::to_string(at) +
         " cut by the block's end";
}

// What --info's walk does with each message: those that tell nothing are
// only checked as a client would; the others are built and fed to the
// tracker. With kEnds every message's end is noted in `ends`.
template <bool kEnds>
struct Walker {
  const demo::BlockRecord& block;
  const msg::ByteSpan span;
  LevelTracker* tracker;
  const msg::Protocol& protocol;
  LevelState& level;
  std::optional<int32_t>* otherProtocol;
  std::vector<uint32_t>* ends;
  BlockMessages& facts;
  size_t disconnectEnd = 0;  // where the last DISCONNECT ends, if any

  void Check(size_t begin, size_t end) {
    if (!QuicklyTaken(span.data + begin, end - begin, protocol, level)) CheckFully(begin, end);
  }
  [[gnu::noinline]] void CheckFully(size_t begin, size_t end) {
    if (std::optional<Refusal> r = CheckMessage(span.data + begin, end - begin, protocol, level))
      facts.refused.push_back({static_cast<uint32_t>(begin), static_cast<uint32_t>(end), std::move(*r)});
  }
  void Ended(size_t end) {
    if constexpr (kEnds) ends->push_back(static_cast<uint32_t>(end));
  }
  // Most messages: taken by the quick tests.
  bool Quiet(const uint8_t* p, size_t) requires(!kEnds) { return QuicklyTaken15(p, level); }
  void Step(size_t begin, size_t end) {
    Check(begin, end);
    Ended(end);
  }
  void Time(size_t at, uint32_t bits) {
    if (tracker != nullptr) tracker->OnTime(msg::FloatValue(bits));
    Ended(at + kTimeLength);
  }
  bool Take(size_t at, const msg::Decoded& d) {
    const bool disconnect = std::holds_alternative<msg::Disconnect>(d.message);
    if (disconnect && !facts.disconnectAt) facts.disconnectAt = static_cast<uint32_t>(at);
    facts.disconnect = facts.disconnect || disconnect;
    facts.disconnects += disconnect ? 1 : 0;
    if (disconnect) disconnectEnd = d.end;
    if (tracker != nullptr) std::visit(Feeder{*tracker, block.index}, d.message);
    Check(at, d.end);
    Ended(d.end);
    // Under another protocol the rest of the block is not read.
    const uint8_t type = span.data[at];
    if (type != msg::SERVERINFO && type != msg::VERSION) return true;
    const msg::Protocol next = msg::ProtocolOf(protocol, d.message);
    if (msg::IsDecodable(next)) return true;
    *otherProtocol = next.version;
    return false;
  }
};

// Walks the block's messages from the start; where the walk stopped, and
// whether the last whole message before it is a DISCONNECT.
template <bool kEnds>
msg::MessageWalk Walk(const demo::BlockRecord& block, LevelTracker* tracker, msg::Protocol& protocol, LevelState& level,
                      std::optional<int32_t>* otherProtocol, std::vector<uint32_t>* ends, BlockMessages& facts) {
  const msg::ByteSpan span{block.messages.data(), block.messages.size()};
  Walker<kEnds> walker{block, span, tracker, protocol, level, otherProtocol, ends, facts};
  const msg::MessageWalk walk = msg::StepMessages(span, 0, protocol, kTelling, walker);
  facts.endsWithDisconnect = walker.disconnectEnd != 0 && walker.disconnectEnd == walk.offset;
  return walk;
}

}  // namespace

BlockMessages WalkBlock(const demo::BlockRecord& block, LevelTracker* tracker, msg::Protocol& protocol,
                        LevelState& level, std::optional<int32_t>* otherProtocol, std::vector<uint32_t>* ends) {
  BlockMessages facts;
  if (ends != nullptr) ends->clear();
  const msg::ByteSpan span{block.messages.data(), block.messages.size()};
  size_t offset = 0;
  if (!otherProtocol->has_value()) {
    const msg::MessageWalk walk = ends != nullptr
                                      ? Walk<true>(block, tracker, protocol, level, otherProtocol, ends, facts)
                                      : Walk<false>(block, tracker, protocol, level, otherProtocol, ends, facts);
    if (walk.status != msg::DecodeStatus::kOk) {
      const msg::Decoded d = msg::DecodeMessage(span, walk.offset, protocol);
      const int64_t at = block.MessagesAt() + static_cast<int64_t>(walk.offset);
      facts.undecodable =
          Problem{ProblemKind::kUndecodable, block.index, block.offset, Undecodable(d, span.data[walk.offset], at)};
      facts.decodedEnd = static_cast<int64_t>(walk.offset);
      return facts;
    }
    offset = walk.offset;
  }
  if (offset < span.size) {
    // Under another protocol the rest is kept whole, unread; only a rest of
    // one DISCONNECT byte (the block this program appends) is known.
    facts.endsWithDisconnect = span.size - offset == 1 && span.data[offset] == msg::DISCONNECT;
    if (facts.endsWithDisconnect && !facts.disconnectAt) facts.disconnectAt = static_cast<uint32_t>(offset);
    facts.disconnect = facts.disconnect || facts.endsWithDisconnect;
    if (ends != nullptr) ends->push_back(static_cast<uint32_t>(span.size));
  }
  facts.decodedEnd = static_cast<int64_t>(span.size);
  return facts;
}

}  // namespace kel::verdict
