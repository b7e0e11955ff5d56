// Reading query parameters with the same error rules as bodies.
#pragma once

#include <optional>
#include <string>

#include "http/http.hpp"

namespace norvex::dev {

// An identifier parameter: absent or empty -> nullopt; present but malformed -> 400.
std::optional<std::string> query_uuid(const Request& req, const std::string& name);
// An integer parameter clamped to [lo, hi]; absent -> fallback; not a number -> 400.
int query_int(const Request& req, const std::string& name, int fallback, int lo, int hi);
// Free text, trimmed and cut to `max_chars`.
std::string query_text(const Request& req, const std::string& name, std::size_t max_chars = 200);

}  // namespace norvex::dev
