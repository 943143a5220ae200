// Recipes that show what a demo holds: -s and -p.
#include "cli/files.h"
#include "cli/recipes.h"
#include "cli/switches.h"
#include "switches/inspect.h"

namespace kel::cli {

Status RecipeSearch(Context& c) {
  // The demo is opened for update. The second argument is the value to search for, and the block
  // count is ignored.
  return InPlace(c, "\nBusqueda.\n", codec::OpenMode::kUpdate, [&](codec::FileStream& demo, int32_t) {
    switches::SearchDemo(demo, c.run, c.Number(2), c.out);
    return true;
  });
}

Status RecipeParse(Context& c) {
  return InPlace(
      c, nullptr, codec::OpenMode::kRead,
      [&](codec::FileStream& demo, int32_t) {
        const int32_t block = c.Number(2);
        // The protocol is refused here, after the block number has been checked, because InPlace
        // is called with checkProtocol false.
        if (!BlockInDemo(c, block) || !RefuseUnreadable(c, demo)) return false;
        switches::ShowBlock(demo, c.run, block, c.Number(3), c.out, FollowsProtocols(c, demo));
        return true;
      },
      false);
}

}  // namespace kel::cli
