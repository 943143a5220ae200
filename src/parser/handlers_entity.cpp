// The entity update: decoded through the message layer into the entity
// table, with the show mode and the mode's hooks.
#include <array>
#include <cstdint>
#include <variant>

#include "command/print.h"
#include "message/message.h"
#include "message/message_codes.h"
#include "parser/handlers.h"
#include "parser/parser.h"
#include "parser/reading.h"

namespace kel::parser::handlers {
namespace {

bool InTable(int entity) { return entity >= 0 && entity < msg::kEntityLimit; }

// The transparency floats of an update with mask bit 15: kind, alpha, and
// fullbright when the kind asks for it.
void ShowTransparency(std::ostream& out, const std::array<uint32_t, 3>& floats) {
  const float kind = msg::FloatValue(floats[0]);
  const float alpha = msg::FloatValue(floats[1]);
  if (floats[0] == msg::kTransparencyFullbrightKind)
    command::Print(out, "Transparencia %f %f %f\n", kind, alpha, msg::FloatValue(floats[2]));
  else
    command::Print(out, "Transparencia %f %f\n", kind, alpha);
}

// The record shown once per update of a demo: built without a format to read.
void ShowRecord(std::ostream& out, int typebyte, int entity, const EntityState& e) {
  command::PrintText text(out);
  text.Text("0x")
      .Hex02(static_cast<unsigned>(typebyte))
      .Text(
          " -> Actualizaci"
          "\xA2"
          "n de entidad:\nEntidad ")
      .Int(entity)
      .Text(", mdlindex ")
      .Int(e.modelIndex)
      .Text(", frame ")
      .Int(e.frame)
      .Text(",\ncolormap ")
      .Int(e.colormap)
      .Text(", skin ")
      .Int(e.skin)
      .Text(", effects ")
      .Int(e.effects)
      .Text("\nAngulos ");
  for (size_t k = 0; k < 3; ++k) text.Fixed(e.angles[k]).Text(k < 2 ? " " : "\nOrigen ");
  for (size_t k = 0; k < 3; ++k) text.Fixed(e.origin[k]).Text(k < 2 ? " " : "\nNew ");
  text.Int(e.isNew).Text("\n");
}

// The extension fields of a 666 or 999 update, in the order they are
// stored; the high bytes of model and frame are in the record's numbers.
void ShowExtensions(std::ostream& out, const msg::EntityUpdate& m) {
  if (m.Has(msg::kUpdateAlpha)) command::Print(out, "Alfa %d\n", static_cast<int>(m.alpha));
  if (m.Has(msg::kUpdateScale)) command::Print(out, "Escala %d\n", static_cast<int>(m.scale));
  if (m.Has(msg::kUpdateLerpFinish)) command::Print(out, "Lerp %d\n", static_cast<int>(m.lerpFinish));
}

void Show(std::ostream& out, int typebyte, int entity, const EntityState& e, const EntityTableSink& table,
          const msg::EntityUpdate* wide) {
  ShowRecord(out, typebyte, entity, e);  // written out when it returns
  if (wide != nullptr) {
    ShowExtensions(out, *wide);
  } else if (table.mask & msg::kUpdateTransparency) {
    ShowTransparency(out, table.transparency);
  }
}

// An update of a 666 or 999 level, read through the field list in the
// level's protocol into the table: the model and frame with their high
// bytes, the coordinates and angles at the level's widths. Returns the
// update, or null when the bytes hold none.
const msg::EntityUpdate* ReadWide(Call& c, EntityTableSink& table, Reading& r) {
  ReadMessage(c, r);
  const auto* m = std::get_if<msg::EntityUpdate>(&r.d.message);
  if (m == nullptr) {
    table.Start(static_cast<uint8_t>(msg::UPDATEENTITY), 0, -1);
    LeaveMessage(c, r);
    return nullptr;
  }
  table.Start(m->typeByte, m->moreBits, m->entity);
  table.mask = m->Mask();
  EntityState& e = *table.e;
  if (m->Has(msg::kUpdateModel)) e.modelIndex = m->model;
  if (m->Has(msg::kUpdateModelHigh)) e.modelIndex = (e.modelIndex & 0xFF) | int32_t{m->modelHigh} << 8;
  if (m->Has(msg::kUpdateFrame)) e.frame = m->frame;
  if (m->Has(msg::kUpdateFrameHigh)) e.frame = (e.frame & 0xFF) | int32_t{m->frameHigh} << 8;
  if (m->Has(msg::kUpdateColormap)) e.colormap = static_cast<int8_t>(m->colormap);
  if (m->Has(msg::kUpdateSkin)) e.skin = static_cast<int8_t>(m->skin);
  if (m->Has(msg::kUpdateEffects)) e.effects = static_cast<int8_t>(m->effects);
  constexpr uint32_t kOrigin[3] = {msg::kUpdateOriginX, msg::kUpdateOriginY, msg::kUpdateOriginZ};
  constexpr uint32_t kAngle[3] = {msg::kUpdateAngle0, msg::kUpdateAngle1, msg::kUpdateAngle2};
  for (size_t k = 0; k < 3; ++k) {
    if (m->Has(kOrigin[k])) e.origin[k] = static_cast<float>(CoordOf(c, m->origin[k]));
    if (m->Has(kAngle[k])) e.angles[k] = AngleOf(c, r, &msg::EntityUpdate::angles, k);
  }
  LeaveMessage(c, r);
  return m;
}

// An update that reaches past the stream's window or the block's end, read
// as the codec's reader reads one: a missing byte field reads as -1 (an
// entity number too, so that it names no entity), a missing byte of a
// coordinate as 0xFF. Fills `table` as the window's reader does.
void ReadNearEnd(Call& c, EntityTableSink& table) {
  Reading r;
  ReadMessage(c, r);
  const msg::EntityUpdate& m = r.As<msg::EntityUpdate>();
  int16_t entity = m.entity;
  if (r.Cut() && !m.Has(msg::kUpdateLongEntity) && std::get<msg::EntityUpdate>(r.lacking.message).entity != m.entity)
    entity = -1;
  table.Start(m.typeByte, m.moreBits, entity);
  const auto byte = [&r](uint8_t msg::EntityUpdate::*field) { return static_cast<uint8_t>(r.Byte(field)); };
  if (m.Has(msg::kUpdateModel)) table.Model(byte(&msg::EntityUpdate::model));
  if (m.Has(msg::kUpdateFrame)) table.Frame(byte(&msg::EntityUpdate::frame));
  if (m.Has(msg::kUpdateColormap)) table.Colormap(byte(&msg::EntityUpdate::colormap));
  if (m.Has(msg::kUpdateSkin)) table.Skin(byte(&msg::EntityUpdate::skin));
  if (m.Has(msg::kUpdateEffects)) table.Effects(byte(&msg::EntityUpdate::effects));
  constexpr uint32_t kOrigin[3] = {msg::kUpdateOriginX, msg::kUpdateOriginY, msg::kUpdateOriginZ};
  constexpr uint32_t kAngle[3] = {msg::kUpdateAngle0, msg::kUpdateAngle1, msg::kUpdateAngle2};
  for (size_t k = 0; k < 3; ++k) {
    if (m.Has(kOrigin[k])) table.Origin(k, static_cast<int16_t>(m.origin[k]));  // 16 bits under protocol 15
    // A missing angle byte reads as -1 steps.
    if (m.Has(kAngle[k])) table.e->angles[k] = r.Angle(&msg::EntityUpdate::angles, k);
  }
  if (m.Has(msg::kUpdateTransparency)) table.Transparency(m.transparencyKind, m.transparencyAlpha, m.fullbright);
  LeaveMessage(c, r);
}

// Shows the update read into `table` and offers it to the mode's edits
// (`wide`: the update of a 666 or 999 level, or null).
[[gnu::always_inline]] inline bool Answer(Call& c, int typebyte, EntityTableSink& table,
                                          const msg::EntityUpdate* wide) {
  const int entity = table.entity;
  const uint32_t mask = table.mask;
  if (!InTable(entity)) {
    if (c.showing && c.entityNumber == 0) Show(c.out, typebyte, entity, *table.e, table, wide);
    return false;
  }
  const MessageEdits::Updates updates = c.edits.updates;
  if (updates == MessageEdits::Updates::kOnlyItsEntity) return entity == c.entityNumber;
  if (c.showing && c.entityNumber == 0) Show(c.out, typebyte, entity, *table.e, table, wide);
  if (updates == MessageEdits::Updates::kHooked && (c.mode.hookEntity < 0 || entity == c.mode.hookEntity) &&
      c.edits.EntityUpdate(c, entity, mask) == Taken::kAnswer)
    return true;
  if (entity != c.entityNumber) return false;
  c.edits.SearchedEntity(c, entity, mask);
  return true;
}

// The update of a 666 or 999 level, away from protocol 15's hot path.
[[gnu::noinline]] bool WideEntityUpdate(Call& c, int typebyte) {
  EntityTableSink table{c.run};
  Reading r;
  const msg::EntityUpdate* wide = ReadWide(c, table, r);
  return Answer(c, typebyte, table, wide);
}

}  // namespace

// Flattened: the update is read with no call on the show path.
[[gnu::flatten]] bool EntityUpdate(Call& c, int typebyte) {
  if (!FastLayouts(c.run)) return WideEntityUpdate(c, typebyte);
  EntityTableSink table{c.run};
  const uint8_t* p = c.stream.Peek(1);
  const size_t available = c.stream.Readable() + 1;
  const size_t length = p != nullptr ? msg::UpdateLength(p - 1, available) : 0;
  if (length != 0 && length <= available) {
    // The usual case: the whole update lies in the stream's window (with
    // the type byte just read).
    c.stream.Skip(msg::ReadEntityUpdate(p - 1, table) - 1);
  } else {
    ReadNearEnd(c, table);
  }
  return Answer(c, typebyte, table, nullptr);
}

}  // namespace kel::parser::handlers
