// The text form of a message: the message layer's one field list run by a
// printer and by a reader, so that the text and the bytes cannot drift.
#include "textform/message_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "message/demo_reader.h"
#include "message/fields.h"
#include "message/message.h"

namespace kel::textform {
namespace {

using namespace kel::msg;

// What a reader's message calls a coordinate and an angle of each stepped
// encoding, made once.
const std::string kCoordKinds[] = {"coordinate (" + std::string(CoordRange(CoordEncoding::k16)) + ")",
                                   "coordinate (" + std::string(CoordRange(CoordEncoding::k24)) + ")"};
const std::string kAngleKind = "angle (" + std::string(kAngleRange) + ")";

// The longest field name plus " =".
constexpr size_t kFieldRoom = 16 + kMaxNumberText;

// Writes " name=value" for each field.
class Printer {
 public:
  Printer(OutputBuffer& out, const Protocol& protocol)
      : out_(out), protocol_(protocol), coords_(protocol.Coords()), angles_(protocol.Angles()) {}

  const Protocol& protocol() const { return protocol_; }
  template <class T>
  [[gnu::always_inline]] void Int(std::string_view name, T& value) {
    char* p = Name(name, kFieldRoom);
    out_.Commit(AppendInt(p, value));
  }
  template <class T>
  [[gnu::always_inline]] void Byte(std::string_view name, T& value) {
    Int(name, value);
  }
  template <class T>
  [[gnu::always_inline]] void Mask(std::string_view name, T& value) {
    char* p = Name(name, kFieldRoom);
    out_.Commit(AppendHexInt(p, static_cast<std::make_unsigned_t<T>>(value)));
  }
  [[gnu::always_inline]] void Coord(std::string_view name, int32_t& raw) {
    char* p = Name(name, kFieldRoom);
    out_.Commit(coords_ == CoordEncoding::k16 ? AppendCoord(p, static_cast<int16_t>(raw))
                                              : AppendCoordAs(p, raw, coords_));
  }
  [[gnu::always_inline]] void Angle(std::string_view name, uint32_t& raw) {
    char* p = Name(name, kFieldRoom);
    out_.Commit(angles_ == AngleEncoding::k8 ? AppendAngle(p, static_cast<uint8_t>(raw))
                                             : AppendAngleAs(p, raw, angles_));
  }
  [[gnu::always_inline]] void Float(std::string_view name, uint32_t& bits) {
    out_.Commit(AppendFloat(Name(name, kFieldRoom), bits));
  }
  void Str(std::string_view name, std::string_view& text) {
    out_.Commit(AppendQuoted(Name(name, kFieldRoom + QuotedRoom(text.size())), text));
  }
  // ["name","name"]: the names before the list's empty terminator.
  void List(std::string_view name, StringList& list) {
    char* p = Name(name, kFieldRoom + QuotedRoom(list.raw.size()) + 2);
    *p++ = '[';
    size_t pos = 0;
    std::string_view entry;
    for (bool first = true; NextName(list, &pos, &entry); first = false) {
      if (!first) *p++ = ',';
      p = AppendQuoted(p, entry);
    }
    *p++ = ']';
    out_.Commit(p);
  }
  void ChannelEntity(int16_t& value) {
    const auto word = static_cast<uint16_t>(value);
    int channel = word & 7;
    int entity = word >> 3;
    Int("channel", channel);
    Int("entity", entity);
  }
  void UpdateBits(EntityUpdate& m) {
    uint32_t mask = m.Mask();
    Mask("mask", mask);
  }
  void ClientBits(ClientData& m) { Mask("mask", m.mask); }

 private:
  [[gnu::always_inline]] char* Name(std::string_view name, size_t room) {
    char* p = out_.Reserve(room);
    *p++ = ' ';
    std::memcpy(p, name.data(), name.size());
    p[name.size()] = '=';
    return p + name.size() + 1;
  }
  OutputBuffer& out_;
  Protocol protocol_;
  CoordEncoding coords_;
  AngleEncoding angles_;
};

// The fields of one line, read before the message is: a field's value is a
// word, a quoted string or a list of them, unescaped into storage that lives
// as long as the reader.
struct FieldText {
  std::string_view name;
  std::string_view value;
  size_t column = 0;  // where the name starts
  bool used = false;
};

class FieldReader {
 public:
  FieldReader(LineScanner& scan, const Protocol& protocol) : scan_(scan), protocol_(protocol) {}

  const Protocol& protocol() const { return protocol_; }

  // Thrown while reading in order when the line's next field is not the one
  // asked for, so the line is read again the general way.
  struct OutOfOrder {};

  // Reads each field as the message asks for it, from where the scanner
  // stands: one pass over a line whose fields come in the field list's
  // order, as written lines' do.
  void InOrder() {
    ordered_ = true;
    count_ = 0;
    slot_ = 0;
  }

  // Reads the line's fields; `known` are every field name `message` can have.
  void Collect(std::string_view message, const std::vector<std::string_view>& known) {
    ordered_ = false;
    count_ = 0;
    slot_ = 0;
    cursor_ = 0;
    known_ = &known;
    byId_.fill(0);
    while (!scan_.AtEnd()) {
      const std::string_view name = scan_.FieldName();
      const size_t column = scan_.TokenStart();
      const size_t id = IdOf(name);
      if (id == known.size()) scan_.FailAt(column, "no field '" + std::string(name) + "' in " + std::string(message));
      if (byId_[id] != 0) scan_.FailAt(column, "field '" + std::string(name) + "' given twice");
      fields_[count_] = {name, ValueText(), column, false};
      byId_[id] = static_cast<uint8_t>(++count_);
    }
    cursor_ = 0;
  }

  template <class T>
  void Int(std::string_view name, T& value, int64_t min = std::numeric_limits<T>::min(),
           int64_t max = std::numeric_limits<T>::max()) {
    if (ordered_) {
      int64_t v = 0;
      if (ParseInt(NextWord(name), min, max, &v) != ValueStatus::kOk) throw OutOfOrder{};
      value = static_cast<T>(v);
      return;
    }
    const FieldText& f = Find(name);
    int64_t v = 0;
    Check(f, ParseInt(f.value, min, max, &v), "integer", min, max);
    value = static_cast<T>(v);
  }
  template <class T>
  void Byte(std::string_view name, T& value) {
    Int(name, value, 0, 255);
  }
  // Masks and bit sets: any value of the field's width, signed or not.
  template <class T>
  void Mask(std::string_view name, T& value) {
    using U = std::make_unsigned_t<T>;
    value = static_cast<T>(static_cast<U>(
        Bits(Find(name), std::numeric_limits<std::make_signed_t<T>>::min(), std::numeric_limits<U>::max())));
  }
  void Coord(std::string_view name, int32_t& raw) {
    if (ordered_) {
      if (ParseCoordAs(NextWord(name), protocol_.Coords(), &raw) != ValueStatus::kOk) throw OutOfOrder{};
      return;
    }
    const FieldText& f = Find(name);
    Check(f, ParseCoordAs(f.value, protocol_.Coords(), &raw), CoordKind());
  }
  void Angle(std::string_view name, uint32_t& raw) {
    if (ordered_) {
      if (ParseAngleAs(NextWord(name), protocol_.Angles(), &raw) != ValueStatus::kOk) throw OutOfOrder{};
      return;
    }
    const FieldText& f = Find(name);
    Check(f, ParseAngleAs(f.value, protocol_.Angles(), &raw), AngleKind());
  }
  void Float(std::string_view name, uint32_t& bits) {
    if (ordered_) {
      if (ParseFloat(NextWord(name), &bits) != ValueStatus::kOk) throw OutOfOrder{};
      return;
    }
    const FieldText& f = Find(name);
    Check(f, ParseFloat(f.value, &bits), "float");
  }
  void Str(std::string_view name, std::string_view& text) {
    const FieldText& f = Find(name);
    if (f.value.data() == nullptr || quotedKind_[Index(f)] != Kind::kString)
      scan_.FailAt(ValueColumn(f), "a quoted string expected");
    text = f.value;
  }
  void List(std::string_view name, StringList& list) {
    const FieldText& f = Find(name);
    if (quotedKind_[Index(f)] != Kind::kList) scan_.FailAt(ValueColumn(f), "a list of names expected, [\"a\",\"b\"]");
    list.raw = f.value;
  }
  void ChannelEntity(int16_t& value) {
    int channel = 0;
    int entity = 0;
    Int("channel", channel, 0, 7);
    Int("entity", entity, 0, 8191);
    value = static_cast<int16_t>(static_cast<uint16_t>(entity << 3 | channel));
  }
  // The stored mask: the type byte's bits 0-6 and the mask bytes after it,
  // each of which the bit before it announces.
  void UpdateBits(EntityUpdate& m) {
    const FieldText& f = Find("mask");
    const uint32_t mask = MaskBytes(f, 0, msg::kUpdateMoreBits, msg::kUpdateExtend1, msg::kUpdateExtend2);
    if (mask & msg::kUpdateSignal)
      scan_.FailAt(ValueColumn(f), "mask bit 0x80 marks the message; it is not a field bit");
    m.typeByte = static_cast<uint8_t>(msg::UPDATEENTITY | (mask & 0x7F));
    m.moreBits = static_cast<uint8_t>(mask >> 8);
    m.extend1 = static_cast<uint8_t>(mask >> 16);
    m.extend2 = static_cast<uint8_t>(mask >> 24);
  }
  void ClientBits(ClientData& m) {
    const FieldText& f = Find("mask");
    // Like any 16-bit field, the mask of protocol 15 may be given negative.
    m.mask = MaskBytes(f, protocol_.Extended() ? INT32_MIN : INT16_MIN, 0, msg::kClientExtend1, msg::kClientExtend2);
  }

  // After the message's fields were read: a field left over is one its
  // mask, index or type leaves out.
  void CheckAllUsed() {
    for (size_t k = 0; k < count_; ++k)
      if (!fields_[k].used)
        scan_.FailAt(fields_[k].column, "field '" + std::string(fields_[k].name) +
                                            "' is not stored with these values (its mask bit, index or type "
                                            "leaves it out)");
  }

 private:
  enum class Kind : uint8_t { kWord, kString, kList };

  std::string_view ValueText() {
    const size_t index = count_;
    if (scan_.AtQuote()) {
      quotedKind_[index] = Kind::kString;
      std::string& store = Slot();
      const size_t start = store.size();
      scan_.Value(&store);
      return std::string_view(store).substr(start);
    }
    const std::string_view word = scan_.PeekChar() == '[' ? std::string_view() : scan_.Value(&unused_);
    if (word.data() != nullptr) {
      quotedKind_[index] = Kind::kWord;
      return word;
    }
    quotedKind_[index] = Kind::kList;
    return ListText();
  }

  // ["a","b"] into the names each followed by a zero, and the list's end.
  std::string_view ListText() {
    std::string& store = Slot();
    scan_.Skip(1);
    if (scan_.PeekChar() != ']') {
      for (;;) {
        if (scan_.PeekChar() != '"') scan_.FailAt(scan_.Position(), "a quoted name expected in the list");
        const size_t start = store.size();
        scan_.Quoted(&store);
        if (store.size() == start) scan_.FailAt(scan_.TokenStart(), "a name in a list cannot be empty");
        store.push_back('\0');
        if (scan_.PeekChar() == ',') {
          scan_.Skip(1);
          continue;
        }
        break;
      }
    }
    if (scan_.PeekChar() != ']') scan_.FailAt(scan_.Position(), "',' or ']' expected in the list");
    scan_.Skip(1);
    store.push_back('\0');
    scan_.ExpectSeparator();
    return store;
  }

  std::string& Slot() {
    if (slot_ == slots_.size()) scan_.FailAt(scan_.Position(), "too many strings on one line");
    std::string& s = slots_[slot_++];
    s.clear();
    return s;
  }

  // The message asks for its fields in the order of the known names, so the
  // search starts where the last one was found.
  FieldText& Find(std::string_view name) {
    if (ordered_) return Next(name);
    const size_t id = IdOf(name);
    const uint8_t slot = id < byId_.size() ? byId_[id] : 0;
    if (slot == 0) scan_.FailAt(scan_.Position(), "field '" + std::string(name) + "' missing");
    FieldText& f = fields_[slot - 1u];
    f.used = true;
    return f;
  }
  // In order, a number's text: the next field must be `name`, its value a
  // word (anything else is a fault the general reading names).
  std::string_view NextWord(std::string_view name) {
    std::string_view word;
    if (!scan_.NextFieldIs(name) || !scan_.WordValue(&word)) throw OutOfOrder{};
    return word;
  }
  FieldText& Next(std::string_view name) {
    if (count_ == fields_.size() || !scan_.NextFieldIs(name)) throw OutOfOrder{};
    FieldText& f = fields_[count_];
    f.name = name;
    f.column = scan_.TokenStart();
    f.used = true;
    if (scan_.WordValue(&f.value))
      quotedKind_[count_] = Kind::kWord;
    else
      f.value = ValueText();
    ++count_;
    return f;
  }
  static bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.data() == b.data()) return true;  // the field list's own name, as a message asks for it
    for (size_t k = 0; k < a.size(); ++k)
      if (a[k] != b[k]) return false;
    return true;
  }
  // The name's place among the known names (their count when unknown). Lines
  // and field lists mostly follow the same order, so the search starts just
  // after the last name found.
  size_t IdOf(std::string_view name) {
    const std::vector<std::string_view>& known = *known_;
    const size_t n = known.size();
    for (size_t k = 0; k < n; ++k) {
      const size_t id = cursor_ + k < n ? cursor_ + k : cursor_ + k - n;
      if (SameName(known[id], name)) {
        cursor_ = id + 1 < n ? id + 1 : 0;
        return id;
      }
    }
    return n;
  }
  size_t Index(const FieldText& f) const { return static_cast<size_t>(&f - fields_.data()); }
  size_t ValueColumn(const FieldText& f) const { return f.column + f.name.size() + 1; }

  [[gnu::always_inline]] void Check(const FieldText& f, ValueStatus status, std::string_view kind, int64_t min = 0,
                                    int64_t max = 0) {
    if (status == ValueStatus::kOk && quotedKind_[Index(f)] == Kind::kWord) return;
    Fail(f, status, kind, min, max);
  }
  [[noreturn, gnu::noinline]] void Fail(const FieldText& f, ValueStatus status, std::string_view kind, int64_t min,
                                        int64_t max) {
    std::string what = std::string(f.name) + ": ";
    if (status == ValueStatus::kRange) {
      what += "out of range";
      if (min != max) what += " (" + std::to_string(min) + " to " + std::to_string(max) + ")";
    } else {
      what += "not a valid " + std::string(kind);
    }
    scan_.FailAt(ValueColumn(f), what);
  }

  // A mask of up to four bytes: the second needs `second` (0: always
  // there), the third `third` and the fourth `fourth`, and the third and
  // fourth exist only in the protocols that extend masks.
  uint32_t MaskBytes(const FieldText& f, int64_t min, uint32_t second, uint32_t third, uint32_t fourth) {
    const uint32_t max = protocol_.Extended() ? 0xFFFFFFFFu : 0xFFFFu;
    const uint32_t mask = static_cast<uint32_t>(Bits(f, min, max)) & max;
    if (second != 0 && (mask & 0xFF00u) != 0 && (mask & second) == 0)
      scan_.FailAt(ValueColumn(f), "mask bits 0x100 and up need bit " + HexText(second) + " (a second mask byte)");
    if ((mask & 0xFF0000u) != 0 && (mask & third) == 0)
      scan_.FailAt(ValueColumn(f), "mask bits 0x10000 and up need bit " + HexText(third) + " (a third mask byte)");
    if ((mask & 0xFF000000u) != 0 && (mask & fourth) == 0)
      scan_.FailAt(ValueColumn(f), "mask bits 0x1000000 and up need bit " + HexText(fourth) + " (a fourth mask byte)");
    return mask;
  }
  static std::string HexText(uint32_t v) {
    char text[kMaxNumberText];
    return std::string(text, AppendHexInt(text, v));
  }
  int64_t Bits(const FieldText& f, int64_t min, uint64_t max) {
    int64_t v = 0;
    Check(f, ParseInt(f.value, min, static_cast<int64_t>(max), &v), "integer", min, static_cast<int64_t>(max));
    return v;
  }
  std::string_view CoordKind() const {
    switch (protocol_.Coords()) {
      case CoordEncoding::k16:
        return kCoordKinds[0];
      case CoordEncoding::k24:
        return kCoordKinds[1];
      case CoordEncoding::k32:
        return "coordinate (sixteenths in 32 bits)";
      case CoordEncoding::kFloat:
        break;
    }
    return "coordinate (a float)";
  }
  std::string_view AngleKind() const {
    if (protocol_.Angles() == AngleEncoding::kFloat) return "angle (a float)";
    return kAngleKind;
  }

  LineScanner& scan_;
  Protocol protocol_;
  // A message has at most 32 field names, so a line holds at most 32 fields.
  // Only the first count_ are the line's; kept from line to line so that a
  // reader costs no clearing of them.
  static thread_local std::array<FieldText, 32> fields_;
  static thread_local std::array<Kind, 32> quotedKind_;
  std::array<uint8_t, 32> byId_{};  // field index + 1 for each known name given
  const std::vector<std::string_view>* known_ = nullptr;
  size_t cursor_ = 0;
  size_t count_ = 0;
  // Kept from line to line, so strings cost no allocation once warm.
  static thread_local std::array<std::string, 4> slots_;
  size_t slot_ = 0;
  std::string unused_;
  bool ordered_ = false;
};

thread_local std::array<std::string, 4> FieldReader::slots_;
thread_local std::array<FieldText, 32> FieldReader::fields_;
thread_local std::array<FieldReader::Kind, 32> FieldReader::quotedKind_;

// Message names to their kinds in the variant: an open table several times
// larger than the names, so a line's first word is found in a probe or two.
class KindsByName {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  KindsByName() {
    [this]<size_t... I>(std::index_sequence<I...>) { (Insert(MessageName(Message(std::in_place_index<I>)), I), ...); }
    (std::make_index_sequence<std::variant_size_v<Message>>{});
  }
  // The kind `name` names, or kNone.
  size_t Find(std::string_view name) const {
    for (size_t slot = Hash(name);; slot = (slot + 1) & kMask) {
      const Entry& e = entries_[slot];
      if (e.name.empty()) return kNone;
      if (e.name.size() == name.size() && Same(e.name, name)) return e.kind;
    }
  }

 private:
  struct Entry {
    std::string_view name;
    size_t kind = kNone;
  };
  static constexpr size_t kMask = 255;  // more than four times the kinds
  static_assert(std::variant_size_v<Message> * 4 < kMask);

  static size_t Hash(std::string_view name) {
    size_t h = name.size();
    for (const char c : name) h = h * 31 + static_cast<uint8_t>(c);
    return h & kMask;
  }
  static bool Same(std::string_view a, std::string_view b) {
    for (size_t k = 0; k < a.size(); ++k)
      if (a[k] != b[k]) return false;
    return true;
  }
  void Insert(std::string_view name, size_t kind) {
    size_t slot = Hash(name);
    while (!entries_[slot].name.empty()) slot = (slot + 1) & kMask;
    entries_[slot] = {name, kind};
  }
  std::array<Entry, kMask + 1> entries_{};
};

// Every field name a message of a kind can have: its fields with every
// mask bit set and the type or index that carries the most, in the protocol
// whose messages carry the most fields, and then those that only protocol
// 15 or another type carries (Fill's second round).
class NameCollector {
 public:
  NameCollector(std::vector<std::string_view>& names, const Protocol& protocol) : names_(names), protocol_(protocol) {}
  const Protocol& protocol() const { return protocol_; }
  template <class T>
  void Int(std::string_view name, T&) {
    names_.push_back(name);
  }
  template <class T>
  void Byte(std::string_view name, T&) {
    names_.push_back(name);
  }
  template <class T>
  void Mask(std::string_view name, T&) {
    names_.push_back(name);
  }
  void Coord(std::string_view name, int32_t&) { names_.push_back(name); }
  void Angle(std::string_view name, uint32_t&) { names_.push_back(name); }
  void Float(std::string_view name, uint32_t&) { names_.push_back(name); }
  void Str(std::string_view name, std::string_view&) { names_.push_back(name); }
  void List(std::string_view name, StringList&) { names_.push_back(name); }
  void ChannelEntity(int16_t&) {
    names_.push_back("channel");
    names_.push_back("entity");
  }
  void UpdateBits(EntityUpdate&) { names_.push_back("mask"); }
  void ClientBits(ClientData&) { names_.push_back("mask"); }

 private:
  std::vector<std::string_view>& names_;
  Protocol protocol_;
};

constexpr Protocol kWidest{kProtocol999, 0};

template <class M>
void Fill(M&, bool) {}
// The packed entity's names; the large one has the same.
void Fill(Sound& m, bool) { m.mask = 0xFF & ~msg::kSoundLargeEntity; }
void Fill(ServerInfo& m, bool) { m.version = kProtocol999; }
void Fill(ClientData& m, bool) { m.mask = 0xFFFFFFFF; }
// A beam carries the most fields; explosion 2 its colours.
void Fill(TempEntity& m, bool second) { m.type = second ? kExplosion2Type : 5; }
void Fill(SpawnBaseline2& m, bool) { m.bits = 0xFF; }
void Fill(SpawnStatic2& m, bool) { m.bits = 0xFF; }
void Fill(LocalSound& m, bool) { m.mask = 0xFF; }
// Protocol 15's transparency floats, the fullbright one included, in the second round.
void Fill(EntityUpdate& m, bool) {
  m.typeByte = 0xFF;
  m.moreBits = 0xFF;
  m.extend1 = 0xFF;
  m.extend2 = 0xFF;
  m.transparencyKind = msg::kTransparencyFullbrightKind;
}

template <size_t I>
std::vector<std::string_view> NamesOf() {
  std::vector<std::string_view> names;
  for (const bool second : {false, true}) {
    std::variant_alternative_t<I, Message> m{};
    Fill(m, second);
    std::vector<std::string_view> round;
    NameCollector collector(round, second ? kDefaultProtocol : kWidest);
    Fields(collector, m);
    for (const std::string_view name : round)
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

const std::vector<std::string_view>& KnownNames(size_t kind) {
  static const auto* names = []<size_t... I>(std::index_sequence<I...>) {
    return new std::array<std::vector<std::string_view>, sizeof...(I)>{NamesOf<I>()...};
  }
  (std::make_index_sequence<std::variant_size_v<Message>>{});
  return (*names)[kind];
}

template <size_t I>
void ReadKind(FieldReader& fields, Message& message) {
  auto& m = message.emplace<I>();
  Fields(fields, m);
}
using ReadFn = void (*)(FieldReader&, Message&);
constexpr auto kReaders = []<size_t... I>(std::index_sequence<I...>) {
  return std::array<ReadFn, sizeof...(I)>{&ReadKind<I>...};
}
(std::make_index_sequence<std::variant_size_v<Message>>{});

void WriteMessageLine(const Message& message, const Protocol& protocol, OutputBuffer& out) {
  // Each kind's name padded to a fixed size, made once, so that a line's
  // first word is one copy of known length.
  struct NameText {
    char text[32];
    size_t size;
  };
  static const auto* names = [] {
    auto* t = new std::array<NameText, std::variant_size_v<Message>>();
    for (size_t kind = 0; kind < t->size(); ++kind) {
      const std::string_view name = KindName(kind);
      (*t)[kind].size = std::min(name.size(), sizeof(NameText::text));
      std::memcpy((*t)[kind].text, name.data(), (*t)[kind].size);
    }
    return t;
  }();
  const NameText& name = (*names)[message.index()];
  if (name.size < sizeof name.text) {
    char* p = out.Reserve(sizeof name.text);
    std::memcpy(p, name.text, sizeof name.text);
    out.Commit(p + name.size);
  } else {
    out.Append(MessageName(message));
  }
  Printer printer(out, protocol);
  // The printer only reads: the field list takes the message by reference
  // for the visitors that fill it.
  std::visit([&printer](const auto& m) { Fields(printer, const_cast<std::decay_t<decltype(m)>&>(m)); }, message);
  char* p = out.Reserve(1);
  *p = '\n';
  out.Commit(p + 1);
}

}  // namespace

void WriteRawLines(std::span<const uint8_t> bytes, OutputBuffer& out) {
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), kRawPerLine);
    char* p = out.Reserve(4 + HexRoom(n) + 1);
    std::memcpy(p, "raw ", 4);
    p = AppendHexBytes(p + 4, bytes.first(n));
    *p++ = '\n';
    out.Commit(p);
    bytes = bytes.subspan(n);
  }
}

void WriteMessageLines(std::span<const uint8_t> messages, Protocol& protocol, OutputBuffer& out) {
  const ByteSpan span{messages.data(), messages.size()};
  const MessageWalk walk = ForEachMessage(
      span, protocol, [&out, &protocol](size_t, const Decoded& d) { WriteMessageLine(d.message, protocol, out); });
  // What does not decode whole stays as it is, to the block's end.
  if (walk.status != DecodeStatus::kOk) WriteRawLines(messages.subspan(walk.offset), out);
}

bool ReadMessageLine(std::string_view name, LineScanner& scan, Protocol& protocol, std::vector<uint8_t>& block,
                     bool inOrder) {
  static const KindsByName kinds;
  const size_t kind = kinds.Find(name);
  if (kind == KindsByName::kNone) return false;
  FieldReader fields(scan, protocol);
  Message message;
  // Lines as --text writes them read in one pass; any other line, or one
  // with a fault, is read again field by field, which says what is wrong.
  const LineScanner start = scan;
  bool read = false;
  if (inOrder) {
    try {
      fields.InOrder();
      kReaders[kind](fields, message);
      read = scan.AtEnd();
    } catch (const FieldReader::OutOfOrder&) {
    } catch (const TextFault&) {
    }
  }
  if (!read) {
    scan = start;
    fields.Collect(name, KnownNames(kind));
    kReaders[kind](fields, message);
    fields.CheckAllUsed();
  }
  EncodeMessage(message, protocol, block);
  protocol = ProtocolAfter(protocol, message);
  return true;
}

}  // namespace kel::textform
