// Sound stop, colours, particles, damage and the spawn messages.
#include "codec/field_codec.h"
#include "codec/print.h"
#include "message/message_codes.h"
#include "parser/handlers.h"
#include "parser/parser.h"

namespace kel::handlers {
namespace {

constexpr int kLastBaselineEntity = 449;

int8_t ReadSignedByte(DemoStream& arc) { return static_cast<int8_t>(ReadByte(arc)); }

// Origin x, angle 0, origin y, angle 1, origin z, angle 2.
void ReadPlacement(DemoStream& arc, ent_type& e) {
  for (size_t k = 0; k < 3; ++k) {
    e.orgn[k] = ReadCoord(arc);
    e.ang[k] = ReadAngle(arc);
  }
}

int StopSound(Call& c) {
  const int value = ReadShort(c.arc);
  if (c.showflag) {
    Print(c.out, "0x10 -> Detener sonido:\n");
    Print(c.out, "%d\n", value);
  }
  return 0;
}

int UpdateColors(Call& c) {
  const int player = ReadByte(c.arc);
  const int colors = ReadByte(c.arc);
  if (c.edits.PlayerChange(c)) return TRUE;
  if (c.showflag) {
    Print(c.out,
          "0x11 -> Actualizaci"
          "\xA2"
          "n de colores: ");
    Print(c.out, "Jugador %d", player);
    Print(c.out, ", remera %d", (colors >> 4) & 15);
    Print(c.out,
          ", pantal"
          "\xA2"
          "n %d\n",
          colors & 15);
  }
  return 0;
}

int Particle(Call& c) {
  float coords[3];
  float vel[3];
  for (float& v : coords) v = ReadCoord(c.arc);
  for (float& v : vel) v = static_cast<float>(ReadChar(c.arc)) * 0.0625f;
  const int color = ReadByte(c.arc);
  const int cantidad = ReadByte(c.arc);
  if (!c.showflag) return 0;
  Print(c.out,
        "0x12 -> Part"
        "\xA1"
        "cula:");
  Print(c.out, "coords: %f\n", coords[0]);
  Print(c.out, "%f\n", coords[1]);
  Print(c.out, "%f\n", coords[2]);
  Print(c.out, "Veloc: %f\n", vel[0]);
  Print(c.out, "%f\n", vel[1]);
  Print(c.out, "%f\n", vel[2]);
  Print(c.out, "Color:%d ", color);
  Print(c.out, "Cantidad:%d\n", cantidad);
  return 0;
}

int Damage(Call& c) {
  if (c.edits.Damage(c)) return 1;
  const int armlost = ReadByte(c.arc);
  const int hlost = ReadByte(c.arc);
  float orgn[3];
  for (float& v : orgn) v = ReadCoord(c.arc);
  if (!c.showflag) return 0;
  Print(c.out,
        "0x13 -> Da"
        "\xA4"
        "o:\n");
  Print(c.out, "Armadura perdida:%d\n", armlost);
  Print(c.out, "Vida perdida:%d\n", hlost);
  Print(c.out, "Origen: %f\n", orgn[0]);
  Print(c.out, "%f\n", orgn[1]);
  Print(c.out, "%f\n", orgn[2]);
  return 0;
}

int SpawnStatic(Call& c) {
  ent_type e;
  e.modelindex = ReadSignedByte(c.arc);
  e.frame = ReadSignedByte(c.arc);
  e.colormap = ReadSignedByte(c.arc);
  e.skin = ReadSignedByte(c.arc);
  ReadPlacement(c.arc, e);
  if (c.run.stcent.size() >= kMaxStatics) {
    // Read whole so that the walk stays in step; the table keeps the first ones.
    Print(c.out, "Too many static entities\n");
    return FALSE;
  }
  c.run.stcent.push_back(e);
  if (!c.showflag) return 0;
  Print(c.out,
        "0x14 -> Entidad est"
        "\xA0"
        "tica:\n");
  Print(c.out, "Modlindex %d, frame %d, colormap %d, skin %d\n", e.modelindex, e.frame, e.colormap, e.skin);
  Print(c.out, "Origen %f\n%f\n%f\n", e.orgn[0], e.orgn[1], e.orgn[2]);
  Print(c.out, "Angulos %f\n%f\n%f\n", e.ang[0], e.ang[1], e.ang[2]);
  return 0;
}

int SpawnBinary(Call& c) {
  Print(c.out, "\n0x15 -> Spawn Binary:MENSAJE OBSOLETO\n");
  return 0;
}

int SpawnBaseline(Call& c) {
  const int entity = ReadShort(c.arc);
  if (entity > kLastBaselineEntity) Print(c.out, "CL_EntityNum: %i es invalid number", entity);
  ent_type e;
  e.modelindex = ReadSignedByte(c.arc);
  e.frame = ReadSignedByte(c.arc);
  e.colormap = ReadSignedByte(c.arc);
  e.skin = ReadSignedByte(c.arc);
  ReadPlacement(c.arc, e);
  if (!c.showflag) return 0;
  Print(c.out, "\n0x16 -> Spawn Baseline:\n");
  Print(c.out, "Entidad %d, mdlindex %d, frame %d, colormap %d, skin %d,\n", entity, e.modelindex, e.frame, e.colormap,
        e.skin);
  Print(c.out, "Origen: %f %f %f\n", e.orgn[0], e.orgn[1], e.orgn[2]);
  Print(c.out, "Angulo: %f %f %f\n", e.ang[0], e.ang[1], e.ang[2]);
  return 0;
}

}  // namespace

int SpawnMessage(Call& c, int msgtype) {
  switch (msgtype) {
    case STOPSOUND:
      return StopSound(c);
    case UPDATECOLORS:
      return UpdateColors(c);
    case PARTICLE:
      return Particle(c);
    case DAMAGE:
      return Damage(c);
    case SPAWNSTATIC:
      return SpawnStatic(c);
    case SPAWNBINARY:
      return SpawnBinary(c);
    case SPAWNBASELINE:
      return SpawnBaseline(c);
    default:
      return 0;
  }
}

}  // namespace kel::handlers
