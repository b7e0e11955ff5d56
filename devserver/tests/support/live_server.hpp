// Test support: the real norvex-devserver executable started on a free loopback port, an HTTP
// client and a cable (WebSocket) client, both libsoup.
#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/glib_ptr.hpp"
#include "util/json.hpp"

namespace norvex::dev::test {

// One running server process, stopped with SIGTERM when the object goes away.
class LiveServer {
public:
    // Defaults: in-memory database, the "minimal" seed, test controls on, agents 50x faster.
    explicit LiveServer(std::vector<std::string> extra_args = {}, bool test_controls = true);
    ~LiveServer();
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    const std::string& base_url() const { return base_url_; }
    std::string ws_url(const std::string& path) const;
    // Sends SIGTERM and waits; returns the exit status.
    int stop();

private:
    GObjectPtr<GSubprocess> process_;
    std::string base_url_;
    bool stopped_ = false;
};

struct HttpResult {
    int status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
    Json json() const { return Json::parse(body, nullptr, false); }
};

class HttpClient {
public:
    explicit HttpClient(std::string base_url);
    HttpResult request(const std::string& method, const std::string& path, const std::optional<std::string>& body = std::nullopt,
                       const std::map<std::string, std::string>& headers = {});
    HttpResult get(const std::string& path, const std::string& token = "");
    HttpResult send_json(const std::string& method, const std::string& path, const Json& body, const std::string& token = "");
    HttpResult multipart(const std::string& method, const std::string& path, const std::string& field,
                         const std::string& filename, const std::string& type, const std::string& data,
                         const std::string& token);

private:
    std::string base_;
    GObjectPtr<SoupSession> session_;
};

struct Tokens {
    std::string access, refresh;
    std::int64_t created_at = 0, expires_in = 0;
};

// PKCE helpers and a complete sign-in through the test-controls auto-approval.
std::string make_verifier();
std::string challenge_of(const std::string& verifier);
// The authorization code from the redirect of /oauth/authorize (auto-approved for `account`).
std::string authorize(HttpClient& http, const std::string& account, const std::string& verifier,
                      const std::string& redirect_uri = "http://127.0.0.1:53682/callback");
Tokens sign_in(HttpClient& http, const std::string& account);

// A WebSocket client that keeps every received text frame in order.
class CableClient {
public:
    CableClient(const std::string& url, const std::string& origin = "");
    ~CableClient();
    CableClient(const CableClient&) = delete;
    CableClient& operator=(const CableClient&) = delete;

    bool connected() const { return ws_ != nullptr; }
    bool closed() const;
    void send(const Json& frame);
    std::string subscribe(const Json& identifier_object);
    void perform(const std::string& identifier, const Json& data);
    // The next frame matching `pred` (earlier non-matching frames are dropped); nullopt on time-out.
    std::optional<Json> wait_for(const std::function<bool(const Json&)>& pred,
                                 std::chrono::milliseconds limit = std::chrono::seconds(15));
    // The next frame that is not a ping.
    std::optional<Json> next(std::chrono::milliseconds limit = std::chrono::seconds(15));
    // A message of a subscription whose "type" is `type`.
    std::optional<Json> wait_message(const std::string& type, std::chrono::milliseconds limit = std::chrono::seconds(15));
    // Waits until the server closes the socket.
    bool wait_closed(std::chrono::milliseconds limit = std::chrono::seconds(15));
    std::deque<std::string>& raw_frames() { return frames_; }

private:
    static void on_message(SoupWebsocketConnection*, gint type, GBytes* message, gpointer self);
    GObjectPtr<SoupSession> session_;
    GObjectPtr<SoupWebsocketConnection> ws_;
    std::deque<std::string> frames_;
    gulong handler_ = 0;
};

// Runs the default main context until `done` holds or the limit passes.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

std::string identifier_text(const Json& identifier_object);

}  // namespace norvex::dev::test
