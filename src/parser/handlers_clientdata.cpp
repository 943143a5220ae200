// The client data message, through the message layer: the statistics it
// sets and show mode.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codec/print.h"
#include "message/message_codes.h"
#include "parser/handlers.h"
#include "parser/parser.h"
#include "parser/reading.h"

namespace kel::handlers {
namespace {

using M = msg::ClientData;

// A byte field present under `bit`, as the codec reads it, or 0.
int32_t OptionalByte(const Reading& r, int mask, int bit, uint8_t M::*field) {
  return (mask & bit) ? r.Byte(field) : 0;
}

void Decode(Call& c, const Reading& r, ClientFrame& f) {
  const M& m = r.As<M>();
  RunState& run = c.run;
  f.mask = static_cast<int16_t>(m.mask);
  if (f.mask & msg::kClientViewHeight) f.viewoff = static_cast<float>(r.Byte(&M::viewHeight));
  if (f.mask & msg::kClientPunch) f.punchByte = r.Byte(&M::punch);
  f.punchang = static_cast<float>(f.punchByte);
  for (size_t k = 0; k < 3; ++k) {
    if (f.mask & (msg::kClientAngle0 << k)) f.ang[k] = static_cast<float>(r.Byte(&M::angles, k));
  }
  for (size_t k = 0; k < 3; ++k) {
    if (f.mask & (msg::kClientVelocity0 << k)) f.vel[k] = static_cast<float>(r.Byte(&M::velocity, k));
  }
  run.items = m.items;
  f.bit11 = (f.mask & msg::kClientBit11) ? 1 : 0;
  f.bit12 = (f.mask & msg::kClientBit12) ? 1 : 0;
  run.weaponframe = OptionalByte(r, f.mask, msg::kClientWeaponFrame, &M::weaponFrame);
  run.armorval = OptionalByte(r, f.mask, msg::kClientArmor, &M::armor);
  run.weaponmodel = OptionalByte(r, f.mask, msg::kClientWeaponModel, &M::weaponModel);
  run.health = m.health;
  run.currammo = r.Byte(&M::currentAmmo);
  run.ammshells = r.Byte(&M::shells);
  run.ammnails = r.Byte(&M::nails);
  run.ammrockets = r.Byte(&M::rockets);
  run.ammcells = r.Byte(&M::cells);
  run.weapon = r.Byte(&M::weapon);
}

void Show(Call& c, const ClientFrame& f) {
  const RunState& run = c.run;
  std::ostream& out = c.out;
  Print(out, "0x0F -> Datos de cliente:\n");
  Print(out, "BitMask = %d\n", f.mask);
  Print(out, "viewoffset_z:%f\n", f.viewoff);
  Print(out, "punchangle_x:%f\n", f.punchang);
  Print(out, "Ang[0]:%f\n", f.ang[0]);
  Print(out, "Ang[1]:%f\n", f.ang[1]);
  Print(out, "Ang[2]:%f\n", f.ang[2]);
  Print(out, "Vel[0]:%f\n", f.vel[0]);
  Print(out, "Vel[1]:%f\n", f.vel[1]);
  Print(out, "Vel[2]:%f\n", f.vel[2]);
  Print(out, "Bit11 = %d\n", f.bit11);
  Print(out, "Bit12 = %d\n", f.bit12);
  Print(out, "Weapon Frame = %d\n", static_cast<int>(run.weaponframe));
  Print(out, "Armor Value = %d\n", static_cast<int>(run.armorval));
  Print(out, "Weapon Model = %d\n", static_cast<int>(run.weaponmodel));
  Print(out, "Health = %d\n", static_cast<int>(run.health));
  Print(out, "Armas y municiones:\n");
  Print(out, "Curr %d| Sh %d| N %d| R %d| C %d\n", static_cast<int>(run.currammo), static_cast<int>(run.ammshells),
        static_cast<int>(run.ammnails), static_cast<int>(run.ammrockets), static_cast<int>(run.ammcells));
  Print(out, "Current Weapon: %d\n", static_cast<int>(run.weapon));
}

}  // namespace

int ClientData(Call& c) {
  Reading r;
  ReadMessage(c, r);
  ClientFrame f;
  // Where the codec's reader stood after the mask (the end of the data, if that came first).
  f.afterMask = r.start + static_cast<int64_t>(r.dataEnded ? std::min<size_t>(3, r.span.size) : 3);
  Decode(c, r, f);
  LeaveMessage(c, r);  // the edits rewrite the message and come back to its end
  if (c.edits.ClientData(c, f)) return 1;
  if (c.showflag) Show(c, f);
  return 0;
}

}  // namespace kel::handlers
