// JSON with keys kept in insertion order, so records read in the order they are documented
// and cable frames match the usual wire layout.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace norvex::dev {

using Json = nlohmann::ordered_json;

// Serialises without ever throwing on invalid UTF-8 (it is replaced instead).
inline std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Parses stored JSON written by this program; a damaged value reads as null rather than failing.
inline Json parse_stored(const std::string& text) {
    if (text.empty()) return nullptr;
    return Json::parse(text, nullptr, false);
}

}  // namespace norvex::dev
