/*
 * Turns raw query-string values into checked identifiers, clamped integers and length-capped text.
 * A malformed identifier or number ends in bad_request (400).
 */
#include "api/params.hpp"

#include <glib.h>

#include <charconv>

#include "util/crypto.hpp"
#include "util/text.hpp"

namespace norvex::dev {

std::optional<std::string> query_uuid(const Request& req, const std::string& name) {
    auto v = req.query_value(name);
    if (!v || v->empty()) return std::nullopt;
    if (!is_uuid(*v)) bad_request("'" + name + "' must be an identifier");
    return v;
}

int query_int(const Request& req, const std::string& name, int fallback, int lo, int hi) {
    auto v = req.query_value(name);
    if (!v || v->empty()) return fallback;
    long long n = 0;
    // Parsing into long long lets values beyond int still parse and then clamp, so limit=500 with
    // hi 200 gives 200. A trailing character, as in "12a", leaves p short of the end and is a 400.
    auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    if (ec != std::errc() || p != v->data() + v->size()) bad_request("'" + name + "' must be an integer");
    if (n < lo) return lo;
    if (n > hi) return hi;
    return static_cast<int>(n);
}

std::string query_text(const Request& req, const std::string& name, std::size_t max_chars) {
    std::string v = trim(req.query_value(name).value_or(""));
    if (utf8_length(v) > max_chars) {
        // The cut is made in characters, not bytes: g_utf8_offset_to_pointer finds where character
        // max_chars begins, so a multibyte character is never split.
        const char* end = g_utf8_offset_to_pointer(v.c_str(), static_cast<glong>(max_chars));
        v.resize(static_cast<std::size_t>(end - v.c_str()));
    }
    return v;
}

}  // namespace norvex::dev
