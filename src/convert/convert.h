// kel --protocol: a demo's messages re-encoded into another protocol (15,
// 666 or 999 with a flags word), every value carried from the level's
// encoding into the target's; what does not fit is refused, or with --lossy
// dropped or clamped and counted.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "command/progress.h"
#include "message/demo_reader.h"
#include "message/message.h"

namespace kel::convert {

// What --lossy may change, counted by kind.
enum class Loss : uint8_t {
  kCoordRounded,      // not a step of the target's coordinates
  kCoordClamped,      // beyond the target's range, or not finite
  kAngleRounded,      // not a step of the target's angles
  kAngleZeroed,       // not finite
  kExtensionDropped,  // alpha, scale, lerp finish, weapon alpha: none under 15
  kNumberClamped,     // a statistic past 255 under 15
  kNumberDropped,     // a model or frame number past 255 under 15
  kBitCleared,        // a mask bit that means nothing in the source and something in the target
  kSoundDropped,      // a sound whose entity or number does not fit 15
  kBytesKept,         // undecodable bytes kept as they were
  kTailDropped,       // a damaged tail after the last whole block
  kCount,
};
// "coordinates rounded", ...: the phrase that follows a count.
std::string_view LossName(Loss loss);

struct Options {
  msg::Protocol target;
  bool lossy = false;
};

struct Result {
  bool ok = true;
  std::string refusal;         // when !ok: where and what ("block 3 at offset 120, entity_update: ...")
  bool lossyConverts = false;  // when !ok: --lossy would have changed what was refused
  std::array<int64_t, static_cast<size_t>(Loss::kCount)> losses{};
  int64_t blocks = 0;
  bool readError = false;
};

// Records the first value that does not fit, or under --lossy what was changed.
class Fit {
 public:
  explicit Fit(bool lossy) : lossy_(lossy) {}
  bool Lossy() const { return lossy_; }
  // A value that does not fit: refused, or counted as `loss`. Returns true
  // when the caller is to make the lossy change.
  bool Lose(std::string_view field, std::string_view what, Loss loss);
  bool Refused() const { return !refusal_.empty(); }
  const std::string& Refusal() const { return refusal_; }
  std::array<int64_t, static_cast<size_t>(Loss::kCount)>& Counts() { return counts_; }

 private:
  bool lossy_;
  std::string refusal_;
  std::array<int64_t, static_cast<size_t>(Loss::kCount)> counts_{};
};

// Converts `m`, read under `from`, to `to` in place: its coordinates and
// angles, its extension fields, the protocol a server info or version
// message announces (`target`). False when the message is to be left out
// (--lossy only). Problems go to `fit`; `m`'s strings stay where they were.
bool ConvertMessage(msg::Message& m, const msg::Protocol& from, const msg::Protocol& to, const msg::Protocol& target,
                    Fit& fit);

// Reads the whole demo and writes it, converted, to `out`. On a refusal the
// output holds a part of the demo: the caller throws it away.
Result ConvertDemo(msg::DemoReader& in, std::ostream& out, const Options& options,
                   command::Progress* progress = nullptr);

// The flags word of the demo's first level of protocol 999, or 0 when no
// level is of protocol 999 (only the server info and version messages are
// decoded; the rest is stepped over).
uint32_t FirstFlags(msg::DemoReader& in);

// "protocol 15", "protocol 999 with flags 0x82".
std::string ProtocolText(const msg::Protocol& p);

}  // namespace kel::convert
