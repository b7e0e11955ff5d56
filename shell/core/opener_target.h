#pragma once
#include <string_view>

namespace norvex {

// Whether a target may be handed to the desktop's default handler: mailto:, tel:, http:// and
// https:// targets with at least one word character after the scheme.
bool opener_target_allowed(std::string_view target);

}  // namespace norvex
