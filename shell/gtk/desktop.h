#pragma once
#include <string>

namespace norvex {

// Hands a target to the desktop's default handler after checking it against the opener pattern.
// Returns an empty text on success, else the reason.
std::string open_externally(const std::string& target);

// Gives every window created from now on the application icon (embedded renderings, with the
// installed theme icon of the same name as the desktop's fallback).
void set_default_window_icon();

}  // namespace norvex
