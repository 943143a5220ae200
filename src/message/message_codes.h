// Message type codes, the mask bits of the messages that carry a mask, and
// the kinds of messages the program adds.
#pragma once

#include <cstdint>

namespace kel {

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
inline constexpr int UPDATEENTITY = 0x80;

// Kinds of AppendToBlock besides CENTERPRINT.
inline constexpr int UPDATECAMERA = 1;
inline constexpr int SPAWNCAMERA = 2;

// The external camera's entity number.
inline constexpr int kCameraEntity = 440;

// Protocol 15, the one whose messages are decoded.
inline constexpr int32_t kProtocol15 = 15;
// Protocol 15's entity limit. The entity table holds numbers 0 to
// kLastEntity; the set-view switch and the baseline check accept numbers up
// to the limit itself, as the game's client did.
inline constexpr int kEntityLimit = 449;
inline constexpr int kLastEntity = kEntityLimit - 1;

}  // namespace kel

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

}  // namespace kel::msg
