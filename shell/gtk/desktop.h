#pragma once
#include <string>

namespace norvex {

// Hands a target to the desktop's default handler after checking it against the opener pattern.
// Returns an empty text on success, else the reason.
std::string open_externally(const std::string& target);

}  // namespace norvex
