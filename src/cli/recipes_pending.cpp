// Temporary: switches whose operations have not landed yet.
#include "cli/switches.h"

namespace kel::cli {

Status RecipeParse(Context&) { return Status::kOk; }
Status RecipeSearch(Context&) { return Status::kOk; }

}  // namespace kel::cli
