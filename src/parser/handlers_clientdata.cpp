// The client data message: decoding, show mode and the cleaning rewrites.
#include "codec/field_codec.h"
#include "codec/print.h"
#include "message/message_codes.h"
#include "parser/handlers.h"
#include "parser/parser.h"

namespace kel::handlers {
namespace {

constexpr int kViewHeight = 22;
constexpr int32_t kCleanItems = 0x1101;  // bits 0, 8 and 12

// What one message carries besides the statistics kept in RunState.
struct ClientFrame {
  int mask = 0;       // signed 16-bit, as read
  int punchByte = 0;  // written back unchanged by the rewrites
  float viewoff = static_cast<float>(kViewHeight);
  float punchang = 0.0f;
  float ang[3] = {};
  float vel[3] = {};
  int bit11 = 0, bit12 = 0;
};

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

// Bytes from the first byte after the mask up to the end of what a rewrite
// writes: the optional bytes, the items long and the weapon bytes, then for
// REMANGLESONLY the health short only when it is raised, else the whole tail.
int64_t RewriteLength(const Call& c, int mask) {
  int64_t length = 4;  // items
  for (const int bit : {msg::kClientViewHeight, msg::kClientPunch, msg::kClientAngle0, msg::kClientAngle1,
                        msg::kClientAngle2, msg::kClientVelocity0, msg::kClientVelocity1, msg::kClientVelocity2,
                        msg::kClientWeaponFrame, msg::kClientArmor, msg::kClientWeaponModel})
    if (mask & bit) ++length;
  if (c.op == Operation::kAnglesOnly) return length + (c.run.health > 0 ? 0 : 2);
  return length + 8;  // health and six bytes
}

void WriteRewrite(Call& c, const ClientFrame& f) {
  DemoStream& arc = c.arc;
  RunState& run = c.run;
  if (f.mask & msg::kClientViewHeight) WriteByte(arc, kViewHeight);
  if (f.mask & msg::kClientPunch) WriteByte(arc, f.punchByte);
  for (const int bit : {msg::kClientAngle0, msg::kClientAngle1, msg::kClientAngle2, msg::kClientVelocity0,
                        msg::kClientVelocity1, msg::kClientVelocity2})
    if (f.mask & bit) WriteByte(arc, 0);
  if (c.op == Operation::kAnglesOnly) {
    WriteLong(arc, run.items);
    if (f.mask & msg::kClientWeaponFrame) WriteByte(arc, run.weaponframe);
    if (f.mask & msg::kClientArmor) WriteByte(arc, run.armorval);
    if (f.mask & msg::kClientWeaponModel) WriteByte(arc, run.weaponmodel);
    if (run.health <= 0) WriteShort(arc, 1);
    return;
  }
  WriteLong(arc, run.items);
  if (f.mask & msg::kClientWeaponFrame) WriteByte(arc, 1);
  if (f.mask & msg::kClientArmor) WriteByte(arc, 1);
  if (f.mask & msg::kClientWeaponModel) WriteByte(arc, run.weaponmodel);
  WriteShort(arc, 1);
  for (int k = 0; k < 5; ++k) WriteByte(arc, 0);  // current ammunition, shells, nails, rockets, cells
  WriteByte(arc, 1);                              // active weapon
}

// Neutralises the message in place, field by field; its length never changes.
void Rewrite(Call& c, const ClientFrame& f, int64_t afterMask) {
  if (c.op == Operation::kAnglesOnly) {
    c.run.items &= ~static_cast<int32_t>(bits[19] | bits[20] | bits[21] | bits[22]);
  } else {
    c.run.items = kCleanItems;
  }
  if (!FitsInBlock(c.block, afterMask, RewriteLength(c, f.mask))) return;
  const int64_t end = c.arc.Tell();
  c.arc.Seek(afterMask);
  WriteRewrite(c, f);
  c.arc.Seek(end);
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
  const int64_t afterMask = c.arc.Tell();
  Decode(c, f);
  if (CleansClientData(c.op)) {
    Rewrite(c, f, afterMask);
    return 1;
  }
  if (c.showflag) Show(c, f);
  return 0;
}

}  // namespace kel::handlers
