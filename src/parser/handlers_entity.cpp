// The entity update: decoded through the message layer into the entity
// table, with the show mode and the mode's hooks.
#include <array>
#include <cstdint>

#include "command/print.h"
#include "message/message.h"
#include "message/message_codes.h"
#include "parser/handlers.h"
#include "parser/parser.h"
#include "parser/reading.h"

namespace kel::handlers {
namespace {

bool InTable(int entity) { return entity >= 0 && entity < kEntityLimit; }

// The transparency floats of an update with mask bit 15: kind, alpha, and
// fullbright when the kind asks for it.
void ShowTransparency(std::ostream& out, const std::array<uint32_t, 3>& floats) {
  const float kind = msg::FloatValue(floats[0]);
  const float alpha = msg::FloatValue(floats[1]);
  if (floats[0] == msg::kTransparencyFullbrightKind)
    Print(out, "Transparencia %f %f %f\n", kind, alpha, msg::FloatValue(floats[2]));
  else
    Print(out, "Transparencia %f %f\n", kind, alpha);
}

// The record shown once per update of a demo: built without a format to read.
void ShowRecord(std::ostream& out, int typebyte, int entity, const EntityState& e) {
  PrintText text(out);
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

void Show(std::ostream& out, int typebyte, int entity, const EntityState& e, const EntityTableSink& table) {
  ShowRecord(out, typebyte, entity, e);  // written out when it returns
  if (table.mask & msg::kUpdateTransparency) ShowTransparency(out, table.transparency);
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

}  // namespace

// Flattened: the update is read with no call on the show path.
[[gnu::flatten]] bool EntityUpdate(Call& c, int typebyte) {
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
  const int entity = table.entity;
  const uint32_t mask = table.mask;
  if (!InTable(entity)) {
    if (c.showing && c.entityNumber == 0) Show(c.out, typebyte, entity, *table.e, table);
    return false;
  }
  const MessageEdits::Updates updates = c.edits.updates;
  if (updates == MessageEdits::Updates::kOnlyItsEntity) return entity == c.entityNumber;
  if (c.showing && c.entityNumber == 0) Show(c.out, typebyte, entity, *table.e, table);
  if (updates == MessageEdits::Updates::kHooked && (c.edits.hookEntity < 0 || entity == c.edits.hookEntity) &&
      c.edits.EntityUpdate(c, entity, mask) == Taken::kAnswer)
    return true;
  if (entity != c.entityNumber) return false;
  c.edits.SearchedEntity(c, entity, mask);
  return true;
}

}  // namespace kel::handlers
