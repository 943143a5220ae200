/*
 * Tests MapName, which turns a model path into a map name in two folder modes. kLastSlash keeps
 * the text after the last '/', and kFirstSlash keeps the text after the first one. Both stop at
 * the first '.' after that point, and a name with no slash is used from its start.
 */
#include "message/map_name.h"

#include <gtest/gtest.h>

namespace kel::msg {
namespace {

// The long commands take the base name; the switches cut at the first '/'.
struct MapNameCase {
  const char* model;
  const char* base;      // MapFolder::kLastSlash
  const char* switches;  // MapFolder::kFirstSlash
};
constexpr MapNameCase kMapNames[] = {
    {"maps/e1m1.bsp", "e1m1", "e1m1"},
    {"e2m1.bsp", "e2m1", "e2m1"},
    {"maps/start", "start", "start"},
    {"maps/sub/e1m1.bsp", "e1m1", "sub/e1m1"},
    {"a/b/c.d.e", "c", "b/c"},
    {"x.y/maps.z", "maps", "maps"},
    {"maps/.bsp", "", ""},
    {"maps/", "", ""},
    {"", "", ""},
    {"maps/a_map_name_longer_than_nineteen.bsp", "a_map_name_longer_than_nineteen", "a_map_name_longer_than_nineteen"},
};

TEST(MapNameTest, FromTheFirstModelName) {
  for (const MapNameCase& c : kMapNames) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(MapName(c.model), c.base);
    EXPECT_EQ(MapName(c.model, MapFolder::kFirstSlash), c.switches);
  }
}

}  // namespace
}  // namespace kel::msg
