// The client data rewrites of the cleaning switches.
#include "ops/clean_client_data.h"

#include "message/message_codes.h"

namespace kel {
namespace {

constexpr int32_t kCleanItems = 0x1101;  // bits 0, 8 and 12

// The bytes a rewrite writes from the first byte after the mask: the
// optional bytes, the items long and the weapon bytes, then for kAnglesOnly
// the health short only when it is raised, else the whole tail. Returns
// their number (at most 27).
size_t Rewrite(const RunState& run, const ClientFrame& f, ClientCleaning cleaning, uint8_t* out) {
  uint8_t* q = out;
  const auto byte = [&q](int v) { *q++ = static_cast<uint8_t>(v & 0xFF); };
  const auto word = [&byte](int v) {
    byte(v);
    byte(v >> 8);
  };
  if (f.mask & msg::kClientViewHeight) byte(kViewHeight);
  if (f.mask & msg::kClientPunch) byte(f.punchByte);
  for (const int bit : {msg::kClientAngle0, msg::kClientAngle1, msg::kClientAngle2, msg::kClientVelocity0,
                        msg::kClientVelocity1, msg::kClientVelocity2})
    if (f.mask & bit) byte(0);
  const auto items = static_cast<uint32_t>(run.items);
  for (int shift = 0; shift < 32; shift += 8) byte(static_cast<int>(items >> shift));
  if (cleaning == ClientCleaning::kAnglesOnly) {
    if (f.mask & msg::kClientWeaponFrame) byte(run.weaponframe);
    if (f.mask & msg::kClientArmor) byte(run.armorval);
    if (f.mask & msg::kClientWeaponModel) byte(run.weaponmodel);
    if (run.health <= 0) word(1);
    return static_cast<size_t>(q - out);
  }
  if (f.mask & msg::kClientWeaponFrame) byte(1);
  if (f.mask & msg::kClientArmor) byte(1);
  if (f.mask & msg::kClientWeaponModel) byte(run.weaponmodel);
  word(1);
  for (int k = 0; k < 5; ++k) byte(0);  // current ammunition, shells, nails, rockets, cells
  byte(1);                              // active weapon
  return static_cast<size_t>(q - out);
}

}  // namespace

void NeutraliseClientData(MessageSite& at, const ClientFrame& frame, ClientCleaning cleaning) {
  RunState& run = at.run;
  if (cleaning == ClientCleaning::kAnglesOnly) {
    run.items &= ~static_cast<int32_t>(bits[19] | bits[20] | bits[21] | bits[22]);
  } else {
    run.items = kCleanItems;
  }
  uint8_t bytes[32];
  const size_t length = Rewrite(run, frame, cleaning, bytes);
  if (!FitsInBlock(at.block, frame.afterMask, static_cast<int64_t>(length))) return;
  const int64_t end = at.stream.Tell();
  at.stream.Seek(frame.afterMask);
  at.stream.Write(bytes, length);
  at.stream.Seek(end);
}

}  // namespace kel
