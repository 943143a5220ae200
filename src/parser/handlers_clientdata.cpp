// The client data message: decoding and show mode.
#include <array>
#include <cstdint>

#include "command/print.h"
#include "message/message_codes.h"
#include "parser/handlers.h"
#include "parser/parser.h"
#include "parser/reading.h"

namespace kel::handlers {
namespace {

// Decodes through the message layer: from the stream's window when the
// whole message lies in it, else as the codec's reader reads a message the
// block cuts (a missing byte field reads as -1).
void Decode(Call& c, ClientFrame& f) {
  msg::ClientData m;
  f.afterMask = c.stream.Tell() + 2;
  const uint8_t* p = c.stream.Peek(2);
  if (p != nullptr && msg::ClientDataLength(static_cast<uint16_t>(p[0] | (p[1] << 8))) <= c.stream.Readable() + 1) {
    c.stream.Skip(msg::DecodeClientData(p - 1, m) - 1);
    ApplyClientData(m, c.run);
    f.mask = static_cast<int16_t>(m.mask);
    const auto present = [&f](uint16_t bit, uint8_t value) {
      return (f.mask & bit) ? static_cast<float>(value) : 0.0f;
    };
    if (f.mask & msg::kClientViewHeight) f.viewoff = static_cast<float>(m.viewHeight);
    if (f.mask & msg::kClientPunch) f.punchByte = m.punch;
    for (size_t k = 0; k < 3; ++k) {
      f.ang[k] = present(static_cast<uint16_t>(uint32_t{msg::kClientAngle0} << k), m.angles[k]);
      f.vel[k] = present(static_cast<uint16_t>(uint32_t{msg::kClientVelocity0} << k), m.velocity[k]);
    }
  } else {
    Reading r;
    ReadMessage(c, r);
    m = r.As<msg::ClientData>();
    // A reader that meets the end of the data stops there.
    if (r.dataEnded && r.span.size < 3) f.afterMask = r.start + static_cast<int64_t>(r.span.size);
    ApplyClientData(m, c.run);
    f.mask = static_cast<int16_t>(m.mask);
    using M = msg::ClientData;
    const auto byte = [&f, &r](uint16_t bit, uint8_t M::*field) { return (f.mask & bit) ? r.Byte(field) : 0; };
    const auto byteOf = [&f, &r](uint16_t bit, std::array<uint8_t, 3> M::*field, size_t k) {
      return (f.mask & bit) ? static_cast<float>(r.Byte(field, k)) : 0.0f;
    };
    if (f.mask & msg::kClientViewHeight) f.viewoff = static_cast<float>(r.Byte(&M::viewHeight));
    f.punchByte = byte(msg::kClientPunch, &M::punch);
    for (size_t k = 0; k < 3; ++k) {
      f.ang[k] = byteOf(static_cast<uint16_t>(uint32_t{msg::kClientAngle0} << k), &M::angles, k);
      f.vel[k] = byteOf(static_cast<uint16_t>(uint32_t{msg::kClientVelocity0} << k), &M::velocity, k);
    }
    RunState& run = c.run;
    run.weaponframe = byte(msg::kClientWeaponFrame, &M::weaponFrame);
    run.armorval = byte(msg::kClientArmor, &M::armor);
    run.weaponmodel = byte(msg::kClientWeaponModel, &M::weaponModel);
    run.currammo = r.Byte(&M::currentAmmo);
    run.ammshells = r.Byte(&M::shells);
    run.ammnails = r.Byte(&M::nails);
    run.ammrockets = r.Byte(&M::rockets);
    run.ammcells = r.Byte(&M::cells);
    run.weapon = r.Byte(&M::weapon);
    LeaveMessage(c, r);
  }
  f.punchang = static_cast<float>(f.punchByte);
  f.bit11 = (f.mask & msg::kClientBit11) ? 1 : 0;
  f.bit12 = (f.mask & msg::kClientBit12) ? 1 : 0;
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

bool ClientData(Call& c) {
  ClientFrame f;
  Decode(c, f);
  if (c.edits.ClientData(c, f)) return true;
  if (c.showflag) Show(c, f);
  return false;
}

}  // namespace kel::handlers
