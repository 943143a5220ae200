// The client data rewrites of the cleaning switches.
#include "switches/clean_client_data.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "message/message.h"
#include "message/message_codes.h"

namespace kel::switches {
namespace {

constexpr int32_t kCleanItems = 0x1101;  // bits 0, 8 and 12

// Where the rewrite's fields lie in the encoded message, found in the field
// list once per mask (a demo's client data messages mostly share one), so
// that each rewrite only puts values at those bytes.
struct Layout {
  static constexpr std::string_view kNames[] = {"mask",
                                                "view_height",
                                                "punch",
                                                "items",
                                                "weapon_frame",
                                                "armor",
                                                "weapon_model",
                                                "health",
                                                "weapon",
                                                "armor_high",
                                                "current_ammo_high",
                                                "shells_high",
                                                "nails_high",
                                                "rockets_high",
                                                "cells_high",
                                                "weapon_frame_high",
                                                "weapon_model_high"};
  enum Field : size_t {
    kMaskAt,
    kViewHeightAt,
    kPunchAt,
    kItemsAt,
    kWeaponFrameAt,
    kArmorAt,
    kWeaponModelAt,
    kHealthAt,
    kWeaponAt,
    kArmorHighAt,  // the high bytes of 666 and 999 that a full cleaning zeroes
    kAmmoHighAt,
    kShellsHighAt,
    kNailsHighAt,
    kRocketsHighAt,
    kCellsHighAt,
    kWeaponFrameHighAt,
    kWeaponModelHighAt,  // kept, as the weapon model is
  };
  uint32_t mask = ~uint32_t{0};
  bool extended = false;
  msg::FieldBytes at[std::size(kNames)];
  bool present[std::size(kNames)] = {};
};

[[gnu::noinline]] void FillLayout(Layout& layout, uint32_t mask, const msg::Protocol& protocol) {
  msg::ClientData m;
  m.mask = mask;
  const msg::Message message = m;
  layout.mask = mask;
  layout.extended = protocol.Extended();
  for (size_t k = 0; k < std::size(Layout::kNames); ++k)
    layout.present[k] = msg::FindField(message, protocol, Layout::kNames[k], &layout.at[k]);
}

[[gnu::always_inline]] inline const Layout& LayoutOf(uint32_t mask, const msg::Protocol& protocol) {
  thread_local Layout layout;
  if (layout.mask != mask || layout.extended != protocol.Extended()) FillLayout(layout, mask, protocol);
  return layout;
}

// Puts a value, little-endian, in the bytes of a field.
void Put(uint8_t* bytes, const Layout& layout, Layout::Field field, uint32_t value) {
  if (!layout.present[field]) return;
  const msg::FieldBytes& at = layout.at[field];
  for (size_t k = at.begin; k < at.end; ++k, value >>= 8) bytes[k] = static_cast<uint8_t>(value);
}

}  // namespace

void NeutraliseClientData(parser::MessageSite& at, const parser::ClientFrame& frame, ClientCleaning cleaning) {
  parser::RunState& run = at.run;
  if (cleaning == ClientCleaning::kAnglesOnly) {
    run.items &= ~static_cast<int32_t>(codec::bits[19] | codec::bits[20] | codec::bits[21] | codec::bits[22]);
  } else {
    run.items = kCleanItems;
  }
  // The rewrite writes from the first byte after the mask up to the active
  // weapon for a full cleaning; for kAnglesOnly up to the health, which is
  // written only when it is raised. Angles and velocity become zero.
  // Under 666 and 999 the mask's extension bytes come before the fields,
  // and a full cleaning zeroes the high bytes after them too.
  const bool fast = parser::FastLayouts(run);
  const Layout& layout = fast ? LayoutOf(static_cast<uint16_t>(frame.mask), msg::kDefaultProtocol)
                              : LayoutOf(frame.wideMask, run.protocol);
  const bool full = cleaning == ClientCleaning::kFull;
  const bool raised = full || run.health <= 0;
  const size_t first = layout.at[Layout::kMaskAt].end;
  const msg::FieldBytes& last = layout.at[full ? Layout::kWeaponAt : Layout::kHealthAt];
  size_t end = raised ? last.end : last.begin;
  if (full && !fast)
    for (size_t k = Layout::kArmorHighAt; k <= Layout::kWeaponModelHighAt; ++k)
      if (layout.present[k]) end = std::max(end, layout.at[k].end);
  const int64_t messageAt = frame.afterMask - 3;  // its type byte: the mask's low bytes follow it
  const int64_t writeAt = messageAt + static_cast<int64_t>(first);
  if (!parser::FitsInBlock(at.block, writeAt, static_cast<int64_t>(end - first))) return;
  uint8_t bytes[64] = {};
  Put(bytes, layout, Layout::kViewHeightAt, parser::kViewHeight);
  Put(bytes, layout, Layout::kPunchAt, static_cast<uint32_t>(frame.punchByte));
  Put(bytes, layout, Layout::kItemsAt, static_cast<uint32_t>(run.items));
  Put(bytes, layout, Layout::kWeaponFrameAt, full ? 1u : static_cast<uint32_t>(run.weaponFrame));
  Put(bytes, layout, Layout::kArmorAt, full ? 1u : static_cast<uint32_t>(run.armor));
  Put(bytes, layout, Layout::kWeaponModelAt, static_cast<uint32_t>(run.weaponModel));
  if (!fast) Put(bytes, layout, Layout::kWeaponModelHighAt, static_cast<uint32_t>(run.weaponModel) >> 8);
  Put(bytes, layout, Layout::kHealthAt, 1);
  if (full) Put(bytes, layout, Layout::kWeaponAt, 1);  // ammunition and the high bytes stay zero
  const int64_t back = at.stream.Tell();
  at.stream.Seek(writeAt);
  at.stream.Write(bytes + first, end - first);
  at.stream.Seek(back);
}

}  // namespace kel::switches
