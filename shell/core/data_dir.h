#pragma once
#include <string>
#include <variant>

namespace norvex {

// The per-user data directory: the XDG data home joined with the identifier.
// Returns the path or the start-up failure message.
std::variant<std::string, std::string> resolve_app_data_dir();

// Creates the directory and any missing parents. Returns an empty text or the failure message.
std::string create_app_data_dir(const std::string& path);

}  // namespace norvex
