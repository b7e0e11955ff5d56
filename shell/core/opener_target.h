#pragma once
#include <cstddef>
#include <string_view>

namespace norvex {

// Longest target handed to the desktop's handler, in bytes. Message texts may hold links of
// 40,000 characters; this leaves room for those while refusing anything absurd up front.
inline constexpr std::size_t kMaxOpenerTargetBytes = 65536;

// Whether a target may be handed to the desktop's default handler: mailto:, tel:, http:// and
// https:// targets with a word character right after the scheme and at least one more character.
// Runs in one pass over the text; targets longer than kMaxOpenerTargetBytes are refused.
bool opener_target_allowed(std::string_view target);

}  // namespace norvex
