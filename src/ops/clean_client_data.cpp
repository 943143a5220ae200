// The client data rewrites of the cleaning switches.
#include "ops/clean_client_data.h"

#include "codec/field_codec.h"
#include "message/message_codes.h"

namespace kel {
namespace {

constexpr int32_t kCleanItems = 0x1101;  // bits 0, 8 and 12

// Bytes from the first byte after the mask up to the end of what a rewrite
// writes: the optional bytes, the items long and the weapon bytes, then for
// kAnglesOnly the health short only when it is raised, else the whole tail.
int64_t RewriteLength(const RunState& run, int mask, ClientCleaning cleaning) {
  int64_t length = 4;  // items
  for (const int bit : {msg::kClientViewHeight, msg::kClientPunch, msg::kClientAngle0, msg::kClientAngle1,
                        msg::kClientAngle2, msg::kClientVelocity0, msg::kClientVelocity1, msg::kClientVelocity2,
                        msg::kClientWeaponFrame, msg::kClientArmor, msg::kClientWeaponModel})
    if (mask & bit) ++length;
  if (cleaning == ClientCleaning::kAnglesOnly) return length + (run.health > 0 ? 0 : 2);
  return length + 8;  // health and six bytes
}

void WriteRewrite(DemoStream& stream, const RunState& run, const ClientFrame& f, ClientCleaning cleaning) {
  if (f.mask & msg::kClientViewHeight) WriteByte(stream, kViewHeight);
  if (f.mask & msg::kClientPunch) WriteByte(stream, f.punchByte);
  for (const int bit : {msg::kClientAngle0, msg::kClientAngle1, msg::kClientAngle2, msg::kClientVelocity0,
                        msg::kClientVelocity1, msg::kClientVelocity2})
    if (f.mask & bit) WriteByte(stream, 0);
  if (cleaning == ClientCleaning::kAnglesOnly) {
    WriteLong(stream, run.items);
    if (f.mask & msg::kClientWeaponFrame) WriteByte(stream, run.weaponframe);
    if (f.mask & msg::kClientArmor) WriteByte(stream, run.armorval);
    if (f.mask & msg::kClientWeaponModel) WriteByte(stream, run.weaponmodel);
    if (run.health <= 0) WriteShort(stream, 1);
    return;
  }
  WriteLong(stream, run.items);
  if (f.mask & msg::kClientWeaponFrame) WriteByte(stream, 1);
  if (f.mask & msg::kClientArmor) WriteByte(stream, 1);
  if (f.mask & msg::kClientWeaponModel) WriteByte(stream, run.weaponmodel);
  WriteShort(stream, 1);
  for (int k = 0; k < 5; ++k) WriteByte(stream, 0);  // current ammunition, shells, nails, rockets, cells
  WriteByte(stream, 1);                              // active weapon
}

}  // namespace

void NeutraliseClientData(MessageSite& at, const ClientFrame& frame, ClientCleaning cleaning) {
  RunState& run = at.run;
  if (cleaning == ClientCleaning::kAnglesOnly) {
    run.items &= ~static_cast<int32_t>(bits[19] | bits[20] | bits[21] | bits[22]);
  } else {
    run.items = kCleanItems;
  }
  if (!FitsInBlock(at.block, frame.afterMask, RewriteLength(run, frame.mask, cleaning))) return;
  const int64_t end = at.stream.Tell();
  at.stream.Seek(frame.afterMask);
  WriteRewrite(at.stream, run, frame, cleaning);
  at.stream.Seek(end);
}

}  // namespace kel
