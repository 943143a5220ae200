// Recipes that change a demo where it lies: -2, -d, -l, -lp, -u, -a, -vq
// and -vf.
#include "cli/files.h"
#include "cli/recipes.h"
#include "cli/switches.h"
#include "command/print.h"
#include "message/synthetic.h"
#include "parser/parser.h"
#include "switches/camera_passes.h"
#include "switches/clean.h"
#include "switches/setview.h"

namespace kel::cli {
namespace {

// Shared body of -d, -2 and -l. It opens the demo for update through InPlace and runs CleanDemo
// over the table's block count in the given mode. When `disconnect` is set, it then writes a
// disconnect message at the stream's position. The operation always returns true, so only opening,
// loading or closing can make the recipe fail.
Status Clean(Context& c, const char* announcement, int cleantype, bool disconnect) {
  return InPlace(c, announcement, codec::OpenMode::kUpdate, [&](codec::FileStream& demo, int32_t count) {
    switches::CleanDemo(demo, c.run, count, cleantype, c.out, parser::Keeps::kNothing);  // nothing runs after it
    if (disconnect) msg::WriteDisconnect(demo);
    return true;
  });
}

}  // namespace

Status RecipeDamage(Context& c) { return Clean(c, "\nRemoving DAMAGE messages...\n", parser::kModeBlankDamage, false); }

Status RecipeClientData(Context& c) { return Clean(c, "\nQuitar Clientdata.\n", parser::kModeCleanClientData, false); }

Status RecipeClean(Context& c) {
  // A third switch character of 'p' (-lp) selects kModeAnglesOnly. Plain -l, or any other third
  // character, selects kModeCleanAll. Both variants write the disconnect.
  const int cleantype = c.SwitchChar(2) == 'p' ? parser::kModeAnglesOnly : parser::kModeCleanAll;
  return Clean(c, "\nCleaning Damage and Clientdata.\n", cleantype, true);
}

Status RecipeAutoCam(Context& c) {
  // Success becomes kNotDone only when InPlace itself succeeded and AutoCam left regionmisses
  // above zero. A kFail from InPlace is returned unchanged.
  const Status status =
      InPlace(c, "\nAutoCam...\n", codec::OpenMode::kUpdate, [&](codec::FileStream& demo, int32_t count) {
        // The tracked entity is the second argument. Dispatch has already bounded it by
        // msg::kLastEntity through the switch table, and AutoCam reads it from c.run.
        c.run.track = c.Number(2);
        switches::AutoCam(demo, c.run, count, c.out);
        return true;
      });
  // Without a region file nothing was placed where the user asked.
  return status == Status::kOk && c.run.regionmisses > 0 ? Status::kNotDone : status;
}

Status RecipeAngles(Context& c) {
  return InPlace(c, "\nChanging Camera Angles...\n", codec::OpenMode::kUpdate,
                 [&](codec::FileStream& demo, int32_t count) {
                   const int entity = c.Number(2);
                   // The third parameter of -a is optional (its missing-message slot is nullptr),
                   // so the tracked entity falls back to 0 when it is absent.
                   c.run.track = c.Has(3) ? c.Number(3) : 0;
                   switches::FollowEntityAngles(demo, c.run, msg::UPDATEENTITY, entity, count, c.out);
                   return true;
                 });
}

Status RecipeSetView(Context& c) {
  // -vq selects the quick change, and any other third character the full one. The entity argument
  // is bounded by msg::kEntityLimit in the switch table rather than by kLastEntity.
  const int kind = c.SwitchChar(2) == 'q' ? parser::kQuickChange : parser::kFullChange;
  return InPlace(c, "\nChanging Setview...\n", codec::OpenMode::kUpdate, [&](codec::FileStream& demo, int32_t count) {
    switches::SetViewTo(demo, c.run, c.Number(2), count, kind, c.out);
    return true;
  });
}

}  // namespace kel::cli
