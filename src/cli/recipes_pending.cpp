// Temporary: switches whose operations have not landed yet.
#include "cli/switches.h"

namespace kel::cli {

Status RecipeClientData(Context&) { return Status::kOk; }
Status RecipeAngles(Context&) { return Status::kOk; }
Status RecipeDamage(Context&) { return Status::kOk; }
Status RecipePipeline(Context&) { return Status::kOk; }
Status RecipeClean(Context&) { return Status::kOk; }
Status RecipeParse(Context&) { return Status::kOk; }
Status RecipeSearch(Context&) { return Status::kOk; }
Status RecipeAutoCam(Context&) { return Status::kOk; }
Status RecipeSetView(Context&) { return Status::kOk; }

}  // namespace kel::cli
#include "cli/switches.h"
namespace kel::cli { Status RecipeCompress(Context&) { return Status::kOk; } }
