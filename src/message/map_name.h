// The map name a level's first model names: "maps/e1m1.bsp" gives "e1m1".
#pragma once

#include <string>
#include <string_view>

namespace kel::msg {

// Which '/' ends the folder part of the model name. The long commands take the
// base name ("maps/sub/e1m1.bsp" gives "e1m1"). The single-letter switches cut
// at the first '/' ("sub/e1m1"): their printed texts name it so, and their
// region file lookup refuses such a name rather than take another folder's.
enum class MapFolder { kLastSlash, kFirstSlash };

// The name after the folder, up to its first '.'; without '/' from the start,
// without '.' to the end. Never cut at a length.
inline std::string MapName(std::string_view firstModel, MapFolder folder = MapFolder::kLastSlash) {
  const size_t slash = folder == MapFolder::kLastSlash ? firstModel.rfind('/') : firstModel.find('/');
  if (slash != std::string_view::npos) firstModel.remove_prefix(slash + 1);
  return std::string(firstModel.substr(0, firstModel.find('.')));
}

}  // namespace kel::msg
