// The switch table: each switch's parameters, messages and recipe.
#pragma once

#include <array>

#include "cli/context.h"

namespace kel::cli {

// An entity number parameter and the largest value it may take.
struct EntityParam {
  size_t param = 0;  // 0: none
  int max = 0;
};

struct SwitchEntry {
  char letter;
  // Messages for a missing first, second and third parameter (nullptr: optional).
  std::array<const char*, 3> missing;
  Recipe recipe;
  bool namesOutput;  // the second parameter is an output demo
  std::array<EntityParam, 2> entities;
};

// The entry for a switch's second character, or nullptr.
const SwitchEntry* FindSwitch(char letter);

// Recipes, one per switch.
Status RecipeStamp(Context& c);       // -1
Status RecipeClientData(Context& c);  // -2
Status RecipeAngles(Context& c);      // -a
Status RecipeCount(Context& c);       // -b
Status RecipeCopy(Context& c);        // -c
Status RecipeDamage(Context& c);      // -d
Status RecipePipeline(Context& c);    // -k
Status RecipeClean(Context& c);       // -l, -lp
Status RecipeCompress(Context& c);    // -m
Status RecipeNormalize(Context& c);   // -n
Status RecipeParse(Context& c);       // -p
Status RecipeSearch(Context& c);      // -s
Status RecipeTable(Context& c);       // -t
Status RecipeAutoCam(Context& c);     // -u
Status RecipeSetView(Context& c);     // -vq, -vf
Status RecipeCamera(Context& c);      // -z

}  // namespace kel::cli
