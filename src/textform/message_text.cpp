// One field list per message, in the order of its bytes, run by a printer
// and by a reader, so that the two directions of the text form cannot drift.
#include "textform/message_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "message/demo_reader.h"
#include "message/message.h"

namespace kel::textform {
namespace {

using namespace kel::msg;

// Origin x, angle 0, origin y, angle 1, origin z, angle 2: as they are stored.
template <class V>
void Placement(V& v, std::array<int16_t, 3>& origin, std::array<uint8_t, 3>& angles) {
  v.Coord("x", origin[0]);
  v.Angle("angle0", angles[0]);
  v.Coord("y", origin[1]);
  v.Angle("angle1", angles[1]);
  v.Coord("z", origin[2]);
  v.Angle("angle2", angles[2]);
}
template <class V>
void Origin(V& v, std::array<int16_t, 3>& origin) {
  v.Coord("x", origin[0]);
  v.Coord("y", origin[1]);
  v.Coord("z", origin[2]);
}

template <class V, class M>
requires std::is_empty_v<M>
void Fields(V&, M&) {}

template <class V>
void Fields(V& v, UpdateStat& m) {
  v.Int("index", m.index);
  if (StatHasValue(m.index)) v.Int("value", m.value);
}
template <class V>
void Fields(V& v, Version& m) {
  v.Int("version", m.version);
}
template <class V>
void Fields(V& v, SetView& m) {
  v.Int("entity", m.entity);
}
template <class V>
void Fields(V& v, Sound& m) {
  v.Mask("mask", m.mask);
  if (m.mask & kSoundVolume) v.Int("volume", m.volume);
  if (m.mask & kSoundAttenuation) v.Int("attenuation", m.attenuation);
  v.ChannelEntity(m.channelEntity);
  v.Int("sound", m.sound);
  Origin(v, m.origin);
}
template <class V>
void Fields(V& v, Time& m) {
  v.Float("seconds", m.bits);
}
template <class V>
void Fields(V& v, Print& m) {
  v.Str("text", m.text);
}
template <class V>
void Fields(V& v, StuffText& m) {
  v.Str("text", m.text);
}
template <class V>
void Fields(V& v, SetAngle& m) {
  v.Angle("angle0", m.angles[0]);
  v.Angle("angle1", m.angles[1]);
  v.Angle("angle2", m.angles[2]);
}
template <class V>
void Fields(V& v, ServerInfo& m) {
  v.Int("version", m.version);
  v.Int("maxclients", m.maxclients);
  v.Int("multiplay", m.multiplay);
  v.Str("level", m.level);
  v.List("models", m.models);
  v.List("sounds", m.sounds);
}
template <class V>
void Fields(V& v, LightStyle& m) {
  v.Int("style", m.style);
  v.Str("value", m.value);
}
template <class V>
void Fields(V& v, UpdateName& m) {
  v.Int("client", m.client);
  v.Str("name", m.name);
}
template <class V>
void Fields(V& v, UpdateFrags& m) {
  v.Int("client", m.client);
  v.Int("frags", m.frags);
}
template <class V>
void Fields(V& v, ClientData& m) {
  static constexpr std::string_view kAngles[] = {"angle0", "angle1", "angle2"};
  static constexpr std::string_view kVelocities[] = {"velocity0", "velocity1", "velocity2"};
  v.Mask("mask", m.mask);
  if (m.mask & kClientViewHeight) v.Int("view_height", m.viewHeight);
  if (m.mask & kClientPunch) v.Int("punch", m.punch);
  for (size_t k = 0; k < 3; ++k)
    if (m.mask & (kClientAngle0 << k)) v.Int(kAngles[k], m.angles[k]);
  for (size_t k = 0; k < 3; ++k)
    if (m.mask & (kClientVelocity0 << k)) v.Int(kVelocities[k], m.velocity[k]);
  v.Mask("items", m.items);
  if (m.mask & kClientWeaponFrame) v.Int("weapon_frame", m.weaponFrame);
  if (m.mask & kClientArmor) v.Int("armor", m.armor);
  if (m.mask & kClientWeaponModel) v.Int("weapon_model", m.weaponModel);
  v.Int("health", m.health);
  v.Int("current_ammo", m.currentAmmo);
  v.Int("shells", m.shells);
  v.Int("nails", m.nails);
  v.Int("rockets", m.rockets);
  v.Int("cells", m.cells);
  v.Int("weapon", m.weapon);
}
template <class V>
void Fields(V& v, StopSound& m) {
  v.Int("value", m.value);
}
template <class V>
void Fields(V& v, UpdateColors& m) {
  v.Int("player", m.player);
  v.Mask("colors", m.colors);
}
template <class V>
void Fields(V& v, Particle& m) {
  Origin(v, m.origin);
  v.Int("velocity0", m.velocity[0]);
  v.Int("velocity1", m.velocity[1]);
  v.Int("velocity2", m.velocity[2]);
  v.Int("color", m.color);
  v.Int("count", m.count);
}
template <class V>
void Fields(V& v, Damage& m) {
  v.Int("armor", m.armor);
  v.Int("health", m.health);
  Origin(v, m.origin);
}
template <class V>
void Fields(V& v, SpawnStatic& m) {
  v.Int("model", m.model);
  v.Int("frame", m.frame);
  v.Int("colormap", m.colormap);
  v.Int("skin", m.skin);
  Placement(v, m.origin, m.angles);
}
template <class V>
void Fields(V& v, SpawnBaseline& m) {
  v.Int("entity", m.entity);
  v.Int("model", m.model);
  v.Int("frame", m.frame);
  v.Int("colormap", m.colormap);
  v.Int("skin", m.skin);
  Placement(v, m.origin, m.angles);
}
template <class V>
void Fields(V& v, TempEntity& m) {
  v.Int("type", m.type);
  const TempEntityShape shape = TempEntityShapeOf(m.type);
  if (shape == TempEntityShape::kBeam) v.Int("source", m.source);
  if (shape == TempEntityShape::kNothing) return;
  Origin(v, m.origin);
  if (shape != TempEntityShape::kBeam) return;
  v.Coord("end_x", m.endPos[0]);
  v.Coord("end_y", m.endPos[1]);
  v.Coord("end_z", m.endPos[2]);
}
template <class V>
void Fields(V& v, SetPause& m) {
  v.Int("state", m.state);
}
template <class V>
void Fields(V& v, SignonNum& m) {
  v.Int("stage", m.stage);
}
template <class V>
void Fields(V& v, CenterPrint& m) {
  v.Str("text", m.text);
}
template <class V>
void Fields(V& v, SpawnStaticSound& m) {
  Origin(v, m.origin);
  v.Int("sound", m.sound);
  v.Int("volume", m.volume);
  v.Int("attenuation", m.attenuation);
}
template <class V>
void Fields(V& v, Finale& m) {
  v.Str("text", m.text);
}
template <class V>
void Fields(V& v, CdTrack& m) {
  v.Int("from", m.from);
  v.Int("to", m.to);
}
// The mask is the one stored (type byte bits 0-6, and the second byte when
// bit 0 says there is one), so an odd mask comes back as it was.
template <class V>
void Fields(V& v, EntityUpdate& m) {
  v.UpdateMask(m);
  if (m.Has(kUpdateLongEntity))
    v.Int("entity", m.entity);
  else
    v.Int("entity", m.entity, 0, 255);
  if (m.Has(kUpdateModel)) v.Int("model", m.model);
  if (m.Has(kUpdateFrame)) v.Int("frame", m.frame);
  if (m.Has(kUpdateColormap)) v.Int("colormap", m.colormap);
  if (m.Has(kUpdateSkin)) v.Int("skin", m.skin);
  if (m.Has(kUpdateEffects)) v.Int("effects", m.effects);
  if (m.Has(kUpdateOriginX)) v.Coord("x", m.origin[0]);
  if (m.Has(kUpdateAngle0)) v.Angle("angle0", m.angles[0]);
  if (m.Has(kUpdateOriginY)) v.Coord("y", m.origin[1]);
  if (m.Has(kUpdateAngle1)) v.Angle("angle1", m.angles[1]);
  if (m.Has(kUpdateOriginZ)) v.Coord("z", m.origin[2]);
  if (m.Has(kUpdateAngle2)) v.Angle("angle2", m.angles[2]);
}

// The longest field name plus " =".
constexpr size_t kFieldRoom = 16 + kMaxNumberText;

// Writes " name=value" for each field.
class Printer {
 public:
  explicit Printer(OutputBuffer& out) : out_(out) {}

  template <class T>
  void Int(std::string_view name, T& value, int64_t = 0, int64_t = 0) {
    char* p = Name(name, kFieldRoom);
    out_.Commit(AppendInt(p, value));
  }
  template <class T>
  void Mask(std::string_view name, T& value) {
    char* p = Name(name, kFieldRoom);
    out_.Commit(AppendHexInt(p, static_cast<std::make_unsigned_t<T>>(value)));
  }
  void Coord(std::string_view name, int16_t& steps) { out_.Commit(AppendCoord(Name(name, kFieldRoom), steps)); }
  void Angle(std::string_view name, uint8_t& steps) { out_.Commit(AppendAngle(Name(name, kFieldRoom), steps)); }
  void Float(std::string_view name, uint32_t& bits) { out_.Commit(AppendFloat(Name(name, kFieldRoom), bits)); }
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
  void UpdateMask(EntityUpdate& m) {
    uint32_t mask = m.Mask();
    Mask("mask", mask);
  }

 private:
  char* Name(std::string_view name, size_t room) {
    char* p = out_.Reserve(room);
    *p++ = ' ';
    std::memcpy(p, name.data(), name.size());
    p[name.size()] = '=';
    return p + name.size() + 1;
  }
  OutputBuffer& out_;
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
  explicit FieldReader(LineScanner& scan) : scan_(scan) {}

  // Reads the line's fields; `known` are every field name `message` can have.
  void Collect(std::string_view message, const std::vector<std::string_view>& known) {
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
    const FieldText& f = Find(name);
    int64_t v = 0;
    Check(f, ParseInt(f.value, min, max, &v), "integer", min, max);
    value = static_cast<T>(v);
  }
  // Masks and bit sets: any value of the field's width, signed or not.
  template <class T>
  void Mask(std::string_view name, T& value) {
    using U = std::make_unsigned_t<T>;
    const FieldText& f = Find(name);
    int64_t v = 0;
    const int64_t min = std::numeric_limits<std::make_signed_t<T>>::min();
    Check(f, ParseInt(f.value, min, std::numeric_limits<U>::max(), &v), "integer", min, std::numeric_limits<U>::max());
    value = static_cast<T>(static_cast<U>(v));
  }
  void Coord(std::string_view name, int16_t& steps) {
    const FieldText& f = Find(name);
    Check(f, ParseCoord(f.value, &steps), "coordinate (-4096 to 4095.875)");
  }
  void Angle(std::string_view name, uint8_t& steps) {
    const FieldText& f = Find(name);
    Check(f, ParseAngle(f.value, &steps), "angle (-360 to below 720 degrees)");
  }
  void Float(std::string_view name, uint32_t& bits) {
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
  void UpdateMask(EntityUpdate& m) {
    const FieldText& f = Find("mask");
    int64_t mask = 0;
    Check(f, ParseInt(f.value, 0, 0xFFFF, &mask), "integer", 0, 0xFFFF);
    if (mask & kUpdateSignal) scan_.FailAt(ValueColumn(f), "mask bit 0x80 marks the message; it is not a field bit");
    if ((mask & 0xFF00) != 0 && (mask & kUpdateMoreBits) == 0)
      scan_.FailAt(ValueColumn(f), "mask bits 0x100 and up need bit 0x1 (a second mask byte)");
    m.typeByte = static_cast<uint8_t>(UPDATEENTITY | (mask & 0x7F));
    m.moreBits = static_cast<uint8_t>(mask >> 8);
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
    const size_t id = IdOf(name);
    const uint8_t slot = id < byId_.size() ? byId_[id] : 0;
    if (slot == 0) scan_.FailAt(scan_.Position(), "field '" + std::string(name) + "' missing");
    FieldText& f = fields_[slot - 1u];
    f.used = true;
    return f;
  }
  static bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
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

  void Check(const FieldText& f, ValueStatus status, std::string_view kind, int64_t min = 0, int64_t max = 0) {
    if (status == ValueStatus::kOk && quotedKind_[Index(f)] == Kind::kWord) return;
    std::string what = std::string(f.name) + ": ";
    if (status == ValueStatus::kRange) {
      what += "out of range";
      if (min != max) what += " (" + std::to_string(min) + " to " + std::to_string(max) + ")";
    } else {
      what += "not a valid " + std::string(kind);
    }
    scan_.FailAt(ValueColumn(f), what);
  }

  LineScanner& scan_;
  // A message has at most 24 field names, so a line holds at most 24 fields.
  std::array<FieldText, 24> fields_;
  std::array<Kind, 24> quotedKind_{};
  std::array<uint8_t, 24> byId_{};  // field index + 1 for each known name given
  const std::vector<std::string_view>* known_ = nullptr;
  size_t cursor_ = 0;
  size_t count_ = 0;
  // Kept from line to line, so strings cost no allocation once warm.
  static thread_local std::array<std::string, 4> slots_;
  size_t slot_ = 0;
  std::string unused_;
};

thread_local std::array<std::string, 4> FieldReader::slots_;

// Message name to its kind in the variant.
const std::unordered_map<std::string_view, size_t>& KindsByName() {
  static const auto* kinds = [] {
    auto* map = new std::unordered_map<std::string_view, size_t>();
    [&]<size_t... I>(std::index_sequence<I...>) {
      (map->emplace(MessageName(Message(std::in_place_index<I>)), I), ...);
    }
    (std::make_index_sequence<std::variant_size_v<Message>>{});
    return map;
  }();
  return *kinds;
}

// Every field name a message of a kind can have: its fields with every
// mask bit set and the type or index that carries the most.
class NameCollector {
 public:
  explicit NameCollector(std::vector<std::string_view>& names) : names_(names) {}
  template <class T>
  void Int(std::string_view name, T&, int64_t = 0, int64_t = 0) {
    names_.push_back(name);
  }
  template <class T>
  void Mask(std::string_view name, T&) {
    names_.push_back(name);
  }
  void Coord(std::string_view name, int16_t&) { names_.push_back(name); }
  void Angle(std::string_view name, uint8_t&) { names_.push_back(name); }
  void Float(std::string_view name, uint32_t&) { names_.push_back(name); }
  void Str(std::string_view name, std::string_view&) { names_.push_back(name); }
  void List(std::string_view name, StringList&) { names_.push_back(name); }
  void ChannelEntity(int16_t&) {
    names_.push_back("channel");
    names_.push_back("entity");
  }
  void UpdateMask(EntityUpdate&) { names_.push_back("mask"); }

 private:
  std::vector<std::string_view>& names_;
};

template <class M>
void Fill(M&) {}
void Fill(Sound& m) { m.mask = 0xFF; }
void Fill(ClientData& m) { m.mask = 0xFFFF; }
void Fill(TempEntity& m) { m.type = 5; }  // a beam carries every field
void Fill(EntityUpdate& m) {
  m.typeByte = 0xFF;
  m.moreBits = 0xFF;
}

template <size_t I>
std::vector<std::string_view> NamesOf() {
  std::variant_alternative_t<I, Message> m{};
  Fill(m);
  std::vector<std::string_view> names;
  NameCollector collector(names);
  Fields(collector, m);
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

void WriteMessageLine(const Message& message, OutputBuffer& out) {
  const std::string_view name = MessageName(message);
  out.Append(name);
  std::visit(
      [&out](const auto& m) {
        auto copy = m;
        Printer printer(out);
        Fields(printer, copy);
      },
      message);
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

void WriteMessageLines(std::span<const uint8_t> messages, OutputBuffer& out) {
  const ByteSpan span{messages.data(), messages.size()};
  const MessageWalk walk = ForEachMessage(span, [&out](size_t, const Decoded& d) { WriteMessageLine(d.message, out); });
  // What does not decode whole stays as it is, to the block's end.
  if (walk.status != DecodeStatus::kOk) WriteRawLines(messages.subspan(walk.offset), out);
}

bool ReadMessageLine(std::string_view name, LineScanner& scan, std::vector<uint8_t>& block) {
  const auto& kinds = KindsByName();
  const auto found = kinds.find(name);
  if (found == kinds.end()) return false;
  FieldReader fields(scan);
  fields.Collect(name, KnownNames(found->second));
  Message message;
  kReaders[found->second](fields, message);
  fields.CheckAllUsed();
  EncodeMessage(message, block);
  return true;
}

}  // namespace kel::textform
