// One field list per message, run by a reader and by a writer, so that the
// decoder and the encoder of a message cannot drift apart.
#include "message/message.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "message/fields.h"
#include "message/map_name.h"

namespace kel::msg {
namespace {

// Reads fields from a bounded span. A byte at or past the end reads as
// `missing` (0xFF) and the position still moves on, so that a cut message
// ends where the parser's reader ends it; Cut() tells that it happened.
class Reader {
 public:
  // Caches the coordinate encoding and the angle width so that Coord and Angle do not ask the
  // protocol again for each field; `missing` is the value that every byte past the end reads as.
  Reader(ByteSpan span, size_t pos, const Protocol& protocol, uint8_t missing = 0xFF)
      : data_(span.data),
        size_(span.size),
        pos_(pos),
        protocol_(protocol),
        coords_(protocol.Coords()),
        angleBytes_(static_cast<size_t>(AngleBytes(protocol.Angles()))),
        missing_(missing) {}

  const Protocol& protocol() const { return protocol_; }
  size_t Pos() const { return pos_; }
  // Strictly greater: each read past the end still advances the position, so a message whose last
  // byte is the span's last byte is whole, and one byte short makes it cut.
  bool Cut() const { return pos_ > size_; }

  void U8(uint8_t& v) { v = Get(); }
  void U16(uint16_t& v) { v = static_cast<uint16_t>(Word<2>()); }
  template <class T>
  [[gnu::always_inline]] void Int(std::string_view, T& v) {
    // Goes through the unsigned type so the loaded word's low bytes keep their bits: the 16-bit
    // word 0xFFFE gives -2 for an int16_t. Load accepts only 1, 2 or 4 bytes, so T must have one
    // of those sizes.
    v = static_cast<T>(static_cast<std::make_unsigned_t<T>>(Word<sizeof(T)>()));
  }
  template <class T>
  void Mask(std::string_view name, T& v) {
    Int(name, v);
  }
  template <class T>
  [[gnu::always_inline]] void Byte(std::string_view, T& v) {
    v = static_cast<T>(Get());
  }
  void Float(std::string_view, uint32_t& bits) { bits = Word<4>(); }
  [[gnu::always_inline]] void Coord(std::string_view, int32_t& v) {
    if (coords_ == CoordEncoding::k16) {
      v = static_cast<int16_t>(Word<2>());
    } else if (coords_ == CoordEncoding::k24) {
      // A 24-bit coordinate is a signed 16-bit whole part times 256 plus an unsigned fraction
      // byte: bytes FF FF 80 give -1 * 256 + 128 = -128.
      const auto whole = static_cast<int16_t>(Word<2>());
      v = whole * 256 + Get();
    } else {
      // Both the 32-bit and the float encodings read four bytes, kept as stored.
      v = static_cast<int32_t>(Word<4>());
    }
  }
  [[gnu::always_inline]] void Angle(std::string_view, uint32_t& v) {
    if (angleBytes_ == 1)
      v = Get();
    else
      v = angleBytes_ == 2 ? Word<2>() : Word<4>();
  }
  // Up to a zero byte; a string cut by the end ends one past the end.
  void Str(std::string_view, std::string_view& s) {
    // At or past the end the string is empty and the position still moves on by one, so Cut()
    // reports the message.
    if (pos_ >= size_) {
      s = {};
      ++pos_;
      return;
    }
    const uint8_t* start = data_ + pos_;
    const size_t left = size_ - pos_;
    const void* zero = std::memchr(start, 0, left);
    // Without a zero the string runs to the end and the position lands one past it, which makes
    // the message cut.
    const size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - start) : left;
    s = std::string_view(reinterpret_cast<const char*>(start), length);
    pos_ += length + 1;
  }
  void List(std::string_view name, StringList& list) {
    // Both ends are clamped to the span so `raw` never points past the data. The loop stops at the
    // first empty entry: "a\0b\0\0" gives two names and a `raw` of five bytes, its closing zero
    // included.
    const size_t start = pos_ < size_ ? pos_ : size_;
    std::string_view entry;
    do {
      Str(name, entry);
    } while (!entry.empty());
    const size_t end = pos_ < size_ ? pos_ : size_;
    list.raw = std::string_view(reinterpret_cast<const char*>(data_ + start), end - start);
  }
  void ChannelEntity(int16_t& v) { Int("", v); }
  void UpdateBits(EntityUpdate& m) { UpdateMaskBytes(*this, m); }
  void ClientBits(ClientData& m) { ClientMaskBytes(*this, m); }

 private:
  [[gnu::always_inline]] uint8_t Get() {
    // Advances even past the end, which is what lets Pos() and Cut() measure a cut message.
    const size_t at = pos_++;
    return at < size_ ? data_[at] : missing_;
  }
  template <size_t kBytes>
  [[gnu::always_inline]] uint32_t Word() {
    if (pos_ + kBytes <= size_) {  // the usual case: all there
      const uint8_t* p = data_ + pos_;
      pos_ += kBytes;
      return Load<kBytes>(p);
    }
    // Fewer than kBytes left: each byte goes through Get, so the missing ones read as `missing_`
    // while the real ones keep their places; a 2-byte word with one byte left is that byte, then
    // 0xFF above it.
    uint8_t cut[kBytes];
    for (uint8_t& b : cut) b = Get();
    return Load<kBytes>(cut);
  }
  template <size_t kBytes>
  [[gnu::always_inline]] static uint32_t Load(const uint8_t* p) {
    static_assert(kBytes == 1 || kBytes == 2 || kBytes == 4);
    if constexpr (kBytes == 1) return p[0];
    if constexpr (kBytes == 2) return codec::LoadShort(p);
    return codec::LoadLong(p);
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_;
  Protocol protocol_;
  CoordEncoding coords_;
  size_t angleBytes_;
  uint8_t missing_;
};

// Appends fields, little-endian, as the reader reads them.
class Writer {
 public:
  Writer(std::vector<uint8_t>& out, const Protocol& protocol) : out_(out), protocol_(protocol) {}

  const Protocol& protocol() const { return protocol_; }

  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) { Word(v, 2); }
  template <class T>
  void Int(std::string_view, T v) {
    // Widening through the unsigned type avoids sign extension; Word then keeps only the low
    // sizeof(T) bytes, so -2 as int16_t is written FE FF.
    Word(static_cast<uint32_t>(static_cast<std::make_unsigned_t<T>>(v)), sizeof(T));
  }
  template <class T>
  void Mask(std::string_view name, T v) {
    Int(name, v);
  }
  template <class T>
  void Byte(std::string_view, T v) {
    // Only the low byte is kept; the field lists choose Byte when the large-value flag bit is
    // clear.
    out_.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  void Float(std::string_view, uint32_t bits) { Word(bits, 4); }
  void Coord(std::string_view, int32_t v) {
    switch (protocol_.Coords()) {
      case CoordEncoding::k16:
        Word(static_cast<uint32_t>(v), 2);
        return;
      case CoordEncoding::k24:
        // The inverse of the reader's 24-bit form: -128 is written as the whole part -1 (FF FF),
        // then the fraction byte 0x80.
        Word(static_cast<uint32_t>(v >> 8), 2);
        U8(static_cast<uint8_t>(v & 0xFF));
        return;
      case CoordEncoding::k32:
      case CoordEncoding::kFloat:
        Word(static_cast<uint32_t>(v), 4);
        return;
    }
  }
  // The angle width the reader also uses, so both sides agree for every protocol.
  void Angle(std::string_view, uint32_t v) { Word(v, static_cast<size_t>(AngleBytes(protocol_.Angles()))); }
  // A zero inside the view would end the string early when read back, so
  // the string is written up to it.
  void Str(std::string_view, std::string_view s) {
    // When no zero is found, find gives npos and substr takes the whole view.
    const size_t zero = s.find('\0');
    const std::string_view text = s.substr(0, zero);
    out_.insert(out_.end(), text.begin(), text.end());
    out_.push_back(0);
  }
  void List(std::string_view name, const StringList& list) {
    size_t pos = 0;
    std::string_view entry;
    while (NextName(list, &pos, &entry)) Str(name, entry);
    out_.push_back(0);
  }
  void ChannelEntity(int16_t v) { Int("", v); }
  void UpdateBits(EntityUpdate& m) { UpdateMaskBytes(*this, m); }
  void ClientBits(ClientData& m) { ClientMaskBytes(*this, m); }

 private:
  void Word(uint32_t v, size_t bytes) {
    uint8_t word[4];
    // StoreLong fills four bytes, low byte first, so keeping the first `bytes` of them writes the
    // value's low bytes.
    codec::StoreLong(word, v);
    for (size_t k = 0; k < bytes; ++k) out_.push_back(word[k]);
  }
  std::vector<uint8_t>& out_;
  Protocol protocol_;
};

// Runs the writer and notes where the bytes of the first field of a name lie.
class FieldFinder {
 public:
  // Shares `out` with the writer, so the recorded offsets count from the start of the whole
  // encoding, type byte included.
  FieldFinder(std::vector<uint8_t>& out, const Protocol& protocol, std::string_view name)
      : out_(out), writer_(out, protocol), name_(name) {}

  const Protocol& protocol() const { return writer_.protocol(); }
  template <class T>
  void Int(std::string_view name, T v) {
    Note(name, [&] { writer_.Int(name, v); });
  }
  template <class T>
  void Mask(std::string_view name, T v) {
    Note(name, [&] { writer_.Mask(name, v); });
  }
  template <class T>
  void Byte(std::string_view name, T v) {
    Note(name, [&] { writer_.Byte(name, v); });
  }
  void Float(std::string_view name, uint32_t bits) {
    Note(name, [&] { writer_.Float(name, bits); });
  }
  void Coord(std::string_view name, int32_t v) {
    Note(name, [&] { writer_.Coord(name, v); });
  }
  void Angle(std::string_view name, uint32_t v) {
    Note(name, [&] { writer_.Angle(name, v); });
  }
  void Str(std::string_view name, std::string_view s) {
    Note(name, [&] { writer_.Str(name, s); });
  }
  void List(std::string_view name, const StringList& list) {
    Note(name, [&] { writer_.List(name, list); });
  }
  // Written without a name, so this field can never be the one found.
  void ChannelEntity(int16_t v) { writer_.ChannelEntity(v); }
  // The mask bytes, as the text form names them.
  void UpdateBits(EntityUpdate& m) {
    Note("mask", [&] { writer_.UpdateBits(m); });
  }
  void ClientBits(ClientData& m) {
    Note("mask", [&] { writer_.ClientBits(m); });
  }

  bool found = false;
  FieldBytes at;

 private:
  template <class Write>
  void Note(std::string_view name, Write write) {
    // The write always happens, so fields after the match still land; only the first field
    // carrying the name is recorded.
    const size_t begin = out_.size();
    write();
    if (found || name != name_) return;
    found = true;
    at = FieldBytes{begin, out_.size()};
  }
  std::vector<uint8_t>& out_;
  Writer writer_;
  std::string_view name_;
};

// Kind constants are used directly as variant indices, so these checks pin the variant's order at
// compile time.
static_assert(std::is_same_v<std::variant_alternative_t<kEntityUpdateKind, Message>, EntityUpdate>);
static_assert(std::is_same_v<std::variant_alternative_t<SELLSCREEN, Message>, SellScreen>);
static_assert(std::is_same_v<std::variant_alternative_t<CLIENTDATA, Message>, ClientData>);
static_assert(std::is_same_v<std::variant_alternative_t<TEMP_ENTITY, Message>, TempEntity>);

// One name per variant alternative, in the variant's order, looked up by Message::index().
constexpr std::string_view kNames[] = {
    "bad",
    "nop",
    "disconnect",
    "update_stat",
    "version",
    "set_view",
    "sound",
    "time",
    "print",
    "stuff_text",
    "set_angle",
    "server_info",
    "light_style",
    "update_name",
    "update_frags",
    "client_data",
    "stop_sound",
    "update_colors",
    "particle",
    "damage",
    "spawn_static",
    "spawn_binary",
    "spawn_baseline",
    "temp_entity",
    "set_pause",
    "signon_num",
    "center_print",
    "killed_monster",
    "found_secret",
    "spawn_static_sound",
    "intermission",
    "finale",
    "cd_track",
    "sell_screen",
    "cut_scene",
    "sky_box",
    "background_flash",
    "fog",
    "spawn_baseline2",
    "spawn_static2",
    "spawn_static_sound2",
    "achievement",
    "local_sound",
    "entity_update",
};
static_assert(std::size(kNames) == std::variant_size_v<Message>);

// Decoder and skipper tables cover only the kinds that have a code in kKindCodes; entity updates
// are dispatched by their type bit instead.
constexpr size_t kCodedKinds = std::size(kKindCodes);

using DecodeFn = void (*)(Reader&, Message&);
using EndFn = void (*)(Reader&);

template <size_t I>
void DecodeInto(Reader& r, Message& out) {
  // Emplaces a default alternative and reads into it; its string fields are views into the block's
  // bytes and last only as long as they do.
  Fields(r, out.emplace<I>());
}
template <size_t I>
void SkipOver(Reader& r) {
  // Reads into a throwaway message only to move the reader's position past the fields.
  std::variant_alternative_t<I, Message> m{};
  Fields(r, m);
}

// Built at compile time: one function pointer per kind, so dispatch is a single indexed call.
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
  // Returns false past the end and on an empty entry, the one that ends the list. For "a\0\0" the
  // first call gives "a" with pos 2, and the second gives "" and false. Without a zero an entry
  // runs to the end of `raw`.
  if (*pos >= list.raw.size()) return false;
  const size_t zero = list.raw.find('\0', *pos);
  const size_t end = zero == std::string_view::npos ? list.raw.size() : zero;
  *name = list.raw.substr(*pos, end - *pos);
  *pos = end + 1;
  return !name->empty();
}

std::string_view FirstModel(const ServerInfo& info) {
  size_t pos = 0;
  std::string_view first;
  // An empty view when the models list has no entry.
  return NextName(info.models, &pos, &first) ? first : std::string_view();
}

std::string MapName(const ServerInfo& info) { return msg::MapName(FirstModel(info)); }

void AppendName(std::vector<uint8_t>& storage, std::string_view name) {
  // The writer's string rule applies: the name is cut at any embedded zero and given its own zero.
  // Strings do not depend on the protocol.
  Writer w(storage, kDefaultProtocol);
  w.Str("", name);
}

void AppendListEnd(std::vector<uint8_t>& storage) { storage.push_back(0); }

// An offset at or past the end is a cut message that ends where it starts.
Decoded DecodeMessage(ByteSpan block, size_t offset, const Protocol& protocol, uint8_t missing) {
  Decoded d;
  if (offset >= block.size) {
    d.status = DecodeStatus::kCut;
    d.end = offset;
    return d;
  }
  const uint8_t type = block.data[offset];
  const uint8_t* p = block.data + offset;
  const size_t available = block.size - offset;
  // The commonest messages of protocol 15, whole in the span: read by the
  // walkers' readers, which the tests hold equal to the field lists.
  if (protocol.version == kProtocol15 && available >= 2) {
    // Takes the direct decoder only when the length known from the first two bytes fits whole;
    // transparency updates and short spans go through the field reader.
    if ((type & UPDATEENTITY) && !HasTransparency(type, p[1]) && EntityUpdateLength(type, p[1]) <= available) {
      d.end = offset + DecodeEntityUpdate(p, d.message.emplace<EntityUpdate>());
      return d;
    }
    if (type == CLIENTDATA && available >= 3 &&
        ClientDataLength(static_cast<uint16_t>(codec::LoadShort(p + 1))) <= available) {
      d.end = offset + DecodeClientData(p, d.message.emplace<ClientData>());
      return d;
    }
  }
  // Reading starts after the type byte.
  Reader r(block, offset + 1, protocol, missing);
  // A type byte with the UPDATEENTITY bit set is an entity update whatever its other bits are;
  // they are kept in typeByte so that UpdateMaskBytes sees kUpdateMoreBits.
  if (type & UPDATEENTITY) {
    EntityUpdate& m = d.message.emplace<EntityUpdate>();
    m.typeByte = type;
    Fields(r, m);
  } else if (const size_t kind = kKindOfCode[type]; kind != kNoKind) {
    kDecoders[kind](r, d.message);
  } else {
    // An unknown type consumes only its type byte, so `end` still moves past it.
    d.status = DecodeStatus::kUnknown;
    d.end = offset + 1;
    return d;
  }
  // For a cut message the end lies past the span, as far as the fields asked.
  d.end = r.Pos();
  d.status = r.Cut() ? DecodeStatus::kCut : DecodeStatus::kOk;
  return d;
}

namespace {

// The end of a message whose length only its fields tell: kept apart from
// MessageEnd's fast paths.
[[gnu::noinline]] size_t MeasuredEnd(ByteSpan block, size_t offset, const Protocol& protocol, size_t kind) {
  // Uses the reader's default fill of 0xFF for bytes past the end.
  Reader r(block, offset + 1, protocol);
  if (kind == kEntityUpdateKind) {
    EntityUpdate m;
    m.typeByte = block.data[offset];
    Fields(r, m);
  } else {
    kSkippers[kind](r);
  }
  return r.Pos();
}

}  // namespace

namespace {

// Every case but the fast one of MessageEnd below.
[[gnu::noinline]] size_t SlowMessageEnd(ByteSpan block, size_t offset, const Protocol& protocol, DecodeStatus* status) {
  if (offset >= block.size) {
    *status = DecodeStatus::kCut;
    return offset;
  }
  const uint8_t type = block.data[offset];
  const size_t kind = (type & UPDATEENTITY) ? kEntityUpdateKind : kKindOfCode[type];
  if (kind == kNoKind) {
    *status = DecodeStatus::kUnknown;
    return offset + 1;
  }
  // A known length of 0 means the leading bytes do not fix the length, so the fields are run to
  // find it.
  const size_t known = KnownLength(block.data + offset, block.size - offset, protocol);
  const size_t end = known != 0 ? offset + known : MeasuredEnd(block, offset, protocol, kind);
  *status = end > block.size ? DecodeStatus::kCut : DecodeStatus::kOk;
  return end;
}

}  // namespace

// The walkers' hot path: a message of protocol 15 whose type byte and mask
// give its length, with no call.
size_t MessageEnd(ByteSpan block, size_t offset, const Protocol& protocol, DecodeStatus* status) {
  if (offset < block.size && protocol.version == kProtocol15) {
    const uint8_t* p = block.data + offset;
    const size_t available = block.size - offset;
    size_t known = 0;
    if (p[0] & UPDATEENTITY) {
      // A second mask byte past the end reads as 0xFF, as the field reader
      // does; so would a transparency kind's missing bytes, never 2.
      const uint8_t moreBits = available > 1 ? p[1] : uint8_t{0xFF};
      // The length follows from the type byte and the second mask byte; transparency adds the
      // fullbright field only when its kind is 2.0.
      known = EntityUpdateLength(p[0], moreBits);
      if (HasTransparency(p[0], moreBits)) known += FullbrightLength(p, available, known);
    } else {
      known = KnownLength(p, available);  // 0 for the unknown types too
    }
    // A length of 0 falls through to the slow path, which repeats the checks under any protocol.
    if (known != 0) {
      *status = known > available ? DecodeStatus::kCut : DecodeStatus::kOk;
      return offset + known;
    }
  }
  return SlowMessageEnd(block, offset, protocol, status);
}

void EncodeMessage(const Message& m, const Protocol& protocol, std::vector<uint8_t>& out) {
  std::visit(
      [&out, &m, &protocol](const auto& message) {
        // Fields takes a mutable message and ClientMaskBytes writes the mask back, so a copy
        // leaves the caller's message untouched.
        auto copy = message;
        out.push_back(MessageCode(m));
        Writer w(out, protocol);
        Fields(w, copy);
      },
      m);
}

bool FindField(const Message& m, const Protocol& protocol, std::string_view name, FieldBytes* at) {
  // The encoding is built only to measure it: offsets count from the type byte at 0, and *at stays
  // unchanged when no field has the name.
  std::vector<uint8_t> bytes;
  return std::visit(
      [&](const auto& message) {
        auto copy = message;
        bytes.push_back(MessageCode(m));
        FieldFinder finder(bytes, protocol, name);
        Fields(finder, copy);
        if (finder.found) *at = finder.at;
        return finder.found;
      },
      m);
}

Protocol ProtocolOf(const Protocol& before, const Message& m) {
  // A server info sets both version and flags; a version message changes only the version and
  // keeps the earlier flags.
  if (const auto* info = std::get_if<ServerInfo>(&m)) return Protocol{info->version, info->flags};
  if (const auto* version = std::get_if<Version>(&m)) return Protocol{version->version, before.flags};
  return before;
}

std::string_view MessageName(const Message& m) { return kNames[m.index()]; }
// Out of range gives an empty view instead of indexing past the table.
std::string_view KindName(size_t kind) { return kind < std::size(kNames) ? kNames[kind] : std::string_view(); }

uint8_t MessageCode(const Message& m) {
  // An entity update's code is its stored type byte with the entity bit forced on, so its mask
  // bits in that byte come back as they were.
  if (const EntityUpdate* e = std::get_if<EntityUpdate>(&m)) return static_cast<uint8_t>(e->typeByte | UPDATEENTITY);
  return kKindCodes[m.index()];
}

}  // namespace kel::msg
