// The seam between the parser and the operations: the parser reads each
// message and keeps the demo state; an operation's edits (src/switches/) decide
// what to change in the message and write it in place.
#pragma once

#include <cstdint>
#include <ostream>

#include "codec/demo_stream.h"
#include "demo/demo_file.h"
#include "parser/parser.h"
#include "parser/run_state.h"

namespace kel::parser {

inline constexpr int kViewHeight = 22;

// The message being read: the stream (just after what the parser has read of
// it), the state, the block that bounds every edit, and the call's mode.
struct MessageSite {
  codec::DemoStream& stream;
  RunState& run;
  const demo::BlockSpan& block;
  std::ostream& out;
  const ParserMode& mode;
  int64_t start = 0;  // the message's type byte
};

// What a client data message carries besides the statistics kept in RunState.
struct ClientFrame {
  int mask = 0;       // signed 16-bit, as read
  int punchByte = 0;  // written back unchanged by the cleaning rewrites
  float viewHeight = static_cast<float>(kViewHeight);
  float punchAngle = 0.0f;
  float angles[3] = {};
  float velocity[3] = {};
  int bit11 = 0, bit12 = 0;
  int weaponAlpha = -1;   // 666 and 999, when the mask brings it
  uint32_t wideMask = 0;  // the whole mask with the extension bytes, under 666 and 999
  int64_t afterMask = 0;  // offset of the first byte after the mask
};

// True when `length` bytes from `start` lie inside the block, so that an
// in-place edit of them cannot touch the next block.
inline bool FitsInBlock(const demo::BlockSpan& block, int64_t start, int64_t length) {
  return start >= block.begin && length <= block.end - start;
}

// What an entity update hook did with the update.
enum class Taken {
  kNo,      // the parser goes on with the update
  kAnswer,  // taken: the parser answers true
};

// One operation's edits. Each hook sees one kind of message; the defaults
// change nothing. A hook that returns true has taken the message: the
// parser answers true for it and reads no more of it.
class MessageEdits {
 public:
  virtual ~MessageEdits() = default;
  // What the operation does with entity updates, the walks' hottest path,
  // so that the parser asks the EntityUpdate hook only when it needs to.
  enum class Updates {
    kIgnored,        // nothing: the hook is never asked
    kOnlyItsEntity,  // answers the mode's entity's updates (true), passes over the others (false, not shown)
    kHooked,         // the hook is asked about every update
  };
  Updates updates = Updates::kIgnored;
  // With kHooked: the one entity whose updates the hook is asked about, or
  // -1 for every entity.
  int hookEntity = -1;
  // True when a hook below may act on a message of this type (0x00 to 0x21)
  // that the parser reads silently: the walk steps over the others without
  // reading them.
  virtual bool Hooks(int /*type*/) const { return false; }
  // True when SearchedType below acts: the walk then reads every message of
  // the search type through the parser.
  virtual bool HooksSearchedType() const { return false; }
  // At a message of the mode's search type, just after its type byte.
  virtual void SearchedType(MessageSite&) const {}
  // At a damage message, just after its type byte; taking it means leaving
  // the stream after the message.
  virtual bool Damage(MessageSite&) const { return false; }
  // After a client data message has been read whole.
  virtual bool ClientData(MessageSite&, const ClientFrame&) const { return false; }
  // After a set-view message's entity short.
  virtual bool SetView(MessageSite&) const { return false; }
  // After the first model name of a server info, once run.mapName holds the map.
  virtual void MapNamed(MessageSite&) const {}
  // After a name, frags or colours update has been read.
  virtual bool PlayerChange(MessageSite&) const { return false; }
  // After an entity update of an entity in the table has been read whole
  // (and shown in show mode).
  virtual Taken EntityUpdate(MessageSite&, int /*entity*/, uint32_t /*mask*/) const { return Taken::kNo; }
  // After an update of the mode's entity, unless EntityUpdate took it; the
  // parser then answers true.
  virtual void SearchedEntity(MessageSite&, int /*entity*/, uint32_t /*mask*/) const {}
};

}  // namespace kel::parser
