// The demo state of one run: block tables and what the parser keeps.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "message/message_codes.h"
#include "message/protocol.h"

namespace kel::parser {

inline constexpr size_t kMaxStatics = 128;  // static entities kept
inline constexpr int kMaxPrecache = 255;    // precache names kept, from index 1

// The state of one entity; byte fields are signed as protocol 15 holds them.
// Under protocols 666 and 999 the model and frame take their high bytes and
// read unsigned.
struct EntityState {
  int32_t modelIndex = 0;
  int32_t frame = 0;
  int8_t colormap = 0;
  int8_t skin = 0;
  int8_t effects = 0;
  camera::Vec3 origin{};
  camera::Vec3 angles{};
  int8_t isNew = 0;
};

// Everything that outlives one parser call. A run creates one and passes it
// to every pass, so the state of one pass carries into the next.
struct RunState {
  std::vector<int32_t> blockOffsets, outputOffsets;
  // The protocol of the level being walked: set by each server info (and
  // version message) that names one kel decodes.
  msg::Protocol protocol{};

  std::array<EntityState, msg::kEntityLimit> ent{};
  std::vector<EntityState> statics;  // at most kMaxStatics; stcnt is its size()
  std::array<std::string, 256> precache_models, precache_sounds;
  int32_t modelCount = 0, soundCount = 0;
  std::string mapName;

  int32_t health = 0, armor = 0, weapon = 0, weaponModel = 0, weaponFrame = 0, ammo = 0;
  int32_t shells = 0, nails = 0, rockets = 0, cells = 0, items = 0;
  int32_t totalSecrets = 0, totalMonsters = 0, foundSecrets = 0, killedMonsters = 0;
  int8_t paused = 0;

  int32_t track = 0;
  // The camera entity: 440, or on a demo of protocol 666 or 999 whose entity
  // 440 is taken, the number the camera switches chose (or found) for it.
  int32_t camera = msg::kCameraEntity;
  camera::Vec3 changeangle{};
  std::vector<camera::CameraRegion> region;  // regnum is its size()
  int32_t regionmisses = 0;                  // maps whose region file gave no whole region

  std::string instring;  // string buffer shared by the handlers
};

}  // namespace kel::parser
