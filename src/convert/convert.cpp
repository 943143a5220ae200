// A value is carried exactly when the target's nearest step, read back and
// written again in the source's encoding, gives the source's value: then a
// conversion there and back returns the original bytes. Anything else is a
// loss, refused unless --lossy.
#include "convert/convert.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "demo/demo_file.h"
#include "message/demo_writer.h"
#include "message/fields.h"
#include "message/numbers.h"
#include "message/stepper.h"

namespace kel::convert {
namespace {

using msg::AngleEncoding;
using msg::CoordEncoding;
using msg::Protocol;

// A block over kMaxPlayableBlock is fatal to current clients. A block is one
// server frame, and entities a frame does not update vanish, so a block is
// never split: a conversion that widens past it is refused.

constexpr std::string_view kLossNames[] = {
    "coordinates rounded to the target's steps",
    "coordinates clamped to the target's range",
    "angles rounded to the target's steps",
    "angles that were not numbers set to 0",
    "extension fields dropped (alpha, scale, lerp finish, weapon alpha)",
    "statistics clamped to 255",
    "model and frame numbers past 255 dropped",
    "mask bits cleared that protocol 15 leaves undefined",
    "sounds dropped (entity past 8191 or sound past 255)",
    "blocks with undecodable bytes kept as they were",
    "damaged tails dropped",
};
static_assert(std::size(kLossNames) == static_cast<size_t>(Loss::kCount));

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%" PRIX32, v);
  return text;
}

std::string Number(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// Two angles that point the same way.
bool SameAngle(double a, double b) {
  if (a == b) return true;
  return std::isfinite(a) && std::isfinite(b) && std::fmod(a - b, 360.0) == 0;
}

// The conversion of one message's fields from one protocol to another.
class Converter : public msg::PlacementVisitor {
 public:
  Converter(const Protocol& from, const Protocol& to, const Protocol& target, Fit& fit)
      : from_(from), to_(to), target_(target), fit_(fit) {}

  bool Narrowing() const { return from_.Extended() && !to_.Extended(); }
  bool Widening() const { return !from_.Extended() && to_.Extended(); }

  void Coord(std::string_view name, int32_t& raw) {
    const CoordEncoding from = from_.Coords(), to = to_.Coords();
    if (from == to) return;
    const double v = msg::CoordValue(raw, from);
    int32_t stored = 0;
    if (!msg::StoreCoord(v, to, &stored)) {
      const std::string what = Number(v) + " does not fit the coordinates of " + ProtocolText(to_) + RangeText(to);
      if (fit_.Lose(name, what, Loss::kCoordClamped)) raw = stored;
      return;
    }
    int32_t back = 0;
    msg::StoreCoord(msg::CoordValue(stored, to), from, &back);
    if (msg::CoordValue(back, from) != v) {
      const std::string what = Number(v) + " is not a step of the coordinates of " + ProtocolText(to_);
      if (fit_.Lose(name, what, Loss::kCoordRounded)) raw = stored;
      return;
    }
    raw = stored;
  }

  void Angle(std::string_view name, uint32_t& raw) {
    const AngleEncoding from = from_.Angles(), to = to_.Angles();
    if (from == to) return;
    const double degrees = msg::AngleDegrees(raw, from);
    uint32_t stored = 0;
    if (!msg::StoreAngle(degrees, to, &stored)) {
      const std::string what = Number(degrees) + " is not a finite angle";
      if (fit_.Lose(name, what, Loss::kAngleZeroed)) raw = stored;
      return;
    }
    uint32_t back = 0;
    msg::StoreAngle(msg::AngleDegrees(stored, to), from, &back);
    if (!SameAngle(msg::AngleDegrees(back, from), degrees)) {
      const std::string what = Number(degrees) + " is not a step of the angles of " + ProtocolText(to_);
      if (fit_.Lose(name, what, Loss::kAngleRounded)) raw = stored;
      return;
    }
    raw = stored;
  }

  // A number made of a low byte and a high byte that protocol 15 lacks.
  // True when it fits a byte (the high byte is then dropped).
  bool FitsByte(std::string_view name, uint32_t value, Loss loss) {
    if (value <= 255) return true;
    fit_.Lose(name, std::to_string(value) + " does not fit " + ProtocolText(to_) + " (at most 255)", loss);
    return false;
  }
  // A field protocol 15 has no place for; true when it is to be dropped.
  bool Extension(std::string_view name) {
    return fit_.Lose(name, "has no place in " + ProtocolText(to_), Loss::kExtensionDropped);
  }
  // A mask bit that carries nothing under 15 but announces bytes under 666 and 999.
  bool UndefinedBit(std::string_view name) {
    return fit_.Lose(
        name,
        "is set, which " + ProtocolText(from_) + " leaves undefined and " + ProtocolText(to_) + " reads as more bytes",
        Loss::kBitCleared);
  }

  // Protocol 15's transparency variant has only its alpha in 666 and 999:
  // the alpha code the clients make of the float (0 stays the default; the
  // rest, times 254 plus 1, rounded into 1 to 255), which shows the entity
  // as it was. The kind and fullbright floats change nothing shown. An alpha
  // that is not a number has no code: dropped with --lossy.
  void Transparency(msg::EntityUpdate& m) {
    using namespace msg;
    const float alpha = std::bit_cast<float>(m.transparencyAlpha);
    m.transparencyKind = m.transparencyAlpha = m.fullbright = 0;
    if (std::isnan(alpha)) {
      fit_.Lose("transparency_alpha", "is not a number, which has no alpha code in " + ProtocolText(to_),
                Loss::kExtensionDropped);
      m.moreBits = static_cast<uint8_t>(m.moreBits & ~(msg::kUpdateTransparency >> 8));
      return;
    }
    const float code = alpha == 0 ? 0.0f : std::round(std::clamp(alpha * 254.0f + 1.0f, 1.0f, 255.0f));
    // Bit 15 now announces the third mask byte, with the alpha bit.
    m.extend1 = static_cast<uint8_t>(msg::kUpdateAlpha >> 16);
    m.alpha = static_cast<uint8_t>(code);
  }

  // A message: what its kind changes first (false when it is dropped), then
  // every field the description calls a coordinate or an angle, in the
  // order of its bytes.
  template <class M>
  bool Convert(M& m) {
    if (!Adjust(m)) return false;
    msg::Fields(*this, m);
    return true;
  }

  // The description is read in the level's protocol.
  const Protocol& protocol() const { return from_; }

 private:
  bool Adjust(msg::EntityUpdate& m);
  bool Adjust(msg::ClientData& m);
  bool Adjust(msg::Sound& m);
  bool Adjust(msg::ServerInfo& m) {
    m.version = target_.version;
    m.flags = target_.version == msg::kProtocol999 ? target_.flags : 0;
    return true;
  }
  bool Adjust(msg::Version& m) {
    m.version = target_.version;
    return true;
  }
  template <class M>
  bool Adjust(M&) {
    return true;
  }

  static std::string RangeText(CoordEncoding e) {
    const std::string_view range = msg::CoordRange(e);
    return range.empty() ? std::string() : " (" + std::string(range) + ")";
  }

  Protocol from_, to_, target_;
  Fit& fit_;
};

bool Converter::Adjust(msg::EntityUpdate& m) {
  using namespace msg;
  const bool more = (m.typeByte & msg::kUpdateMoreBits) != 0;
  if (Widening() && more && (m.moreBits & (msg::kUpdateTransparency >> 8))) Transparency(m);
  if (Narrowing() && more) {
    if (m.Has(msg::kUpdateAlpha) && Extension("alpha"))
      m.extend1 = static_cast<uint8_t>(m.extend1 & ~(msg::kUpdateAlpha >> 16));
    if (m.Has(msg::kUpdateScale) && Extension("scale"))
      m.extend1 = static_cast<uint8_t>(m.extend1 & ~(msg::kUpdateScale >> 16));
    if (m.Has(msg::kUpdateLerpFinish) && Extension("lerp_finish"))
      m.extend1 = static_cast<uint8_t>(m.extend1 & ~(msg::kUpdateLerpFinish >> 16));
    if (m.Has(msg::kUpdateModelHigh)) {
      const uint32_t model = uint32_t{m.modelHigh} << 8 | (m.Has(msg::kUpdateModel) ? m.model : 0u);
      if (!FitsByte("model", model, Loss::kNumberDropped) && fit_.Lossy())
        m.moreBits = static_cast<uint8_t>(m.moreBits & ~(msg::kUpdateModel >> 8));
    }
    if (m.Has(msg::kUpdateFrameHigh)) {
      const uint32_t frame = uint32_t{m.frameHigh} << 8 | (m.Has(msg::kUpdateFrame) ? m.frame : 0u);
      if (!FitsByte("frame", frame, Loss::kNumberDropped) && fit_.Lossy())
        m.typeByte = static_cast<uint8_t>(m.typeByte & ~msg::kUpdateFrame);
    }
    // Bits 16-31 (and the undefined ones among them) end with their bytes.
    m.moreBits = static_cast<uint8_t>(m.moreBits & ~(msg::kUpdateExtend1 >> 8));
    m.extend1 = m.extend2 = 0;
    m.alpha = m.scale = m.frameHigh = m.modelHigh = m.lerpFinish = 0;
  }
  return true;
}

bool Converter::Adjust(msg::ClientData& m) {
  using namespace msg;
  if (Widening() && (m.mask & msg::kClientExtend1) && UndefinedBit("bit 15")) m.mask &= ~msg::kClientExtend1;
  if (!Narrowing()) return true;
  if ((m.mask & msg::kClientWeaponAlpha) && Extension("weapon_alpha")) m.mask &= ~msg::kClientWeaponAlpha;
  // A statistic past 255 is clamped; a weapon model or frame past 255 would
  // name another one, so it is dropped (0: none).
  const auto high = [&](std::string_view name, uint32_t highBit, uint8_t highByte, uint8_t& low, uint32_t lowBit,
                        Loss loss) {
    if (!(m.mask & highBit)) return;
    const uint32_t value = uint32_t{highByte} << 8 | ((lowBit == 0 || (m.mask & lowBit)) ? low : 0u);
    if (FitsByte(name, value, loss) || !fit_.Lossy()) return;
    low = loss == Loss::kNumberClamped ? 255 : 0;
    if (lowBit != 0 && loss == Loss::kNumberClamped) m.mask |= lowBit;
    if (lowBit != 0 && loss == Loss::kNumberDropped) m.mask &= ~lowBit;
  };
  high("weapon_model", msg::kClientWeaponModelHigh, m.weaponModelHigh, m.weaponModel, msg::kClientWeaponModel,
       Loss::kNumberDropped);
  high("armor", msg::kClientArmorHigh, m.armorHigh, m.armor, msg::kClientArmor, Loss::kNumberClamped);
  high("current_ammo", msg::kClientAmmoHigh, m.ammoHigh, m.currentAmmo, 0, Loss::kNumberClamped);
  high("shells", msg::kClientShellsHigh, m.shellsHigh, m.shells, 0, Loss::kNumberClamped);
  high("nails", msg::kClientNailsHigh, m.nailsHigh, m.nails, 0, Loss::kNumberClamped);
  high("rockets", msg::kClientRocketsHigh, m.rocketsHigh, m.rockets, 0, Loss::kNumberClamped);
  high("cells", msg::kClientCellsHigh, m.cellsHigh, m.cells, 0, Loss::kNumberClamped);
  high("weapon_frame", msg::kClientWeaponFrameHigh, m.weaponFrameHigh, m.weaponFrame, msg::kClientWeaponFrame,
       Loss::kNumberDropped);
  m.mask &= 0x7FFFu;
  m.weaponModelHigh = m.armorHigh = m.ammoHigh = m.shellsHigh = m.nailsHigh = m.rocketsHigh = m.cellsHigh = 0;
  m.weaponFrameHigh = m.weaponAlpha = 0;
  return true;
}

bool Converter::Adjust(msg::Sound& m) {
  using namespace msg;
  constexpr uint8_t kLarge = msg::kSoundLargeEntity | msg::kSoundLargeSound;
  if (Widening() && (m.mask & kLarge)) {
    if (UndefinedBit((m.mask & msg::kSoundLargeEntity) ? "mask bit 0x08" : "mask bit 0x10"))
      m.mask = static_cast<uint8_t>(m.mask & ~kLarge);
  }
  if (Narrowing()) {
    bool keep = true;
    if (m.mask & msg::kSoundLargeEntity) {
      if (m.entity > 8191 || m.channel > 7) {
        const bool entity = m.entity > 8191;
        const std::string what = std::to_string(entity ? m.entity : m.channel) + " does not fit the sounds of " +
                                 ProtocolText(to_) + (entity ? " (at most 8191)" : " (at most 7)");
        keep = !fit_.Lose(entity ? "entity" : "channel", what, Loss::kSoundDropped) && keep;
      } else {
        m.channelEntity = static_cast<int16_t>(static_cast<uint16_t>(m.entity << 3 | m.channel));
        m.mask = static_cast<uint8_t>(m.mask & ~msg::kSoundLargeEntity);
        m.entity = 0;
        m.channel = 0;
      }
    }
    if (m.mask & msg::kSoundLargeSound) {
      if (m.sound > 255) {
        const std::string what = std::to_string(m.sound) + " does not fit " + ProtocolText(to_) + " (at most 255)";
        keep = !fit_.Lose("sound", what, Loss::kSoundDropped) && keep;
      } else {
        m.mask = static_cast<uint8_t>(m.mask & ~msg::kSoundLargeSound);
      }
    }
    if (!keep) return false;
  }
  return true;
}

// The messages that hold a coordinate or an angle.
bool HoldsPlacement(uint8_t type) {
  switch (type) {
    case msg::SOUND:
    case msg::SETANGLE:
    case msg::PARTICLE:
    case msg::DAMAGE:
    case msg::SPAWNSTATIC:
    case msg::SPAWNBASELINE:
    case msg::TEMP_ENTITY:
    case msg::SPAWNSTATICSOUND:
    case msg::SPAWNBASELINE2:
    case msg::SPAWNSTATIC2:
    case msg::SPAWNSTATICSOUND2:
      return true;
    default:
      return (type & msg::UPDATEENTITY) != 0;
  }
}

// Where a message starts in the source file: "block 3 at offset 120, entity_update".
std::string Place(const msg::Block& block, size_t offset, std::string_view name) {
  return "block " + std::to_string(block.index) + " at offset " +
         std::to_string(block.offset + demo::kBlockHeader + static_cast<int64_t>(offset)) +
         (name.empty() ? std::string() : ", " + std::string(name));
}

void Refuse(Result& result, std::string text) {
  result.ok = false;
  result.refusal = std::move(text);
}

}  // namespace

std::string_view LossName(Loss loss) { return kLossNames[static_cast<size_t>(loss)]; }

std::string ProtocolText(const Protocol& p) {
  std::string text = "protocol " + std::to_string(p.version);
  if (p.version == msg::kProtocol999) text += " with flags " + Hex(p.flags);
  return text;
}

bool Fit::Lose(std::string_view field, std::string_view what, Loss loss) {
  if (lossy_) {
    ++counts_[static_cast<size_t>(loss)];
    return true;
  }
  if (refusal_.empty()) {
    refusal_ = std::string(field);
    if (!field.empty()) refusal_ += ' ';
    refusal_ += what;
  }
  return false;
}

bool ConvertMessage(msg::Message& m, const Protocol& from, const Protocol& to, const Protocol& target, Fit& fit) {
  Converter converter(from, to, target, fit);
  return std::visit([&converter](auto& message) { return converter.Convert(message); }, m);
}

namespace {

// Converts the messages of one block into `bytes`, the protocols following
// the server info and version messages. False on a refusal (in `result`).
// `rawFrom` is set when --lossy keeps the rest of the demo as it is.
struct Walk {
  const Options& options;
  Fit& fit;
  Result& result;
  Protocol source;  // in force in the input
  Protocol output;  // in force in the output
  bool raw = false;

  bool Block(const msg::Block& block, std::vector<uint8_t>& bytes) {
    const msg::ByteSpan span = block.messages;
    // The messages that keep their bytes are copied, in runs; the others
    // decoded, converted and encoded.
    struct Messages {
      Walk& walk;
      const msg::Block& block;
      std::vector<uint8_t>& bytes;
      size_t copied = 0;  // the bytes before this are in `bytes`
      bool ok = true;
      bool operator()(const uint8_t* p, size_t left) const { return !walk.Unchanged(p, left); }
      void CopyTo(size_t offset) {
        bytes.insert(bytes.end(), block.messages.data + copied, block.messages.data + offset);
        copied = offset;
      }
      bool Take(size_t offset, const msg::Decoded& d) {
        CopyTo(offset);
        ok = walk.Message(block, offset, d, bytes);
        copied = d.end;
        return ok && !walk.raw;
      }
    } messages{*this, block, bytes};
    const msg::MessageWalk end = msg::StepMessages(span, 0, source, messages, messages);
    if (end.stopped) return messages.ok;
    messages.CopyTo(end.offset);
    if (end.status == msg::DecodeStatus::kOk) return true;
    const std::string what = end.status == msg::DecodeStatus::kCut
                                 ? "a message cut by the block's end"
                                 : "type byte " + Hex(span.data[end.offset]) + " names no message";
    return Keep(block, end.offset, "", what, bytes);
  }

  // Converts the decoded message at `offset` into `bytes`; false on a
  // refusal, or, with `raw` set, when the rest of the demo is kept as it is.
  bool Message(const msg::Block& block, size_t offset, const msg::Decoded& d, std::vector<uint8_t>& bytes) {
    const Protocol next = msg::ProtocolAfter(source, d.message);
    if (!msg::IsDecodable(next)) {
      const std::string what = "announces " + ProtocolText(next) + ", which kel does not convert";
      raw = true;  // nothing after it can be read
      return Keep(block, offset, msg::MessageName(d.message), what, bytes);
    }
    msg::Message m = d.message;
    if (ConvertMessage(m, source, output, options.target, fit)) {
      msg::EncodeMessage(m, output, bytes);
      output = msg::ProtocolAfter(output, m);
    }
    if (fit.Refused()) {
      Refuse(result, Place(block, offset, msg::MessageName(d.message)) + ": " + fit.Refusal());
      result.lossyConverts = true;
      return false;
    }
    return true;
  }

  // True when the message at `offset` converts to its own bytes, which its
  // first bytes tell: every message but the server info and version
  // messages, those with coordinates or angles when the protocols store them
  // differently, and, between 15 and 666 or 999, updates, client data and
  // sounds with extension bits.
  bool Unchanged(const uint8_t* p, size_t left) const {
    if (left < 3) return false;
    if (p[0] == msg::SERVERINFO || p[0] == msg::VERSION) return false;
    const bool sameWidths = source.Coords() == output.Coords() && source.Angles() == output.Angles();
    if (!sameWidths && HoldsPlacement(p[0])) return false;
    return source.Extended() == output.Extended() || !msg::UsesExtensionBits(p);
  }

  // Bytes that cannot be converted: a refusal, or with --lossy kept as they are.
  bool Keep(const msg::Block& block, size_t offset, std::string_view name, const std::string& what,
            std::vector<uint8_t>& bytes) {
    if (!fit.Lose("", what, Loss::kBytesKept)) {
      Refuse(result, Place(block, offset, name) + ": " + fit.Refusal());
      result.lossyConverts = true;
      return false;
    }
    bytes.insert(bytes.end(), block.messages.data + offset, block.messages.data + block.messages.size);
    return true;
  }
};

}  // namespace

uint32_t FirstFlags(msg::DemoReader& in) {
  // A level starts at its server info (a version message before it names
  // no flags word); the walk decodes nothing else.
  struct FirstServerInfo {
    std::optional<uint32_t> flags;
    bool Take(size_t, const msg::Decoded& d) {
      const auto* info = std::get_if<msg::ServerInfo>(&d.message);
      if (info != nullptr && info->version == msg::kProtocol999) flags = info->flags;
      return !flags;
    }
  } walker;
  Protocol protocol = msg::kDefaultProtocol;
  msg::Block block;
  while (in.Next(&block)) {
    // A block out of step is left at the message where it goes wrong.
    msg::StepMessages(block.messages, 0, protocol, msg::kProtocolKinds, walker);
    if (walker.flags) return *walker.flags;
  }
  return 0;
}

Result ConvertDemo(msg::DemoReader& in, std::ostream& out, const Options& options, command::Progress* progress) {
  Result result;
  Fit fit(options.lossy);
  Walk walk{options, fit, result, msg::kDefaultProtocol, msg::kDefaultProtocol};
  msg::DemoWriter writer(out);
  writer.WriteHeaderLine(in.HeaderLine());
  std::vector<uint8_t> bytes;
  msg::Block block;
  while (in.Next(&block)) {
    ++result.blocks;
    if (progress != nullptr) progress->Update(block.offset);
    if (walk.raw) {
      fit.Counts()[static_cast<size_t>(Loss::kBytesKept)] += block.messages.size > 0 ? 1 : 0;
      writer.WriteBlock(block.angleBits, block.messages);
      continue;
    }
    bytes.clear();
    if (!walk.Block(block, bytes)) return result;
    if (bytes.size() > static_cast<size_t>(demo::kMaxPlayableBlock) && bytes.size() > block.messages.size) {
      Refuse(result, "block " + std::to_string(block.index) + " at offset " + std::to_string(block.offset) + ": " +
                         std::to_string(bytes.size()) + " bytes in " + ProtocolText(options.target) +
                         ", more than the " + std::to_string(demo::kMaxPlayableBlock) + " a block may hold");
      return result;
    }
    writer.WriteBlock(block.angleBits, msg::ByteSpan{bytes.data(), bytes.size()});
  }
  const msg::WalkResult& end = in.Result();
  if (end.status == msg::WalkStatus::kReadError) {
    result.readError = true;
    Refuse(result, "read error");
    return result;
  }
  if (end.status == msg::WalkStatus::kTruncatedTail) {
    const std::string what = "block " + std::to_string(end.block) + " at offset " + std::to_string(end.offset) +
                             ": a damaged tail (kel --repair mends it)";
    if (!fit.Lose("", what, Loss::kTailDropped)) {
      Refuse(result, fit.Refusal());
      result.lossyConverts = true;
      return result;
    }
  }
  result.losses = fit.Counts();
  return result;
}

}  // namespace kel::convert
