/*
 * Keeps the latest bytes of each message a client holds on to, and plays them back as a list that
 * PackMessages groups into blocks no longer than a limit. Note files each message by its decoded
 * type: keyed stores keep only the last message for a key, statics pile up in arrival order, and
 * the two counters only count. Replay reads the stores back in a fixed order, and DescribeReplay
 * decodes that list again to count its kinds. Without Reset at a level's start, Note keeps adding
 * to what the previous level left.
 */
#include "edit/lasting_state.h"

#include <algorithm>
#include <type_traits>

namespace kel::edit {

namespace {

// The statistics that KILLEDMONSTER and FOUNDSECRET count up.
constexpr uint8_t kStatSecretsFound = 13;
constexpr uint8_t kStatMonstersKilled = 14;

// Copies the span into an owned vector, so a kept message outlives the block buffer it was read
// from.
std::vector<uint8_t> Bytes(msg::ByteSpan raw) { return {raw.data, raw.data + raw.size}; }

// Used only for KilledMonster and FoundSecret, whose counts Note keeps instead of their bytes.
std::vector<uint8_t> Encoded(const msg::Message& m) {
  std::vector<uint8_t> out;
  msg::EncodeMessage(m, msg::kDefaultProtocol, out);  // messages with no field
  return out;
}

}  // namespace

// Any type matching no branch below falls through and is dropped.
void LastingState::Note(const msg::Message& message, msg::ByteSpan raw) {
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, msg::LightStyle>) {
          // Keyed by style, so a later value for the same style replaces the earlier one.
          lightstyles_[m.style] = Bytes(raw);
        } else if constexpr (std::is_same_v<T, msg::UpdateName>) {
          names_[m.client] = Bytes(raw);
        } else if constexpr (std::is_same_v<T, msg::UpdateFrags>) {
          frags_[m.client] = Bytes(raw);
        } else if constexpr (std::is_same_v<T, msg::UpdateColors>) {
          colors_[m.player] = Bytes(raw);
        } else if constexpr (std::is_same_v<T, msg::UpdateStat>) {
          stats_[m.index] = Bytes(raw);
          // A statistic sets its counter outright, so the messages counted before it are already
          // inside its value, and zeroing keeps Replay from adding them twice. For example, two
          // KILLEDMONSTER, then the monsters statistic, then one more KILLEDMONSTER makes Replay
          // send the statistic and one KilledMonster.
          if (m.index == kStatMonstersKilled) killed_ = 0;
          if (m.index == kStatSecretsFound) found_ = 0;
        } else if constexpr (std::is_same_v<T, msg::KilledMonster>) {
          ++killed_;
        } else if constexpr (std::is_same_v<T, msg::FoundSecret>) {
          ++found_;
        } else if constexpr (std::is_same_v<T, msg::CdTrack>) {
          cdtrack_ = Bytes(raw);
        } else if constexpr (std::is_same_v<T, msg::SetView>) {
          setview_ = Bytes(raw);
        } else if constexpr (std::is_same_v<T, msg::SetPause>) {
          setpause_ = Bytes(raw);
        } else if constexpr (std::is_same_v<T, msg::SpawnBaseline> || std::is_same_v<T, msg::SpawnBaseline2>) {
          // Both baseline kinds share one map keyed by entity.
          baselines_[m.entity] = Bytes(raw);
        } else if constexpr (std::is_same_v<T, msg::SpawnStatic> || std::is_same_v<T, msg::SpawnStaticSound> ||
                             std::is_same_v<T, msg::SpawnStatic2> || std::is_same_v<T, msg::SpawnStaticSound2>) {
          // Nothing is replaced here: every static entity or sound is kept, repeats included.
          statics_.push_back(Bytes(raw));
        } else if constexpr (std::is_same_v<T, msg::Fog>) {
          fog_ = Bytes(raw);
        } else if constexpr (std::is_same_v<T, msg::SkyBox>) {
          skybox_ = Bytes(raw);
        } else if constexpr (std::is_same_v<T, msg::Intermission> || std::is_same_v<T, msg::Finale> ||
                             std::is_same_v<T, msg::SellScreen> || std::is_same_v<T, msg::CutScene>) {
          intermission_ = Bytes(raw);  // the client stays on that screen until the level ends
        }
      },
      message);
}

// Optional stores go out only if noted, and maps go out in ascending key order. The counting
// messages follow the statistics so that the client counts up from the replayed value.
std::vector<std::vector<uint8_t>> LastingState::Replay() const {
  std::vector<Raw> out;
  const auto one = [&](const std::optional<Raw>& m) {
    if (m) out.push_back(*m);
  };
  const auto each = [&](const auto& table) {
    for (const auto& [key, m] : table) out.push_back(m);
  };
  one(cdtrack_);
  one(setview_);
  one(skybox_);
  one(fog_);
  each(lightstyles_);
  each(names_);
  each(frags_);
  each(colors_);
  each(stats_);
  // One encoded message per counted event: a count of 3 gives three identical entries.
  for (int64_t k = 0; k < killed_; ++k) out.push_back(Encoded(msg::KilledMonster{}));
  for (int64_t k = 0; k < found_; ++k) out.push_back(Encoded(msg::FoundSecret{}));
  each(baselines_);
  out.insert(out.end(), statics_.begin(), statics_.end());
  one(intermission_);
  one(setpause_);
  return out;
}

// Greedy packing: a message joins the last block unless it would push that block past the limit,
// and it is never split. With a limit of 10, messages of 4, 5 and 3 bytes give blocks of 9 and 3
// bytes. No messages gives no blocks.
std::vector<std::vector<uint8_t>> PackMessages(const std::vector<std::vector<uint8_t>>& messages, size_t limit) {
  std::vector<std::vector<uint8_t>> blocks;
  for (const std::vector<uint8_t>& m : messages) {
    if (blocks.empty() || blocks.back().size() + m.size() > limit) blocks.emplace_back();
    blocks.back().insert(blocks.back().end(), m.begin(), m.end());
  }
  return blocks;
}

// Each message is decoded from offset 0 and tallied by name in a vector searched linearly, which
// keeps first-appearance order.
std::string DescribeReplay(const std::vector<std::vector<uint8_t>>& messages, const msg::Protocol& protocol) {
  std::vector<std::pair<std::string, int>> kinds;
  for (const std::vector<uint8_t>& m : messages) {
    const msg::Decoded d = msg::DecodeMessage({m.data(), m.size()}, 0, protocol);
    const std::string_view name = msg::MessageName(d.message);
    auto it = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == name; });
    if (it == kinds.end()) {
      kinds.emplace_back(std::string(name), 1);
    } else {
      ++it->second;
    }
  }
  // One message reads "1 message". An empty list gives "0 messages" with no colon.
  std::string text = std::to_string(messages.size()) + (messages.size() == 1 ? " message" : " messages");
  for (size_t k = 0; k < kinds.size(); ++k)
    text += (k == 0 ? ": " : ", ") + std::to_string(kinds[k].second) + " " + kinds[k].first;
  return text;
}

}  // namespace kel::edit
