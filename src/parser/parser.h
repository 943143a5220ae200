// The message parser: reads one message per call, keeps the demo state,
// prints in show mode and edits in place in the removal and camera modes.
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

// Reads one message at `arc`'s position inside `block`. `searchbyte` selects
// show mode (NOSEARCH), compression mode (COMPRESSION) or the message whose
// position removal mode reports; `entnum` selects a removal mode, the camera
// position mode, or names an entity. Returns TRUE when it acted on the
// message for its caller. Never reads or writes outside the block: the
// caller bounds `arc` with the block's end (see EnterBlock).
int parser(DemoStream& arc, RunState& run, const BlockSpan& block, int searchbyte, int entnum, std::ostream& out);

}  // namespace kel
