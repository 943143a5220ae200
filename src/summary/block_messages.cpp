#include "summary/block_messages.h"

#include <array>
#include <cstdio>
#include <variant>

#include "codec/field_codec.h"
#include "message/message.h"
#include "message/message_codes.h"

namespace kel::summary {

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
constexpr std::array<bool, 256> kTelling = [] {
  std::array<bool, 256> t{};
  for (const int type : {DISCONNECT, UPDATESTAT, VERSION, TIME, SERVERINFO, UPDATENAME, UPDATEFRAGS, UPDATECOLORS,
                         KILLEDMONSTER, FOUNDSECRET, INTERMISSION, FINALE, SIGNONNUM})
    t[static_cast<size_t>(type)] = true;
  return t;
}();

std::string Undecodable(const msg::Decoded& d, uint8_t type, int64_t at) {
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", type);
  if (d.status == msg::DecodeStatus::kUnknown)
    return std::string("unknown message type ") + code + " at offset " + std::to_string(at);
  return std::string(msg::MessageName(d.message)) + " message (" + code + ") at offset " + std::to_string(at) +
         " cut by the block's end";
}

// An entity update's length from its type byte alone, indexed by the whole
// byte (the second mask byte, when announced, adds to it).
constexpr std::array<uint8_t, 256> kUpdateLengthByType = [] {
  std::array<uint8_t, 256> t{};
  for (size_t type = UPDATEENTITY; type < t.size(); ++type) t[type] = msg::detail::kUpdateLengthOfType[type & 0x7Fu];
  return t;
}();

// Steps from `offset` over the run of messages that tell nothing and whose
// type byte and mask give their length, as far as they lie whole in the
// block; returns where the run stops.
// A client's checks stop it at the messages they look at, but for the
// protocol-15 updates it takes (UpdateTaken).
size_t QuietRun(const uint8_t* data, size_t size, size_t offset, const msg::Protocol& protocol, LevelState& level) {
  if (protocol.Extended()) {
    while (offset < size && !kTelling[data[offset]]) {
      const uint8_t* p = data + offset;
      const size_t known = msg::KnownLength(p, size - offset, protocol);
      if (known == 0 || known > size - offset) break;
      if ((*p & UPDATEENTITY) ? !WideUpdateTaken(p, known, protocol, level) : IsChecked(*p)) break;
      offset += known;
    }
    return offset;
  }
  // On a pointer, with the update's length looked up by its whole type
  // byte: the next message's start waits on this one's length alone.
  const uint8_t* p = data + offset;
  const uint8_t* const end = data + size;
  while (p < end) {
    const uint8_t type = *p;
    const size_t left = static_cast<size_t>(end - p);
    size_t known = 0;
    if (type & UPDATEENTITY) {
      // The most frequent by far: none tells anything here.
      known = kUpdateLengthByType[type];
      if (type & msg::kUpdateMoreBits) {
        if (left < 2) break;
        known += msg::detail::kUpdateLengthOfMoreBits[p[1]];
        // The transparency kind may add a float.
        if (msg::HasTransparency(type, p[1])) known = msg::UpdateLength(p, left);
        if (known == 0) break;
      }
      if (known > left || !UpdateTaken(p, level)) break;
    } else {
      if (kTelling[type]) break;
      known = msg::KnownLength(p, left);
      if (known == 0 || known > left || (IsChecked(type) && !SoundOrTempEntityTaken(p, level))) break;
    }
    p += known;
  }
  return static_cast<size_t>(p - data);
}

}  // namespace

BlockMessages WalkBlock(const BlockRecord& block, LevelTracker* tracker, msg::Protocol& protocol, LevelState& level,
                        std::optional<int32_t>* otherProtocol, std::vector<uint32_t>* ends) {
  BlockMessages facts;
  if (ends != nullptr) ends->clear();
  const msg::ByteSpan span{block.messages.data(), block.messages.size()};
  const auto check = [&](size_t begin, size_t end) {
    if (std::optional<Refusal> r = Refused(span.data + begin, end - begin, protocol, level))
      facts.refused.push_back({static_cast<uint32_t>(begin), static_cast<uint32_t>(end), std::move(*r)});
  };
  size_t offset = 0;
  while (offset < span.size && !otherProtocol->has_value()) {
    if (ends == nullptr) {
      const size_t stop = QuietRun(span.data, span.size, offset, protocol, level);
      if (stop != offset) {
        facts.endsWithDisconnect = false;
        offset = stop;
        if (offset == span.size) break;
      }
    }
    const uint8_t* p = span.data + offset;
    const size_t left = span.size - offset;
    const uint8_t type = *p;
    // Most messages only need their end, which their type byte and mask give
    // (or their fields, measured); the few that tell something are built.
    if (!kTelling[type]) {
      msg::DecodeStatus status = msg::DecodeStatus::kOk;
      const size_t end = msg::StepMessage(span, offset, protocol, &status);
      if (status == msg::DecodeStatus::kOk) {
        facts.endsWithDisconnect = false;
        check(offset, end);
        offset = end;
        if (ends != nullptr) ends->push_back(static_cast<uint32_t>(offset));
        continue;
      }
    }
    if (type == TIME && left >= kTimeLength) {
      // Nearly every block holds one: read in place rather than built.
      facts.endsWithDisconnect = false;
      if (tracker != nullptr) tracker->OnTime(msg::FloatValue(LoadLong(p + 1)));
      offset += kTimeLength;
      if (ends != nullptr) ends->push_back(static_cast<uint32_t>(offset));
      continue;
    }
    const msg::Decoded d = msg::DecodeMessage(span, offset, protocol);
    if (d.status != msg::DecodeStatus::kOk) {
      const int64_t at = block.MessagesAt() + static_cast<int64_t>(offset);
      facts.undecodable = Problem{ProblemKind::kUndecodable, block.index, block.offset, Undecodable(d, type, at)};
      facts.decodedEnd = static_cast<int64_t>(offset);
      return facts;
    }
    const bool disconnect = std::holds_alternative<msg::Disconnect>(d.message);
    if (disconnect && !facts.disconnectAt) facts.disconnectAt = static_cast<uint32_t>(offset);
    facts.disconnect = facts.disconnect || disconnect;
    facts.disconnects += disconnect ? 1 : 0;
    facts.endsWithDisconnect = disconnect;
    if (tracker != nullptr) std::visit(Feeder{*tracker, block.index}, d.message);
    check(offset, d.end);
    if (type == SERVERINFO || type == VERSION) {
      protocol = msg::ProtocolOf(protocol, d.message);
      if (!msg::IsDecodable(protocol)) *otherProtocol = protocol.version;
    }
    offset = d.end;
    if (ends != nullptr) ends->push_back(static_cast<uint32_t>(offset));
  }
  if (offset < span.size) {
    // Under another protocol the rest is kept whole, unread; only a rest of
    // one DISCONNECT byte (the block this program appends) is known.
    facts.endsWithDisconnect = span.size - offset == 1 && span.data[offset] == DISCONNECT;
    if (facts.endsWithDisconnect && !facts.disconnectAt) facts.disconnectAt = static_cast<uint32_t>(offset);
    facts.disconnect = facts.disconnect || facts.endsWithDisconnect;
    if (ends != nullptr) ends->push_back(static_cast<uint32_t>(span.size));
  }
  facts.decodedEnd = static_cast<int64_t>(span.size);
  return facts;
}

}  // namespace kel::summary
