/*
 * Maps a method and a decoded path to a handler and its captured parameters. Patterns go through
 * the same split_path as request paths, so literal segments are compared in decoded form. find
 * tries routes in the order they were added, and the first route matching both path and method
 * wins. When the path matches only under another method, find records that fact so the caller can
 * tell 405 from 404.
 */
#include "http/router.hpp"

#include <glib.h>

#include "util/crypto.hpp"
#include "util/glib_ptr.hpp"
#include "util/text.hpp"

namespace norvex::dev {

void Router::add(std::string method, const std::string& pattern, Auth auth, Handler handler) {
    auto segments = split_path(pattern);
    // A pattern that split_path refuses is stored with no segments.
    routes_.push_back(Route{std::move(method), segments.value_or(std::vector<std::string>{}), auth, std::move(handler)});
}

Router::Match Router::find(const std::string& method, const std::vector<std::string>& segments) const {
    Match result;
    for (const Route& r : routes_) {
        if (r.segments.size() != segments.size()) continue;
        std::vector<std::string> params;
        bool ok = true;
        for (std::size_t i = 0; i < segments.size() && ok; ++i) {
            const std::string& p = r.segments[i];
            if (p == "{id}") {
                // For "/items/{id}" and "/items/not-a-uuid", this fails, the route is skipped and
                // the request can end as a 404.
                ok = is_uuid(segments[i]);
                if (ok) params.push_back(segments[i]);
            } else if (p == "{text}") {
                ok = !segments[i].empty();
                if (ok) params.push_back(segments[i]);
            } else {
                ok = p == segments[i];
            }
        }
        if (!ok) continue;
        // The path is compared first, so a matching path under a wrong method only sets the flag
        // and the scan goes on. A later route with the same path and the right method still wins.
        if (r.method != method) {
            result.other_method = true;
            continue;
        }
        // This points into routes_ and stays valid only while no route is added.
        result.route = &r;
        result.params = std::move(params);
        return result;
    }
    return result;
}

// Empty segments are dropped, so "/a//b/" gives ["a","b"] and "/" gives no segments. Because the
// loop runs while pos <= size, the text after the last slash is still taken. For example, "/a%20b"
// gives ["a b"].
std::optional<std::vector<std::string>> split_path(const std::string& encoded_path) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= encoded_path.size()) {
        std::size_t end = encoded_path.find('/', pos);
        if (end == std::string::npos) end = encoded_path.size();
        const std::string raw = encoded_path.substr(pos, end - pos);
        if (!raw.empty()) {
            GCharPtr decoded(g_uri_unescape_string(raw.c_str(), nullptr));
            if (!decoded) return std::nullopt;
            std::string seg(decoded.get());
            // g_uri_unescape_string stops at an escaped NUL, which shows as a shorter result.
            if (raw.find("%00") != std::string::npos || !is_valid_utf8(seg)) return std::nullopt;
            out.push_back(std::move(seg));
        }
        pos = end + 1;
    }
    return out;
}

}  // namespace norvex::dev
