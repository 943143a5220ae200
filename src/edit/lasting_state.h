// What the server has said since a level's sign-on that a client keeps until
// told otherwise (light styles, names, frags, colours, statistics, counters,
// the CD track, the view entity, pause, static entities and sounds), so that
// a cut that starts later can say it again in one go.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "message/message.h"

namespace kel::edit {

inline constexpr auto kLastingTypes = [] {
  std::array<bool, 256> lasts{};
  for (const int type :
       {msg::LIGHTSTYLE,    msg::UPDATENAME,  msg::UPDATEFRAGS,      msg::UPDATECOLORS, msg::UPDATESTAT,
        msg::KILLEDMONSTER, msg::FOUNDSECRET, msg::CDTRACK,          msg::SETVIEW,      msg::SETPAUSE,
        msg::SPAWNBASELINE, msg::SPAWNSTATIC, msg::SPAWNSTATICSOUND, msg::INTERMISSION, msg::FINALE,
        msg::SELLSCREEN,    msg::CUTSCENE,    msg::SPAWNBASELINE2,   msg::SPAWNSTATIC2, msg::SPAWNSTATICSOUND2,
        msg::FOG,           msg::SKYBOX})
    lasts[static_cast<size_t>(type)] = true;
  return lasts;
}();

class LastingState {
 public:
  // A level starts: nothing said before it lasts.
  void Reset() { *this = LastingState(); }

  // True for the type bytes of the messages Note keeps.
  static bool Lasts(uint8_t type) { return kLastingTypes[type]; }

  // Takes note of the message whose exact bytes are `raw` if it lasts;
  // transient messages are ignored.
  void Note(const msg::Message& message, msg::ByteSpan raw);

  // The messages that bring a client to the noted state, in a fixed order:
  // CD track, view entity, sky box, fog, light styles, names, frags, colours, statistics by
  // index, the counting messages after the last statistic of their counter,
  // baselines, static entities and sounds in the order they came,
  // intermission, pause. Each entry is one message's bytes.
  std::vector<std::vector<uint8_t>> Replay() const;

 private:
  using Raw = std::vector<uint8_t>;
  std::optional<Raw> cdtrack_, setview_, setpause_, intermission_, fog_, skybox_;
  std::map<uint8_t, Raw> lightstyles_, names_, frags_, colors_, stats_;
  std::map<int16_t, Raw> baselines_;  // both kinds: the later replaces the earlier
  std::vector<Raw> statics_;          // static entities and sounds of both kinds, in order
  // Monsters killed and secrets found since the last statistic of their
  // counter (or since the sign-on): the client counts them up itself.
  int64_t killed_ = 0, found_ = 0;
};

// The replay's messages packed into the message parts of blocks, each at most
// `limit` bytes (a client refuses longer blocks); a message longer than the
// limit gets a block of its own.
std::vector<std::vector<uint8_t>> PackMessages(const std::vector<std::vector<uint8_t>>& messages, size_t limit);

// "12 messages: 2 light_style, 1 update_name" style summary of the replay, by
// kind in order of first appearance.
std::string DescribeReplay(const std::vector<std::vector<uint8_t>>& messages, const msg::Protocol& protocol);

}  // namespace kel::edit
