// The message parser: reads one message per call in a named mode, keeps the
// demo state, prints in show mode and hands each message to the mode's edits.
#pragma once

#include <ostream>

#include "codec/demo_stream.h"
#include "demo/demo_file.h"
#include "message/message_codes.h"
#include "parser/run_state.h"

namespace kel {

inline constexpr int TRUE = 1;
inline constexpr int FALSE = 0;

// Search and mode values.
inline constexpr int NOSEARCH = 21;
inline constexpr int REMDAMAGE = 500;
inline constexpr int REMCLIENTDATA = 501;
inline constexpr int CAMPOSITION = 502;
inline constexpr int RCLANDAMAGE = 503;
inline constexpr int REMANGLESONLY = 504;
inline constexpr int COMPRESSION = 505;

// Search values that match no type byte and select no mode: the camera
// placement walk's (also the silent search of tests and checks), and the
// angle pass's.
inline constexpr int kNoSearch = -39;
inline constexpr int kAnglePassSearch = -49;

// Kinds of view change.
inline constexpr int QUICKCHANGE = 1;
inline constexpr int FULLCHANGE = 2;

// What a parser call does to the messages it reads, besides keeping the
// demo state. The removal and camera operations edit in place.
enum class Operation {
  kRead,             // reads only; answers for the entity or message searched
  kBlankDamage,      // REMDAMAGE: damage messages become NOOPs
  kCleanClientData,  // REMCLIENTDATA: client data neutralised
  kCleanAll,         // RCLANDAMAGE: both of the above
  kAnglesOnly,       // REMANGLESONLY: damage blanked, client angles and velocity zeroed
  kPlaceCamera,      // CAMPOSITION: the camera entity placed in its region
  kCompress,         // COMPRESSION: answers for the messages a compressed demo keeps
  kSetView,          // reads; set-view messages made to name the entity searched
};

class MessageEdits;

// One call's mode, named: the operation, whether every message is printed,
// the type byte whose position a removal reports, the entity searched, and
// the operation's edits (src/ops/ makes modes with them; none edits nothing).
struct ParserMode {
  Operation op = Operation::kRead;
  bool show = false;
  int searchbyte = kNoSearch;
  int entity = 0;
  const MessageEdits* edits = nullptr;
};

// Reads one message at `arc`'s position inside `block` in `mode` (ops/modes.h
// has the numeric form, with `searchbyte` and `entnum`). Returns TRUE when it
// acted on the message for its caller. Never reads or writes outside the block: the
// caller bounds `arc` with the block's end (see EnterBlock).
int parser(DemoStream& arc, RunState& run, const BlockSpan& block, const ParserMode& mode, std::ostream& out);

}  // namespace kel
