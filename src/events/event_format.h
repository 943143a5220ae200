// The two shapes of --events' output: one readable line per event, or one
// JSON object per event (JSON Lines).
#pragma once

#include <string>
#include <string_view>

#include "events/event_walk.h"

namespace kel::events {

// Game text in readable Unicode, line feeds kept.
std::string GameText(std::string_view bytes);
// What the event tells beyond its type and times, as the text line and the
// report show it ("3 of 30", "\"player1\" 5 frags", ...).
std::string EventDetails(const Event& e);
// The level's clock ("12.345", "-" before any TIME) and the playing clock
// ("0:12.345") of an event.
std::string LevelTimeText(const Event& e);
std::string PlayingTimeText(const Event& e);

// One line, ending in a line feed.
std::string FormatEventLine(const Event& e);
std::string FormatEventJson(const Event& e);

}  // namespace kel::events
