// The client data message: decoding and show mode.
#include "codec/field_codec.h"
#include "command/print.h"
#include "message/message_codes.h"
#include "parser/handlers.h"
#include "parser/parser.h"

namespace kel::handlers {
namespace {

// A byte field present under `bit`, converted to float without scaling.
float OptionalByte(DemoStream& arc, int mask, int bit) {
  return (mask & bit) ? static_cast<float>(ReadByte(arc)) : 0.0f;
}

int32_t OptionalStat(DemoStream& arc, int mask, int bit) { return (mask & bit) ? ReadByte(arc) : 0; }

void Decode(Call& c, ClientFrame& f) {
  RunState& run = c.run;
  DemoStream& arc = c.arc;
  if (f.mask & msg::kClientViewHeight) f.viewoff = static_cast<float>(ReadByte(arc));
  if (f.mask & msg::kClientPunch) f.punchByte = ReadByte(arc);
  f.punchang = static_cast<float>(f.punchByte);
  for (int k = 0; k < 3; ++k) f.ang[k] = OptionalByte(arc, f.mask, msg::kClientAngle0 << k);
  for (int k = 0; k < 3; ++k) f.vel[k] = OptionalByte(arc, f.mask, msg::kClientVelocity0 << k);
  run.items = ReadLong(arc);
  f.bit11 = (f.mask & msg::kClientBit11) ? 1 : 0;
  f.bit12 = (f.mask & msg::kClientBit12) ? 1 : 0;
  run.weaponframe = OptionalStat(arc, f.mask, msg::kClientWeaponFrame);
  run.armorval = OptionalStat(arc, f.mask, msg::kClientArmor);
  run.weaponmodel = OptionalStat(arc, f.mask, msg::kClientWeaponModel);
  run.health = ReadShort(arc);
  run.currammo = ReadByte(arc);
  run.ammshells = ReadByte(arc);
  run.ammnails = ReadByte(arc);
  run.ammrockets = ReadByte(arc);
  run.ammcells = ReadByte(arc);
  run.weapon = ReadByte(arc);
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
  ClientFrame f;
  f.mask = ReadShort(c.arc);
  f.afterMask = c.arc.Tell();
  Decode(c, f);
  if (c.edits.ClientData(c, f)) return 1;
  if (c.showflag) Show(c, f);
  return 0;
}

}  // namespace kel::handlers
