/*
 * Follows one entity through a demo, block by block, keeping a running origin that each update
 * naming the entity moves. The message protocol lives across blocks, so every block is decoded
 * with the state the earlier ones left. Time messages and sign-on stage 3 drive the playing clock,
 * and server info starts a new level and clears the origin and map name. After any block that
 * updated the entity at a clock time within the range, one point is kept, but only for the first
 * level that has such a point. `levels` counts every level that has one.
 */
#include "picture/path_collect.h"

#include <cmath>
#include <variant>

#include "camera/camera.h"
#include "demo/play_clock.h"

namespace kel::picture {

bool FollowUpdate(const msg::EntityUpdate& u, int32_t entity, msg::CoordEncoding coords, camera::Vec3& origin) {
  // Without the long-entity flag only the low byte names the entity: a stored 0x12C reads as 44.
  const int32_t number = u.Has(msg::kUpdateLongEntity) ? u.entity : (u.entity & 0xFF);
  if (number != entity) return false;
  for (size_t k = 0; k < 3; ++k) {
    // The x, y and z origin flags are taken as three consecutive bits, starting at the x flag.
    if (!u.Has(msg::kUpdateOriginX << k)) continue;
    const double value = msg::CoordValue(u.origin[k], coords);
    if (std::isfinite(value)) origin[k] = static_cast<float>(value);
  }
  return true;
}

EntityPath CollectPath(msg::DemoReader& reader, int32_t entity, const PathRange& range) {
  EntityPath path;
  demo::PlayClock clock;
  std::string mapName;
  camera::Vec3 origin{};
  int level = 0, keptLevel = -1, countedLevel = -1;
  msg::Block block;
  msg::Protocol protocol;
  while (reader.Next(&block)) {
    bool updated = false;
    msg::ForEachMessage(block, protocol, [&](size_t, const msg::Decoded& d) {
      if (const auto* u = std::get_if<msg::EntityUpdate>(&d.message)) {
        // FollowUpdate comes first so the origin still moves when an earlier update already set
        // `updated`; the other order would skip it.
        updated = FollowUpdate(*u, entity, protocol.Coords(), origin) || updated;
      } else if (const auto* t = std::get_if<msg::Time>(&d.message)) {
        clock.OnTime(msg::FloatValue(t->bits));
      } else if (const auto* n = std::get_if<msg::SignonNum>(&d.message); n != nullptr && n->stage == 3) {
        clock.SignonDone();
      } else if (const auto* s = std::get_if<msg::ServerInfo>(&d.message)) {
        clock.StartLevel();
        ++level;
        // A new level's coordinates must not inherit the last position from the old one.
        origin = {};
        mapName = msg::MapName(*s);
      }
    });
    const double now = clock.Now();
    // The clock is read after the whole block, so the block's own time message dates its point.
    if (!updated || now < range.from || now > range.to) continue;
    // Each level is counted once, including levels whose points are not kept.
    if (countedLevel != level) {
      countedLevel = level;
      ++path.levels;
    }
    if (keptLevel == -1) {
      keptLevel = level;
      path.mapName = mapName;
    }
    // Later levels are counted but add no points; their entity numbers may name other things.
    if (level == keptLevel) path.points.push_back({now, block.index, origin});
  }
  return path;
}

}  // namespace kel::picture
