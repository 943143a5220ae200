// SHA-256 of a text, for the page's content policy: the policy names the one
// inline script it lets run by its digest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kel::events {

std::array<uint8_t, 32> Sha256(std::string_view text);

// The digest in base64, as a content policy's 'sha256-...' source names it.
std::string Sha256Base64(std::string_view text);

}  // namespace kel::events
