// The client data message: decoding and show mode.
#include <array>
#include <cstdint>

#include "command/print.h"
#include "message/message_codes.h"
#include "parser/handlers.h"
#include "parser/parser.h"
#include "parser/reading.h"

namespace kel::parser::handlers {
namespace {

// The extension bytes of protocols 666 and 999: the high bytes of the
// statistics, and the weapon's alpha.
void AddHighBytes(const msg::ClientData& m, ClientFrame& f, RunState& run) {
  // Each extension byte whose mask bit is set becomes bits 8 to 15 of its statistic, ORed over the
  // low byte stored earlier; for example, armor 0x2C with high byte 0x01 gives 0x12C, which is
  // 300.
  const auto high = [&m](uint32_t bit, uint8_t value) { return (m.mask & bit) ? int32_t{value} << 8 : 0; };
  run.weaponModel |= high(msg::kClientWeaponModelHigh, m.weaponModelHigh);
  run.armor |= high(msg::kClientArmorHigh, m.armorHigh);
  run.ammo |= high(msg::kClientAmmoHigh, m.ammoHigh);
  run.shells |= high(msg::kClientShellsHigh, m.shellsHigh);
  run.nails |= high(msg::kClientNailsHigh, m.nailsHigh);
  run.rockets |= high(msg::kClientRocketsHigh, m.rocketsHigh);
  run.cells |= high(msg::kClientCellsHigh, m.cellsHigh);
  run.weaponFrame |= high(msg::kClientWeaponFrameHigh, m.weaponFrameHigh);
  // When its bit is clear, the alpha stays -1, which Show takes as absent.
  if (m.mask & msg::kClientWeaponAlpha) f.weaponAlpha = m.weaponAlpha;
}

// Decodes through the message layer: from the stream's window when the
// whole message lies in it, else as the codec's reader reads a message the
// block cuts (a missing byte field reads as -1).
void Decode(Call& c, ClientFrame& f) {
  msg::ClientData m;
  // The stream stands just after the type byte, and the mask is two bytes, so the first byte after
  // the mask is two further on.
  f.afterMask = c.stream.Tell() + 2;
  const uint8_t* p = c.stream.Peek(2);
  // The window path needs the two mask bytes in view, a fast layout, and the whole length the mask
  // implies within the readable bytes plus the type byte already read.
  if (p != nullptr && FastLayouts(c.run) &&
      msg::ClientDataLength(static_cast<uint16_t>(codec::LoadShort(p))) <= c.stream.Readable() + 1) {
    // DecodeClientData starts at the type byte and counts it in the length it returns, hence p - 1
    // and the - 1 on the skip.
    c.stream.Skip(msg::DecodeClientData(p - 1, m) - 1);
    ApplyClientData(m, c.run);
    // Only the low 16 bits are kept, sign-extended, so a set bit 15 makes f.mask negative;
    // wideMask keeps every bit.
    f.mask = static_cast<int16_t>(m.mask);
    f.wideMask = m.mask;
    // A component whose bit is clear reads as 0, whatever the decoded byte holds.
    const auto present = [&f](uint16_t bit, uint8_t value) {
      return (f.mask & bit) ? static_cast<float>(value) : 0.0f;
    };
    if (f.mask & msg::kClientViewHeight) f.viewHeight = static_cast<float>(m.viewHeight);
    if (f.mask & msg::kClientPunch) f.punchByte = m.punch;
    for (size_t k = 0; k < 3; ++k) {
      // The three angle bits are consecutive, and so are the three velocity bits, so shifting the
      // first bit by k selects component k.
      f.angles[k] = present(static_cast<uint16_t>(uint32_t{msg::kClientAngle0} << k), m.angles[k]);
      f.velocity[k] = present(static_cast<uint16_t>(uint32_t{msg::kClientVelocity0} << k), m.velocity[k]);
    }
  } else {
    Reading r;
    ReadMessage(c, r);
    m = r.As<msg::ClientData>();
    f.wideMask = m.mask;
    // A reader that meets the end of the data stops there.
    if (r.dataEnded && r.span.size < 3) f.afterMask = r.start + static_cast<int64_t>(r.span.size);
    ApplyClientData(m, c.run);
    f.mask = static_cast<int16_t>(m.mask);
    using M = msg::ClientData;
    const auto byte = [&f, &r](uint16_t bit, uint8_t M::*field) { return (f.mask & bit) ? r.Byte(field) : 0; };
    const auto byteOf = [&f, &r](uint16_t bit, std::array<uint8_t, 3> M::*field, size_t k) {
      return (f.mask & bit) ? static_cast<float>(r.Byte(field, k)) : 0.0f;
    };
    if (f.mask & msg::kClientViewHeight) f.viewHeight = static_cast<float>(r.Byte(&M::viewHeight));
    f.punchByte = byte(msg::kClientPunch, &M::punch);
    for (size_t k = 0; k < 3; ++k) {
      f.angles[k] = byteOf(static_cast<uint16_t>(uint32_t{msg::kClientAngle0} << k), &M::angles, k);
      f.velocity[k] = byteOf(static_cast<uint16_t>(uint32_t{msg::kClientVelocity0} << k), &M::velocity, k);
    }
    RunState& run = c.run;
    // The statistics are stored from the reader here, so a field the block cuts reaches the run
    // state as -1.
    run.weaponFrame = byte(msg::kClientWeaponFrame, &M::weaponFrame);
    run.armor = byte(msg::kClientArmor, &M::armor);
    run.weaponModel = byte(msg::kClientWeaponModel, &M::weaponModel);
    // The ammunition and weapon bytes have no mask condition here and are read whatever the mask
    // holds.
    run.ammo = r.Byte(&M::currentAmmo);
    run.shells = r.Byte(&M::shells);
    run.nails = r.Byte(&M::nails);
    run.rockets = r.Byte(&M::rockets);
    run.cells = r.Byte(&M::cells);
    run.weapon = r.Byte(&M::weapon);
    // High bytes are added only outside the fast layouts, over the low bytes just stored.
    if (!FastLayouts(c.run)) AddHighBytes(m, f, run);
    LeaveMessage(c, r);
  }
  // Both paths end here: the punch byte becomes the shown angle without scaling, and bits 11 and
  // 12 become 0 or 1.
  f.punchAngle = static_cast<float>(f.punchByte);
  f.bit11 = (f.mask & msg::kClientBit11) ? 1 : 0;
  f.bit12 = (f.mask & msg::kClientBit12) ? 1 : 0;
}

// Shown once per client data message of a demo: built without a format to read.
void Show(Call& c, const ClientFrame& f) {
  const RunState& run = c.run;
  command::PrintText text(c.out);
  // The health printed comes from the run state, not from a field this message decoded.
  text.Text("0x0F -> Datos de cliente:\nBitMask = ")
      .Int(f.mask)
      .Text("\nviewoffset_z:")
      .Fixed(f.viewHeight)
      .Text("\npunchangle_x:")
      .Fixed(f.punchAngle);
  for (int k = 0; k < 3; ++k) text.Text(k == 0 ? "\nAng[0]:" : k == 1 ? "\nAng[1]:" : "\nAng[2]:").Fixed(f.angles[k]);
  for (int k = 0; k < 3; ++k) text.Text(k == 0 ? "\nVel[0]:" : k == 1 ? "\nVel[1]:" : "\nVel[2]:").Fixed(f.velocity[k]);
  text.Text("\nBit11 = ")
      .Int(f.bit11)
      .Text("\nBit12 = ")
      .Int(f.bit12)
      .Text("\nWeapon Frame = ")
      .Int(run.weaponFrame)
      .Text("\nArmor Value = ")
      .Int(run.armor)
      .Text("\nWeapon Model = ")
      .Int(run.weaponModel)
      .Text("\nHealth = ")
      .Int(run.health)
      .Text("\nArmas y municiones:\nCurr ")
      .Int(run.ammo)
      .Text("| Sh ")
      .Int(run.shells)
      .Text("| N ")
      .Int(run.nails)
      .Text("| R ")
      .Int(run.rockets)
      .Text("| C ")
      .Int(run.cells)
      .Text("\nCurrent Weapon: ")
      .Int(run.weapon)
      .Text("\n");
  // The alpha is printed only when AddHighBytes found its bit, so it never appears for a fast
  // layout.
  if (f.weaponAlpha >= 0) text.Text("Weapon Alpha = ").Int(f.weaponAlpha).Text("\n");
}

}  // namespace

// Decoding always runs first, so the run state is current even when the edits take the message; a
// taken message is answered true and is not shown.
bool ClientData(Call& c) {
  ClientFrame f;
  Decode(c, f);
  if (c.edits.ClientData(c, f)) return true;
  if (c.showing) Show(c, f);
  // A client data message that the edits did not take answers false, whether it was shown or not.
  return false;
}

}  // namespace kel::parser::handlers
