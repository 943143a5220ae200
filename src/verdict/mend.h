// Mends one block at a time into blocks a player plays: the one mending that
// --repair and the editing commands (--cut, --split, --join) share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "demo/block_reader.h"
#include "message/message.h"
#include "message/message_codes.h"
#include "message/protocol.h"
#include "verdict/client_check.h"

namespace kel::verdict {

// Called with each change as it is made ("block 4 at offset 120: length 0; dropped").
using ChangeSink = std::function<void(const std::string&)>;

// What one block becomes.
struct MendedBlock {
  int32_t index = 0;
  int64_t offset = 0;
  uint32_t angleBits[3] = {};
  // The block plays as it is: write (or copy) it whole.
  bool unchanged = false;
  // Otherwise the message bytes of the blocks written in its place, each
  // between 1 and 64,000 bytes, with the block's view angles; none when the
  // block is dropped.
  std::vector<std::vector<uint8_t>> pieces;
  bool endsWithDisconnect = false;  // what is written closes with a DISCONNECT
  int64_t disconnectAt = 0;         // that DISCONNECT's offset in the file
  bool Dropped() const { return !unchanged && pieces.empty(); }
};

class BlockMender {
 public:
  explicit BlockMender(ChangeSink changed) : changed_(std::move(changed)) {}

  // Mends `block`: a block of length 0 or too long to hold is dropped, the
  // undecodable rest of a block is dropped, a message a client refuses
  // (CheckMessage) is dropped, but for a SERVERINFO whose lists are too
  // long, which is kept with its lists cut to the protocol's limits, a DISCONNECT is taken out unless
  // it is the block's last message and `closing` says nothing of the demo
  // follows, and what is left over 64,000 bytes is split at message ends (a
  // single message over 64,000 bytes is dropped). Once a SERVERINFO names a
  // protocol whose messages are not decoded, OtherProtocol() says so and the
  // block is left unchanged: such a demo cannot be mended.
  MendedBlock Mend(const demo::BlockRecord& block, bool closing);

  // More of the demo follows `mended` after all: takes out the DISCONNECT
  // that closes it, saying so.
  void Reopen(MendedBlock& mended);

  // Makes an unchanged block's bytes its own (one piece), so that it outlives
  // the reader's buffer.
  static void Own(MendedBlock& mended, const demo::BlockRecord& block);

  // The protocol of the level the next block belongs to, for a caller that
  // mends only some of the blocks; Mend follows it from block to block.
  void SetProtocol(const msg::Protocol& level) { level_ = level; }
  // The same for what the level's messages are checked against.
  void SetLevel(const LevelState& state) { state_ = state; }
  const msg::Protocol& Protocol() const { return level_; }
  const LevelState& Level() const { return state_; }
  const std::optional<int32_t>& OtherProtocol() const { return protocol_; }
  int32_t OtherProtocolBlock() const { return protocolBlock_; }
  int64_t Changes() const { return changes_; }

 private:
  void Change(const std::string& what);
  // Whether `block` plays as it is (see Mend), stepping over its messages by
  // their lengths and decoding only those that name a protocol; moves the
  // level's protocol on when it does. False leaves the protocol as it was,
  // for the whole walk to decide.
  bool PlaysAsItIs(const demo::BlockRecord& block, bool closing, MendedBlock& r);

  ChangeSink changed_;
  msg::Protocol level_;
  LevelState state_;
  std::optional<int32_t> protocol_;  // one whose messages are not decoded, once named
  int32_t protocolBlock_ = 0;
  std::vector<uint32_t> ends_;
  int64_t changes_ = 0;
};

// "block 4 at offset 120: "
std::string BlockPlace(int32_t index, int64_t offset);

}  // namespace kel::verdict
