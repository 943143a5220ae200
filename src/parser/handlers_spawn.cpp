// Sound stop, colours, particles, damage and the spawn messages, through the
// message layer.
#include "command/print.h"
#include "message/client_limits.h"
#include "message/message_codes.h"
#include "parser/handlers.h"
#include "parser/parser.h"
#include "parser/reading.h"

namespace kel::parser::handlers {
namespace {

// Model, frame, colour map, skin, and the placement (origin x, angle 0,
// origin y, angle 1, origin z, angle 2) of a static entity or a baseline.
template <class M>
EntityState Spawned(const Call& c, const Reading& r) {
  // Each byte is narrowed to int8_t, so 200 is kept as -56. The origin and angle of each axis are
  // taken together in the loop below.
  const M& m = r.As<M>();
  EntityState e;
  e.modelIndex = static_cast<int8_t>(m.model);
  e.frame = static_cast<int8_t>(m.frame);
  e.colormap = static_cast<int8_t>(m.colormap);
  e.skin = static_cast<int8_t>(m.skin);
  for (size_t k = 0; k < 3; ++k) {
    e.origin[k] = static_cast<float>(CoordOf(c, m.origin[k]));
    e.angles[k] = AngleOf(c, r, &M::angles, k);
  }
  return e;
}

// Shows only the value; nothing is stored.
bool StopSound(Call& c, const Reading& r) {
  if (c.showing) {
    command::Print(c.out, "0x10 -> Detener sonido:\n");
    command::Print(c.out, "%d\n", static_cast<int>(r.As<msg::StopSound>().value));
  }
  return false;
}

bool UpdateColors(Call& c, const Reading& r) {
  // The player-change edit comes first. When it takes the message, true is returned and nothing
  // prints.
  if (c.edits.PlayerChange(c)) return true;
  if (c.showing) {
    const int colors = r.Byte(&msg::UpdateColors::colors);
    command::Print(c.out,
                   "0x11 -> Actualizaci"
                   "\xA2"
                   "n de colores: ");
    command::Print(c.out, "Jugador %d", r.Byte(&msg::UpdateColors::player));
    // The upper nibble prints first and the lower nibble second: 0x4D prints 4 then 13.
    command::Print(c.out, ", remera %d", (colors >> 4) & 15);
    command::Print(c.out,
                   ", pantal"
                   "\xA2"
                   "n %d\n",
                   colors & 15);
  }
  return false;
}

bool Particle(Call& c, const Reading& r) {
  // No state is kept from particles, so outside show mode nothing is read.
  if (!c.showing) return false;
  const msg::Particle& m = r.As<msg::Particle>();
  command::Print(c.out,
                 "0x12 -> Part"
                 "\xA1"
                 "cula:");
  command::Print(c.out, "coords: %f\n", CoordOf(c, m.origin[0]));
  command::Print(c.out, "%f\n", CoordOf(c, m.origin[1]));
  command::Print(c.out, "%f\n", CoordOf(c, m.origin[2]));
  // Velocity is in sixteenths: a value of 32 prints as 2.0.
  command::Print(c.out, "Veloc: %f\n", static_cast<float>(m.velocity[0]) * 0.0625f);
  command::Print(c.out, "%f\n", static_cast<float>(m.velocity[1]) * 0.0625f);
  command::Print(c.out, "%f\n", static_cast<float>(m.velocity[2]) * 0.0625f);
  command::Print(c.out, "Color:%d ", r.Byte(&msg::Particle::color));
  command::Print(c.out, "Cantidad:%d\n", r.Byte(&msg::Particle::count));
  return false;
}

bool Damage(Call& c, const Reading& r) {
  // Damage changes no state here either; the edits that blank it run in SpawnMessage before this
  // point.
  if (!c.showing) return false;
  const msg::Damage& m = r.As<msg::Damage>();
  command::Print(c.out,
                 "0x13 -> Da"
                 "\xA4"
                 "o:\n");
  command::Print(c.out, "Armadura perdida:%d\n", r.Byte(&msg::Damage::armor));
  command::Print(c.out, "Vida perdida:%d\n", r.Byte(&msg::Damage::health));
  command::Print(c.out, "Origen: %f\n", CoordOf(c, m.origin[0]));
  command::Print(c.out, "%f\n", CoordOf(c, m.origin[1]));
  command::Print(c.out, "%f\n", CoordOf(c, m.origin[2]));
  return false;
}

bool SpawnStatic(Call& c, const Reading& r) {
  // Decoded before the limit test, so a statics table already at kMaxStatics still gets the
  // warning in every mode.
  const EntityState e = Spawned<msg::SpawnStatic>(c, r);
  if (c.run.statics.size() >= kMaxStatics) {
    // Read whole so that the walk stays in step; the table keeps the first ones.
    command::Print(c.out, "Too many static entities\n");
    return false;
  }
  // Stored in every mode, so later passes see the statics whether or not this one shows them.
  c.run.statics.push_back(e);
  if (!c.showing) return false;
  command::Print(c.out,
                 "0x14 -> Entidad est"
                 "\xA0"
                 "tica:\n");
  command::Print(c.out, "Modlindex %d, frame %d, colormap %d, skin %d\n", e.modelIndex, e.frame, e.colormap, e.skin);
  command::Print(c.out, "Origen %f\n%f\n%f\n", e.origin[0], e.origin[1], e.origin[2]);
  command::Print(c.out, "Angulos %f\n%f\n%f\n", e.angles[0], e.angles[1], e.angles[2]);
  return false;
}

bool SpawnBinary(Call& c) {
  // Printed in every mode, not only when showing.
  command::Print(c.out, "\n0x15 -> Spawn Binary:MENSAJE OBSOLETO\n");
  return false;
}

bool SpawnBaseline(Call& c, const Reading& r) {
  const int entity = r.As<msg::SpawnBaseline>().entity;
  // The limit is kEntityLimit under protocol 15 and the protocol's EntityLimit otherwise. A number
  // above the limit is warned of in every mode and still shown, while a number equal to it passes.
  if (entity > (FastLayouts(c.run) ? msg::kEntityLimit : msg::EntityLimit(c.run.protocol)))
    command::Print(c.out, "CL_EntityNum: %i es invalid number", entity);
  if (!c.showing) return false;
  // The baseline is not stored here; it is decoded only for the printout.
  const EntityState e = Spawned<msg::SpawnBaseline>(c, r);
  command::Print(c.out, "\n0x16 -> Spawn Baseline:\n");
  command::Print(c.out, "Entidad %d, mdlindex %d, frame %d, colormap %d, skin %d,\n", entity, e.modelIndex, e.frame,
                 e.colormap, e.skin);
  command::Print(c.out, "Origen: %f %f %f\n", e.origin[0], e.origin[1], e.origin[2]);
  command::Print(c.out, "Angulo: %f %f %f\n", e.angles[0], e.angles[1], e.angles[2]);
  return false;
}

// Called by ReadAndDispatch; type bytes without a case return false.
bool Dispatch(Call& c, int messageType, const Reading& r) {
  switch (messageType) {
    case msg::STOPSOUND:
      return StopSound(c, r);
    case msg::UPDATECOLORS:
      return UpdateColors(c, r);
    case msg::PARTICLE:
      return Particle(c, r);
    case msg::DAMAGE:
      return Damage(c, r);
    case msg::SPAWNSTATIC:
      return SpawnStatic(c, r);
    case msg::SPAWNBINARY:
      return SpawnBinary(c);
    case msg::SPAWNBASELINE:
      return SpawnBaseline(c, r);
    default:
      return false;
  }
}

}  // namespace

// When the edit returns true, the message is not read here at all and true is passed up. Every
// other type goes straight to ReadAndDispatch.
bool SpawnMessage(Call& c, int messageType) {
  // A damage message the operation takes is left by its edit.
  if (messageType == msg::DAMAGE && c.edits.Damage(c)) return true;
  return ReadAndDispatch(c, messageType, Dispatch);
}

}  // namespace kel::parser::handlers
