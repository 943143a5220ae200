// The demo state of one run: block tables and what the parser keeps.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "message/message_codes.h"

namespace kel {

inline constexpr size_t kMaxStatics = 128;  // static entities kept
inline constexpr int kMaxPrecache = 255;    // precache names kept, from index 1

// The state of one entity; byte fields are signed as the demo format holds them.
struct ent_type {
  int8_t modelindex = 0;
  int8_t frame = 0;
  int8_t colormap = 0;
  int8_t skin = 0;
  int8_t effects = 0;
  vec3 orgn{};
  vec3 ang{};
  int8_t newflag = 0;
};

// Everything that outlives one parser call. A run creates one and passes it
// to every pass, so the state of one pass carries into the next.
struct RunState {
  std::vector<int32_t> blockOffsets, outblpos;

  std::array<ent_type, kEntityLimit> ent{};
  std::vector<ent_type> statics;  // at most kMaxStatics; stcnt is its size()
  std::array<std::string, 256> precache_models, precache_sounds;
  int32_t nummodels = 0, numsounds = 0;
  std::string mapName;

  int32_t health = 0, armorval = 0, weapon = 0, weaponmodel = 0, weaponframe = 0, currammo = 0;
  int32_t ammshells = 0, ammnails = 0, ammrockets = 0, ammcells = 0, items = 0;
  int32_t secrtotal = 0, monstotal = 0, secrfound = 0, monstkilled = 0;
  int8_t pausestate = 0;

  int32_t track = 0;
  vec3 changeangle{};
  std::vector<t_region> region;  // regnum is its size()
  int32_t regionmisses = 0;      // maps whose region file gave no whole region

  std::string instring;  // string buffer shared by the handlers
};

}  // namespace kel
