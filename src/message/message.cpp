// One field list per message, run by a reader and by a writer, so that the
// decoder and the encoder of a message cannot drift apart.
#include "message/message.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace kel::msg {
namespace {

// Reads fields from a bounded span. A byte at or past the end reads as 0xFF
// and the position still moves on, so that a cut message ends where the
// parser's reader ends it; Cut() tells that it happened.
class Reader {
 public:
  Reader(ByteSpan span, size_t pos, uint8_t missing = 0xFF)
      : data_(span.data), size_(span.size), pos_(pos), missing_(missing) {}

  size_t Pos() const { return pos_; }
  bool Cut() const { return pos_ > size_; }

  void U8(uint8_t& v) { v = Get(); }
  void I8(int8_t& v) { v = static_cast<int8_t>(Get()); }
  void U16(uint16_t& v) {
    const uint32_t lo = Get();
    const uint32_t hi = Get();
    v = static_cast<uint16_t>(lo | (hi << 8));
  }
  void I16(int16_t& v) {
    uint16_t u = 0;
    U16(u);
    v = static_cast<int16_t>(u);
  }
  void U32(uint32_t& v) {
    uint32_t word = 0;
    for (int shift = 0; shift < 32; shift += 8) word |= uint32_t{Get()} << shift;
    v = word;
  }
  void I32(int32_t& v) {
    uint32_t u = 0;
    U32(u);
    v = static_cast<int32_t>(u);
  }
  // A one-byte unsigned entity number held in a 16-bit field.
  void ByteAs16(int16_t& v) { v = Get(); }
  // Up to a zero byte; a string cut by the end ends one past the end.
  void Str(std::string_view& s) {
    if (pos_ >= size_) {
      s = {};
      ++pos_;
      return;
    }
    const uint8_t* start = data_ + pos_;
    const size_t left = size_ - pos_;
    const void* zero = std::memchr(start, 0, left);
    const size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - start) : left;
    s = std::string_view(reinterpret_cast<const char*>(start), length);
    pos_ += length + 1;
  }
  void List(StringList& list) {
    const size_t start = pos_ < size_ ? pos_ : size_;
    std::string_view name;
    do {
      Str(name);
    } while (!name.empty());
    const size_t end = pos_ < size_ ? pos_ : size_;
    list.raw = std::string_view(reinterpret_cast<const char*>(data_ + start), end - start);
  }

 private:
  uint8_t Get() {
    const size_t at = pos_++;
    return at < size_ ? data_[at] : missing_;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_;
  uint8_t missing_;
};

// Appends fields, little-endian, as the reader reads them.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}

  void U8(uint8_t v) { out_.push_back(v); }
  void I8(int8_t v) { out_.push_back(static_cast<uint8_t>(v)); }
  void U16(uint16_t v) {
    out_.push_back(static_cast<uint8_t>(v & 0xFF));
    out_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(v >> shift));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void ByteAs16(int16_t v) { out_.push_back(static_cast<uint8_t>(v & 0xFF)); }
  // A zero inside the view would end the string early when read back, so
  // the string is written up to it.
  void Str(std::string_view s) {
    const size_t zero = s.find('\0');
    const std::string_view text = s.substr(0, zero);
    out_.insert(out_.end(), text.begin(), text.end());
    out_.push_back(0);
  }
  void List(const StringList& list) {
    size_t pos = 0;
    std::string_view name;
    while (NextName(list, &pos, &name)) Str(name);
    out_.push_back(0);
  }

 private:
  std::vector<uint8_t>& out_;
};

// The field lists, in wire order, after the type byte.

template <class Io, class M>
requires std::is_empty_v<M>
void Fields(Io&, M&) {}

template <class Io>
void Fields(Io& io, UpdateStat& m) {
  io.U8(m.index);
  if (StatHasValue(m.index)) io.I32(m.value);
}
template <class Io>
void Fields(Io& io, Version& m) {
  io.I32(m.version);
}
template <class Io>
void Fields(Io& io, SetView& m) {
  io.I16(m.entity);
}
template <class Io>
void Coords(Io& io, std::array<int16_t, 3>& v) {
  for (int16_t& c : v) io.I16(c);
}
template <class Io>
void Fields(Io& io, Sound& m) {
  io.U8(m.mask);
  if (m.mask & kSoundVolume) io.U8(m.volume);
  if (m.mask & kSoundAttenuation) io.U8(m.attenuation);
  io.I16(m.channelEntity);
  io.U8(m.sound);
  Coords(io, m.origin);
}
template <class Io>
void Fields(Io& io, Time& m) {
  io.U32(m.bits);
}
template <class Io>
void Fields(Io& io, Print& m) {
  io.Str(m.text);
}
template <class Io>
void Fields(Io& io, StuffText& m) {
  io.Str(m.text);
}
template <class Io>
void Fields(Io& io, SetAngle& m) {
  for (uint8_t& a : m.angles) io.U8(a);
}
template <class Io>
void Fields(Io& io, ServerInfo& m) {
  io.I32(m.version);
  io.U8(m.maxclients);
  io.U8(m.multiplay);
  io.Str(m.level);
  io.List(m.models);
  io.List(m.sounds);
}
template <class Io>
void Fields(Io& io, LightStyle& m) {
  io.U8(m.style);
  io.Str(m.value);
}
template <class Io>
void Fields(Io& io, UpdateName& m) {
  io.U8(m.client);
  io.Str(m.name);
}
template <class Io>
void Fields(Io& io, UpdateFrags& m) {
  io.U8(m.client);
  io.I16(m.frags);
}
template <class Io>
void Fields(Io& io, ClientData& m) {
  io.U16(m.mask);
  if (m.mask & kClientViewHeight) io.U8(m.viewHeight);
  if (m.mask & kClientPunch) io.U8(m.punch);
  for (int k = 0; k < 3; ++k)
    if (m.mask & (kClientAngle0 << k)) io.U8(m.angles[static_cast<size_t>(k)]);
  for (int k = 0; k < 3; ++k)
    if (m.mask & (kClientVelocity0 << k)) io.U8(m.velocity[static_cast<size_t>(k)]);
  io.I32(m.items);
  if (m.mask & kClientWeaponFrame) io.U8(m.weaponFrame);
  if (m.mask & kClientArmor) io.U8(m.armor);
  if (m.mask & kClientWeaponModel) io.U8(m.weaponModel);
  io.I16(m.health);
  io.U8(m.currentAmmo);
  io.U8(m.shells);
  io.U8(m.nails);
  io.U8(m.rockets);
  io.U8(m.cells);
  io.U8(m.weapon);
}
template <class Io>
void Fields(Io& io, StopSound& m) {
  io.I16(m.value);
}
template <class Io>
void Fields(Io& io, UpdateColors& m) {
  io.U8(m.player);
  io.U8(m.colors);
}
template <class Io>
void Fields(Io& io, Particle& m) {
  Coords(io, m.origin);
  for (int8_t& v : m.velocity) io.I8(v);
  io.U8(m.color);
  io.U8(m.count);
}
template <class Io>
void Fields(Io& io, Damage& m) {
  io.U8(m.armor);
  io.U8(m.health);
  Coords(io, m.origin);
}
// Origin x, angle 0, origin y, angle 1, origin z, angle 2.
template <class Io>
void Placement(Io& io, std::array<int16_t, 3>& origin, std::array<uint8_t, 3>& angles) {
  for (size_t k = 0; k < 3; ++k) {
    io.I16(origin[k]);
    io.U8(angles[k]);
  }
}
template <class Io>
void Fields(Io& io, SpawnStatic& m) {
  io.U8(m.model);
  io.U8(m.frame);
  io.U8(m.colormap);
  io.U8(m.skin);
  Placement(io, m.origin, m.angles);
}
template <class Io>
void Fields(Io& io, SpawnBaseline& m) {
  io.I16(m.entity);
  io.U8(m.model);
  io.U8(m.frame);
  io.U8(m.colormap);
  io.U8(m.skin);
  Placement(io, m.origin, m.angles);
}
template <class Io>
void Fields(Io& io, TempEntity& m) {
  io.U8(m.type);
  switch (TempEntityShapeOf(m.type)) {
    case TempEntityShape::kOrigin:
      Coords(io, m.origin);
      return;
    case TempEntityShape::kBeam:
      io.I16(m.source);
      Coords(io, m.origin);
      Coords(io, m.endPos);
      return;
    case TempEntityShape::kNothing:
      return;
  }
}
template <class Io>
void Fields(Io& io, SetPause& m) {
  io.U8(m.state);
}
template <class Io>
void Fields(Io& io, SignonNum& m) {
  io.U8(m.stage);
}
template <class Io>
void Fields(Io& io, CenterPrint& m) {
  io.Str(m.text);
}
template <class Io>
void Fields(Io& io, SpawnStaticSound& m) {
  Coords(io, m.origin);
  io.U8(m.sound);
  io.U8(m.volume);
  io.U8(m.attenuation);
}
template <class Io>
void Fields(Io& io, Finale& m) {
  io.Str(m.text);
}
template <class Io>
void Fields(Io& io, CdTrack& m) {
  io.U8(m.from);
  io.U8(m.to);
}
// The type byte is read by the dispatcher and written by EncodeMessage.
template <class Io>
void Fields(Io& io, EntityUpdate& m) {
  if (m.typeByte & kUpdateMoreBits) io.U8(m.moreBits);
  if (m.Has(kUpdateLongEntity))
    io.I16(m.entity);
  else
    io.ByteAs16(m.entity);
  if (m.Has(kUpdateModel)) io.U8(m.model);
  if (m.Has(kUpdateFrame)) io.U8(m.frame);
  if (m.Has(kUpdateColormap)) io.U8(m.colormap);
  if (m.Has(kUpdateSkin)) io.U8(m.skin);
  if (m.Has(kUpdateEffects)) io.U8(m.effects);
  if (m.Has(kUpdateOriginX)) io.I16(m.origin[0]);
  if (m.Has(kUpdateAngle0)) io.U8(m.angles[0]);
  if (m.Has(kUpdateOriginY)) io.I16(m.origin[1]);
  if (m.Has(kUpdateAngle1)) io.U8(m.angles[1]);
  if (m.Has(kUpdateOriginZ)) io.I16(m.origin[2]);
  if (m.Has(kUpdateAngle2)) io.U8(m.angles[2]);
}

// The variant's alternatives 0 to 0x21 are the messages of those codes.
constexpr size_t kCodedKinds = SELLSCREEN + 1;
constexpr size_t kEntityUpdateKind = std::variant_size_v<Message> - 1;
static_assert(std::is_same_v<std::variant_alternative_t<kEntityUpdateKind, Message>, EntityUpdate>);
static_assert(std::is_same_v<std::variant_alternative_t<SELLSCREEN, Message>, SellScreen>);
static_assert(std::is_same_v<std::variant_alternative_t<CLIENTDATA, Message>, ClientData>);
static_assert(std::is_same_v<std::variant_alternative_t<TEMP_ENTITY, Message>, TempEntity>);

constexpr std::string_view kNames[] = {
    "bad",          "nop",         "disconnect",   "update_stat",    "version",        "set_view",
    "sound",        "time",        "print",        "stuff_text",     "set_angle",      "server_info",
    "light_style",  "update_name", "update_frags", "client_data",    "stop_sound",     "update_colors",
    "particle",     "damage",      "spawn_static", "spawn_binary",   "spawn_baseline", "temp_entity",
    "set_pause",    "signon_num",  "center_print", "killed_monster", "found_secret",   "spawn_static_sound",
    "intermission", "finale",      "cd_track",     "sell_screen",    "entity_update",
};
static_assert(std::size(kNames) == std::variant_size_v<Message>);

static_assert(kCodedKinds == sizeof(kFixedLength));

using DecodeFn = void (*)(Reader&, Message&);
using EndFn = void (*)(Reader&);

template <size_t I>
void DecodeInto(Reader& r, Message& out) {
  Fields(r, out.emplace<I>());
}
template <size_t I>
void SkipOver(Reader& r) {
  std::variant_alternative_t<I, Message> m{};
  Fields(r, m);
}

constexpr auto kDecoders = []<size_t... I>(std::index_sequence<I...>) {
  return std::array<DecodeFn, sizeof...(I)>{&DecodeInto<I>...};
}
(std::make_index_sequence<kCodedKinds>{});
constexpr auto kSkippers = []<size_t... I>(std::index_sequence<I...>) {
  return std::array<EndFn, sizeof...(I)>{&SkipOver<I>...};
}
(std::make_index_sequence<kCodedKinds>{});

}  // namespace

bool NextName(const StringList& list, size_t* pos, std::string_view* name) {
  if (*pos >= list.raw.size()) return false;
  const size_t zero = list.raw.find('\0', *pos);
  const size_t end = zero == std::string_view::npos ? list.raw.size() : zero;
  *name = list.raw.substr(*pos, end - *pos);
  *pos = end + 1;
  return !name->empty();
}

void AppendName(std::vector<uint8_t>& storage, std::string_view name) {
  Writer w(storage);
  w.Str(name);
}

void AppendListEnd(std::vector<uint8_t>& storage) { storage.push_back(0); }

Decoded DecodeMessage(ByteSpan block, size_t offset, uint8_t missing) {
  Decoded d;
  if (offset >= block.size) {
    d.status = DecodeStatus::kCut;
    d.end = offset;
    return d;
  }
  const uint8_t type = block.data[offset];
  Reader r(block, offset + 1, missing);
  if (type < kCodedKinds) {
    kDecoders[type](r, d.message);
  } else if (type & UPDATEENTITY) {
    EntityUpdate& m = d.message.emplace<EntityUpdate>();
    m.typeByte = type;
    Fields(r, m);
  } else {
    d.status = DecodeStatus::kUnknown;
    d.end = offset + 1;
    return d;
  }
  d.end = r.Pos();
  d.status = r.Cut() ? DecodeStatus::kCut : DecodeStatus::kOk;
  return d;
}

size_t MessageEnd(ByteSpan block, size_t offset, DecodeStatus* status) {
  if (offset >= block.size) {
    *status = DecodeStatus::kCut;
    return offset;
  }
  const uint8_t type = block.data[offset];
  size_t end = 0;
  if (type & UPDATEENTITY) {
    // A second mask byte past the end reads as 0xFF, as the field reader does.
    const uint8_t moreBits = offset + 1 < block.size ? block.data[offset + 1] : uint8_t{0xFF};
    end = offset + EntityUpdateLength(type, moreBits);
  } else if (type >= kCodedKinds) {
    *status = DecodeStatus::kUnknown;
    return offset + 1;
  } else if (const size_t known = KnownLength(block.data + offset, block.size - offset)) {
    end = offset + known;
  } else {
    Reader r(block, offset + 1);
    kSkippers[type](r);
    end = r.Pos();
  }
  *status = end > block.size ? DecodeStatus::kCut : DecodeStatus::kOk;
  return end;
}

void EncodeMessage(const Message& m, std::vector<uint8_t>& out) {
  std::visit(
      [&out, &m](const auto& message) {
        auto copy = message;
        if constexpr (std::is_same_v<std::decay_t<decltype(message)>, EntityUpdate>) {
          copy.typeByte = static_cast<uint8_t>(copy.typeByte | UPDATEENTITY);
          out.push_back(copy.typeByte);
        } else {
          out.push_back(static_cast<uint8_t>(m.index()));
        }
        Writer w(out);
        Fields(w, copy);
      },
      m);
}

std::string_view MessageName(const Message& m) { return kNames[m.index()]; }

uint8_t MessageCode(const Message& m) {
  if (const EntityUpdate* e = std::get_if<EntityUpdate>(&m)) return static_cast<uint8_t>(e->typeByte | UPDATEENTITY);
  return static_cast<uint8_t>(m.index());
}

}  // namespace kel::msg
