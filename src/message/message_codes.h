// Message type codes and the mask bits of the messages that carry a mask.
#pragma once

#include <cstdint>

#include "demo/message_codes.h"

namespace kel::msg {

// Entity update mask (type byte bits 0-6, second mask byte bits 8-15).
inline constexpr uint32_t kUpdateMoreBits = 0x0001;  // a second mask byte follows
inline constexpr uint32_t kUpdateOriginX = 0x0002;
inline constexpr uint32_t kUpdateOriginY = 0x0004;
inline constexpr uint32_t kUpdateOriginZ = 0x0008;
inline constexpr uint32_t kUpdateAngle1 = 0x0010;
inline constexpr uint32_t kUpdateNew = 0x0020;  // no data
inline constexpr uint32_t kUpdateFrame = 0x0040;
inline constexpr uint32_t kUpdateSignal = 0x0080;  // the type byte's marker, never a field
inline constexpr uint32_t kUpdateAngle0 = 0x0100;
inline constexpr uint32_t kUpdateAngle2 = 0x0200;
inline constexpr uint32_t kUpdateModel = 0x0400;
inline constexpr uint32_t kUpdateColormap = 0x0800;
inline constexpr uint32_t kUpdateSkin = 0x1000;
inline constexpr uint32_t kUpdateEffects = 0x2000;
inline constexpr uint32_t kUpdateLongEntity = 0x4000;  // 16-bit entity number

// Sound field mask.
inline constexpr uint8_t kSoundVolume = 0x01;
inline constexpr uint8_t kSoundAttenuation = 0x02;

// Client data field mask.
inline constexpr uint16_t kClientViewHeight = 0x0001;
inline constexpr uint16_t kClientPunch = 0x0002;
inline constexpr uint16_t kClientAngle0 = 0x0004;     // angle k: kClientAngle0 << k
inline constexpr uint16_t kClientVelocity0 = 0x0020;  // velocity k: kClientVelocity0 << k
inline constexpr uint16_t kClientBit11 = 0x0400;      // flags, no data
inline constexpr uint16_t kClientBit12 = 0x0800;
inline constexpr uint16_t kClientWeaponFrame = 0x1000;
inline constexpr uint16_t kClientArmor = 0x2000;
inline constexpr uint16_t kClientWeaponModel = 0x4000;

}  // namespace kel::msg
