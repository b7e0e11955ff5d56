// Registration of every HTTP operation, one function per resource group.
#pragma once

#include <optional>
#include <string>

#include "http/router.hpp"

namespace norvex::dev {

class App;

void register_oauth_routes(App& app, Router& r);
void register_channel_routes(App& app, Router& r);
void register_message_routes(App& app, Router& r);
void register_people_routes(App& app, Router& r);
void register_document_routes(App& app, Router& r);
void register_mission_routes(App& app, Router& r);
void register_project_routes(App& app, Router& r);
void register_test_control_routes(App& app, Router& r);

// The user an access token belongs to, when it is known, not revoked and not expired.
std::optional<std::string> user_for_access_token(App& app, const std::string& token);
// The user signed in through the browser pages (a session cookie), for opening files.
std::optional<std::string> user_for_browser_session(App& app, const Request& req);

// Registers bearer-authenticated handlers under one path prefix.
class BearerRoutes {
public:
    using Fn = Response (*)(App&, Request&);
    BearerRoutes(App& app, Router& router, std::string prefix) : app_(app), router_(router), prefix_(std::move(prefix)) {}
    void operator()(const char* method, const std::string& path, Fn fn) const {
        router_.add(method, prefix_ + path, Auth::Bearer, [&app = app_, fn](Request& req) { return fn(app, req); });
    }

private:
    App& app_;
    Router& router_;
    std::string prefix_;
};

// Limits of request bodies.
constexpr std::size_t kMaxJsonBody = 1024 * 1024;
constexpr std::size_t kMaxUploadBody = 25 * 1024 * 1024;

}  // namespace norvex::dev
