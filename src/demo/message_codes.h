// Message type codes of the demo format, and the kinds of added messages.
#pragma once

#include <cstdint>

namespace kel {

// The codes from BAD to SELLSCREEN go up by one from 0x00 to 0x21, so no byte value from 0x22 to
// 0x7F matches any of them.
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
// Stands apart from that run as the only code here with the high bit set.
inline constexpr int UPDATEENTITY = 0x80;

// Kinds of AppendToBlock besides CENTERPRINT.
inline constexpr int UPDATECAMERA = 1;
// UPDATECAMERA and SPAWNCAMERA number kinds of added messages, a numbering apart from the message
// codes above: their values 1 and 2 are the same as NOOP and DISCONNECT.
inline constexpr int SPAWNCAMERA = 2;

// The external camera's entity number.
inline constexpr int kCameraEntity = 440;

}  // namespace kel
