// The switch table.
#include "cli/switches.h"

#include "message/message_codes.h"

namespace kel::cli {
namespace {

// Several switches share these texts, so editing one changes the message for every switch that
// uses it.
constexpr const char* kDemo = "Demo not specified.\n";
constexpr const char* kInput = "Input demo not specified.\n";
constexpr const char* kOutput = "Output demo not specified.\n";
constexpr const char* kEntity = "Entity not specified.\n";
constexpr const char* kTracked = "Tracked entity not specified.\n";

// Each switch is looked up by its second character only, so -l also serves -lp and -v serves -vq
// and -vf. In the 'k' row, parameter 3 is bounded by kLastEntity, and the second slot `{}` has
// param 0 and is skipped. The 'v' row alone uses kEntityLimit.
constexpr SwitchEntry kSwitches[] = {
    {'1', {kInput, kOutput, nullptr}, RecipeStamp, true, {}},
    {'2', {kDemo, nullptr, nullptr}, RecipeClientData, false, {}},
    {'a', {kDemo, kEntity, nullptr}, RecipeAngles, false, {{{2, msg::kLastEntity}, {3, msg::kLastEntity}}}},
    {'b', {kDemo, nullptr, nullptr}, RecipeCount, false, {}},
    {'c', {kInput, kOutput, "Range not specified.\n"}, RecipeCopy, true, {}},
    {'d', {kDemo, nullptr, nullptr}, RecipeDamage, false, {}},
    {'k', {kInput, kOutput, kTracked}, RecipePipeline, true, {{{3, msg::kLastEntity}, {}}}},
    {'l', {kDemo, nullptr, nullptr}, RecipeClean, false, {}},
    {'m',
     {kInput, kOutput, "Entity of reference not specified.\n"},
     RecipeCompress,
     true,
     {{{3, msg::kLastEntity}, {}}}},
    {'n', {kInput, kOutput, nullptr}, RecipeNormalize, true, {}},
    {'p', {kDemo, "Block number not specified.\n", "Message number not specified.\n"}, RecipeParse, false, {}},
    {'s', {kDemo, "Search value not specified.\n", nullptr}, RecipeSearch, false, {}},
    {'t', {kDemo, nullptr, nullptr}, RecipeTable, false, {}},
    {'u', {kDemo, kTracked, nullptr}, RecipeAutoCam, false, {{{2, msg::kLastEntity}, {}}}},
    {'v', {kDemo, kEntity, nullptr}, RecipeSetView, false, {{{2, msg::kEntityLimit}, {}}}},
    {'z', {kInput, kOutput, nullptr}, RecipeCamera, true, {}},
};

}  // namespace

// A linear scan of the 16 rows, where the first match wins. A letter not in the table, such as
// 'h', yields nullptr.
const SwitchEntry* FindSwitch(char letter) {
  for (const SwitchEntry& s : kSwitches)
    if (s.letter == letter) return &s;
  return nullptr;
}

}  // namespace kel::cli
