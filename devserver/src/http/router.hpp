// Method + path pattern dispatch. Pattern segments: literal text, "{id}" (a lower-case UUID;
// anything else makes the route not match, hence 404) or "{text}" (any one decoded segment).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/http.hpp"

namespace norvex::dev {

enum class Auth { Anonymous, Bearer };

using Handler = std::function<Response(Request&)>;

class Router {
public:
    void add(std::string method, const std::string& pattern, Auth auth, Handler handler);

    struct Route {
        std::string method;
        std::vector<std::string> segments;
        Auth auth;
        Handler handler;
    };
    struct Match {
        const Route* route = nullptr;
        std::vector<std::string> params;
        bool other_method = false;  // the path exists with another method (405)
    };
    // `segments` are already percent-decoded.
    Match find(const std::string& method, const std::vector<std::string>& segments) const;

private:
    std::vector<Route> routes_;
};

// Splits an encoded path into decoded segments; nullopt when an escape is invalid or decodes
// to invalid UTF-8 or a NUL byte.
std::optional<std::vector<std::string>> split_path(const std::string& encoded_path);

}  // namespace norvex::dev
