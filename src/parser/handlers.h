// Inside the parser: what one call knows, and the handlers it dispatches to.
#pragma once

#include <cstdint>
#include <ostream>

#include "codec/demo_stream.h"
#include "demo/demo_file.h"
#include "parser/edits.h"
#include "parser/parser.h"
#include "parser/run_state.h"

namespace kel::parser::handlers {

// The edits of a mode that names none.
inline const MessageEdits kNoEdits;

// One parser call: the message's site and the mode's flags.
struct Call : MessageSite {
  const MessageEdits& edits = mode.edits != nullptr ? *mode.edits : kNoEdits;
  Operation op = mode.op;
  bool showing = mode.show;
  int entityNumber = mode.entity;
};

// The messages that change nothing when read silently: only their end matters.
constexpr bool InertWhenSilent(int type) {
  switch (type) {
    case msg::BAD:
    case msg::NOOP:
    case msg::DISCONNECT:
    case msg::SOUND:
    case msg::TIME:
    case msg::SETANGLE:
    case msg::STOPSOUND:
    case msg::PARTICLE:
    case msg::DAMAGE:  // unless the mode's edits take it
    case msg::SIGNONNUM:
    case msg::SPAWNSTATICSOUND:
    case msg::INTERMISSION:
    case msg::CDTRACK:
    case msg::SELLSCREEN:
      return true;
    default:
      return false;
  }
}

// One dispatcher per group of message types; each reads the message after
// its type byte and returns the parser's result.
bool ServerMessage(Call& c, int messageType);  // BAD to UPDATEFRAGS
bool ClientData(Call& c);                      // CLIENTDATA
bool SpawnMessage(Call& c, int messageType);   // STOPSOUND to SPAWNBASELINE
bool EventMessage(Call& c, int messageType);   // TEMP_ENTITY to SELLSCREEN
bool EntityUpdate(Call& c, int typebyte);      // 0x80 to 0xFF
bool LaterMessage(Call& c, int messageType);   // CUTSCENE and the other kinds past SELLSCREEN

}  // namespace kel::parser::handlers
