// The entity update: mask, fields, entity table, show mode, and the view
// angles derived from the entity searched.
#include <cstdint>

#include "camera/camera.h"
#include "codec/field_codec.h"
#include "command/print.h"
#include "message/message_codes.h"
#include "parser/handlers.h"
#include "parser/parser.h"

namespace kel::handlers {
namespace {

bool InTable(int entity) { return entity >= 0 && entity < kMaxEntities; }

// The fields after the entity number: five bytes, three coordinates, three angles.
constexpr size_t kLongestFields = 14;

// Field readers over the stream, with its end-of-block values.
struct StreamFields {
  DemoStream& arc;
  int8_t Byte() { return static_cast<int8_t>(ReadByte(arc)); }
  float Coord() { return ReadCoord(arc); }
  float Angle() { return ReadAngle(arc); }
};

// The same readers straight from the stream's window, for the usual case of
// an update that lies wholly in it.
struct WindowFields {
  const uint8_t* p;
  int8_t Byte() { return static_cast<int8_t>(*p++); }
  float Coord() {
    const int16_t s = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    p += 2;
    return static_cast<float>(s) * 0.125f;
  }
  float Angle() { return static_cast<float>(*p++) * 1.40625f; }
};

// Reads the fields the mask announces, in wire order, into `e`.
template <typename Fields>
void ReadFieldsFrom(Fields& f, uint32_t mask, ent_type& e) {
  if (mask & msg::kUpdateModel) e.modelindex = f.Byte();
  if (mask & msg::kUpdateFrame) e.frame = f.Byte();
  if (mask & msg::kUpdateColormap) e.colormap = f.Byte();
  if (mask & msg::kUpdateSkin) e.skin = f.Byte();
  if (mask & msg::kUpdateEffects) e.effects = f.Byte();
  if (mask & msg::kUpdateOriginX) e.orgn[0] = f.Coord();
  if (mask & msg::kUpdateAngle0) e.ang[0] = f.Angle();
  if (mask & msg::kUpdateOriginY) e.orgn[1] = f.Coord();
  if (mask & msg::kUpdateAngle1) e.ang[1] = f.Angle();
  if (mask & msg::kUpdateOriginZ) e.orgn[2] = f.Coord();
  if (mask & msg::kUpdateAngle2) e.ang[2] = f.Angle();
  e.newflag = (mask & msg::kUpdateNew) ? 1 : 0;
}

void ReadFields(DemoStream& arc, uint32_t mask, ent_type& e) {
  if (const uint8_t* start = arc.Peek(kLongestFields)) {
    WindowFields f{start};
    ReadFieldsFrom(f, mask, e);
    arc.Skip(static_cast<size_t>(f.p - start));
    return;
  }
  StreamFields f{arc};
  ReadFieldsFrom(f, mask, e);
}

void Show(std::ostream& out, int typebyte, int entity, const ent_type& e) {
  Print(out,
        "0x%02X -> Actualizaci"
        "\xA2"
        "n de entidad:\n",
        typebyte);
  Print(out, "Entidad %d, mdlindex %d, frame %d,\n", entity, e.modelindex, e.frame);
  Print(out, "colormap %d, skin %d, effects %d\n", e.colormap, e.skin, e.effects);
  Print(out, "Angulos %f %f %f\nOrigen %f %f %f\nNew %d\n", e.ang[0], e.ang[1], e.ang[2], e.orgn[0], e.orgn[1],
        e.orgn[2], e.newflag);
}

void DeriveViewAngles(Call& c, int entity, uint32_t mask) {
  RunState& run = c.run;
  if (entity != kCameraEntity) {
    AnglesOfOther(run.ent[static_cast<size_t>(entity)].ang, mask, run.changeangle);
    return;
  }
  if (!InTable(run.track)) return;
  run.changeangle = AimAt(run.ent[kCameraEntity].orgn, run.ent[static_cast<size_t>(run.track)].orgn);
}

}  // namespace

int EntityUpdate(Call& c, int typebyte) {
  uint32_t mask = static_cast<uint32_t>(typebyte) & 0x7F;
  if (mask & msg::kUpdateMoreBits) mask |= (static_cast<uint32_t>(ReadByte(c.arc)) & 0xFF) << 8;
  const int entity = (mask & msg::kUpdateLongEntity) ? ReadShort(c.arc) : ReadByte(c.arc);

  if (!InTable(entity)) {
    // Beyond the table: consumed whole, and it changes nothing.
    ent_type alone;
    ReadFields(c.arc, mask, alone);
    if (c.showflag && c.entnum == 0) Show(c.out, typebyte, entity, alone);
    return FALSE;
  }

  ent_type& e = c.run.ent[static_cast<size_t>(entity)];
  ReadFields(c.arc, mask, e);
  const MessageEdits::Updates updates = c.edits.updates;
  if (updates == MessageEdits::Updates::kOnlyItsEntity) return entity == c.entnum ? TRUE : FALSE;
  if (c.showflag && c.entnum == 0) Show(c.out, typebyte, entity, e);
  if (updates == MessageEdits::Updates::kHooked && c.edits.EntityUpdate(c, entity, mask) == Taken::kAnswer) return TRUE;
  if (entity != c.entnum) return 0;
  DeriveViewAngles(c, entity, mask);
  return TRUE;
}

}  // namespace kel::handlers
