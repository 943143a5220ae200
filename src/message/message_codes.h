// Message type codes, the mask bits of the messages that carry a mask, and
// the kinds of messages the program adds.
#pragma once

#include <cstdint>

namespace kel::msg {

inline constexpr int BAD = 0x00;
inline constexpr int NOOP = 0x01;
inline constexpr int DISCONNECT = 0x02;
inline constexpr int UPDATESTAT = 0x03;
inline constexpr int VERSION = 0x04;
inline constexpr int SETVIEW = 0x05;
inline constexpr int SOUND = 0x06;
inline constexpr int TIME = 0x07;
inline constexpr int PRINT = 0x08;
inline constexpr int STUFFTEXT = 0x09;
inline constexpr int SETANGLE = 0x0A;
inline constexpr int SERVERINFO = 0x0B;
inline constexpr int LIGHTSTYLE = 0x0C;
inline constexpr int UPDATENAME = 0x0D;
inline constexpr int UPDATEFRAGS = 0x0E;
inline constexpr int CLIENTDATA = 0x0F;
inline constexpr int STOPSOUND = 0x10;
inline constexpr int UPDATECOLORS = 0x11;
inline constexpr int PARTICLE = 0x12;
inline constexpr int DAMAGE = 0x13;
inline constexpr int SPAWNSTATIC = 0x14;
inline constexpr int SPAWNBINARY = 0x15;
inline constexpr int SPAWNBASELINE = 0x16;
inline constexpr int TEMP_ENTITY = 0x17;
inline constexpr int SETPAUSE = 0x18;
inline constexpr int SIGNONNUM = 0x19;
inline constexpr int CENTERPRINT = 0x1A;
inline constexpr int KILLEDMONSTER = 0x1B;
inline constexpr int FOUNDSECRET = 0x1C;
inline constexpr int SPAWNSTATICSOUND = 0x1D;
inline constexpr int INTERMISSION = 0x1E;
inline constexpr int FINALE = 0x1F;
inline constexpr int CDTRACK = 0x20;
inline constexpr int SELLSCREEN = 0x21;
inline constexpr int CUTSCENE = 0x22;
inline constexpr int SKYBOX = 0x25;
inline constexpr int BACKGROUNDFLASH = 0x28;
inline constexpr int FOG = 0x29;
inline constexpr int SPAWNBASELINE2 = 0x2A;
inline constexpr int SPAWNSTATIC2 = 0x2B;
inline constexpr int SPAWNSTATICSOUND2 = 0x2C;
inline constexpr int ACHIEVEMENT = 0x34;
inline constexpr int LOCALSOUND = 0x38;
inline constexpr int UPDATEENTITY = 0x80;

// Kinds of AppendToBlock besides CENTERPRINT.
inline constexpr int UPDATECAMERA = 1;
inline constexpr int SPAWNCAMERA = 2;

// The external camera's entity number.
inline constexpr int kCameraEntity = 440;

// Protocol 15's entity limit (the protocols are in protocol.h). The entity table holds numbers 0 to
// kLastEntity; the set-view switch and the baseline check accept numbers up
// to the limit itself, as the game's client did.
inline constexpr int kEntityLimit = 449;
inline constexpr int kLastEntity = kEntityLimit - 1;

}  // namespace kel::msg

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
// Protocol 15 only: after the angles, float kind, float alpha, and a float
// fullbright when the kind is 2 (the transparency variant).
inline constexpr uint32_t kUpdateTransparency = 0x8000;
inline constexpr uint32_t kTransparencyFullbrightKind = 0x40000000;  // 2.0f: the only float bits equal to 2
// Protocols 666 and 999: a third and a fourth mask byte, and their fields.
inline constexpr uint32_t kUpdateExtend1 = 0x8000;  // bits 16-23 follow
inline constexpr uint32_t kUpdateAlpha = 0x10000;
inline constexpr uint32_t kUpdateFrameHigh = 0x20000;
inline constexpr uint32_t kUpdateModelHigh = 0x40000;
inline constexpr uint32_t kUpdateLerpFinish = 0x80000;
inline constexpr uint32_t kUpdateScale = 0x100000;
inline constexpr uint32_t kUpdateExtend2 = 0x800000;  // bits 24-31 follow

// Sound field mask.
inline constexpr uint8_t kSoundVolume = 0x01;
inline constexpr uint8_t kSoundAttenuation = 0x02;
inline constexpr uint8_t kSoundLargeEntity = 0x08;  // 666 and 999: u16 entity, u8 channel
inline constexpr uint8_t kSoundLargeSound = 0x10;   // 666 and 999: u16 sound number
// Local sound mask.
inline constexpr uint8_t kLocalSoundLarge = 0x10;  // u16 sound number

// Spawn baseline 2 and spawn static 2 bits.
inline constexpr uint8_t kBaselineLargeModel = 0x01;
inline constexpr uint8_t kBaselineLargeFrame = 0x02;
inline constexpr uint8_t kBaselineAlpha = 0x04;
inline constexpr uint8_t kBaselineScale = 0x08;

// Client data field mask.
inline constexpr uint16_t kClientViewHeight = 0x0001;
inline constexpr uint16_t kClientPunch = 0x0002;
inline constexpr uint16_t kClientAngle0 = 0x0004;  // angle k: kClientAngle0 << k
inline constexpr uint16_t kClientAngle1 = 0x0008;
inline constexpr uint16_t kClientAngle2 = 0x0010;
inline constexpr uint16_t kClientVelocity0 = 0x0020;  // velocity k: kClientVelocity0 << k
inline constexpr uint16_t kClientVelocity1 = 0x0040;
inline constexpr uint16_t kClientVelocity2 = 0x0080;
inline constexpr uint16_t kClientBit11 = 0x0400;  // flags, no data
inline constexpr uint16_t kClientBit12 = 0x0800;
inline constexpr uint16_t kClientWeaponFrame = 0x1000;
inline constexpr uint16_t kClientArmor = 0x2000;
inline constexpr uint16_t kClientWeaponModel = 0x4000;
// Protocols 666 and 999: a third and a fourth mask byte, and their fields.
inline constexpr uint32_t kClientExtend1 = 0x8000;  // bits 16-23 follow
inline constexpr uint32_t kClientWeaponModelHigh = 1u << 16;
inline constexpr uint32_t kClientArmorHigh = 1u << 17;
inline constexpr uint32_t kClientAmmoHigh = 1u << 18;
inline constexpr uint32_t kClientShellsHigh = 1u << 19;
inline constexpr uint32_t kClientNailsHigh = 1u << 20;
inline constexpr uint32_t kClientRocketsHigh = 1u << 21;
inline constexpr uint32_t kClientCellsHigh = 1u << 22;
inline constexpr uint32_t kClientExtend2 = 1u << 23;  // bits 24-31 follow
inline constexpr uint32_t kClientWeaponFrameHigh = 1u << 24;
inline constexpr uint32_t kClientWeaponAlpha = 1u << 25;

}  // namespace kel::msg
