/*
 * Starts the dev server executable as a child process and learns its base URL from the first line
 * it prints on stdout. It also gives tests an HTTP client and a WebSocket client, both of which do
 * their I/O on the default GLib main context. Every HTTP helper goes through HttpClient::request,
 * and authorize and sign_in build on those helpers to run a PKCE code flow and exchange the code
 * for tokens. CableClient connects asynchronously and queues each incoming frame from its
 * "message" signal handler. Its wait helpers pump the main context through spin_until, so frames
 * arrive only while some caller is spinning.
 */
#include "live_server.hpp"

#include <csignal>
#include <stdexcept>

#include "util/crypto.hpp"

namespace norvex::dev::test {

LiveServer::LiveServer(std::vector<std::string> extra_args, bool test_controls) {
    // Port 0 leaves the choice of port to the server, which is why the real address has to be read
    // back from the ready line below.
    std::vector<std::string> args{NORVEX_DEVSERVER_PATH, "--port", "0", "--data", ":memory:", "--seed", "minimal",
                                  "--delay-scale", "0.02"};
    if (test_controls) args.push_back("--test-controls");
    // Later occurrences of an option win, so callers can override the defaults.
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    // The argv pointers borrow from the strings in args, so args must stay alive until the spawn
    // call returns; the trailing nullptr terminates the array that g_subprocess_newv reads.
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* err = nullptr;
    process_ = adopt(g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &err));
    if (!process_) {
        GErrorPtr e(err);
        throw std::runtime_error(std::string("cannot start the server: ") + e->message);
    }
    GObjectPtr<GDataInputStream> out = adopt(g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_.get())));
    gsize len = 0;
    // Blocks until the child prints a full line; the result is null if stdout reaches EOF first,
    // for example when the server exits during startup.
    GCharPtr line(g_data_input_stream_read_line_utf8(out.get(), &len, nullptr, nullptr));
    if (!line) throw std::runtime_error("the server ended before it was ready");
    const std::string text(line.get());
    const auto at = text.rfind(' ');
    base_url_ = text.substr(at + 1);
    if (base_url_.rfind("http://", 0) != 0) throw std::runtime_error("unexpected ready line: " + text);
}

LiveServer::~LiveServer() { stop(); }

// Can be called more than once: it returns 0 when the server is already stopped or never started.
// Otherwise it returns the exit code after a normal exit, or -1 when the child was ended by a
// signal. The destructor calls it, so an earlier explicit stop() is harmless.
int LiveServer::stop() {
    if (stopped_ || !process_) return 0;
    stopped_ = true;
    g_subprocess_send_signal(process_.get(), SIGTERM);
    g_subprocess_wait(process_.get(), nullptr, nullptr);
    return g_subprocess_get_if_exited(process_.get()) ? g_subprocess_get_exit_status(process_.get()) : -1;
}

std::string LiveServer::ws_url(const std::string& path) const { return "ws" + base_url_.substr(4) + path; }

HttpClient::HttpClient(std::string base_url) : base_(std::move(base_url)), session_(adopt(soup_session_new())) {
    // Each request gives up after 30 seconds.
    soup_session_set_timeout(session_.get(), 30);
}

HttpResult HttpClient::request(const std::string& method, const std::string& path, const std::optional<std::string>& body,
                               const std::map<std::string, std::string>& headers) {
    // A null message means libsoup could not parse base_ + path as a URI.
    GObjectPtr<SoupMessage> msg = adopt(soup_message_new(method.c_str(), (base_ + path).c_str()));
    if (!msg) throw std::runtime_error("bad URL " + path);
    SoupMessageHeaders* h = soup_message_get_request_headers(msg.get());
    std::string type = "application/json";
    for (const auto& [k, v] : headers) {
        // Content-Type is not set as a header here; it becomes the body's type, and it defaults to
        // JSON. The remaining headers replace any existing value rather than adding to it.
        if (k == "Content-Type")
            type = v;
        else
            soup_message_headers_replace(h, k.c_str(), v.c_str());
    }
    if (body) {
        GBytesPtr bytes(g_bytes_new(body->data(), body->size()));
        soup_message_set_request_body_from_bytes(msg.get(), type.c_str(), bytes.get());
    }
    // Redirects are part of what the tests look at.
    soup_message_add_flags(msg.get(), SOUP_MESSAGE_NO_REDIRECT);
    GError* err = nullptr;
    GBytesPtr answer(soup_session_send_and_read(session_.get(), msg.get(), nullptr, &err));
    // Only transport failures set err. A 4xx or 5xx status comes back normally in the result.
    if (err != nullptr) {
        GErrorPtr e(err);
        throw std::runtime_error(std::string("HTTP failure: ") + e->message);
    }
    HttpResult r;
    r.status = static_cast<int>(soup_message_get_status(msg.get()));
    gsize len = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(answer.get(), &len));
    // An empty body can come back with null data, so a null pointer is read as an empty string.
    r.body.assign(data != nullptr ? data : "", len);
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, soup_message_get_response_headers(msg.get()));
    const char* name = nullptr;
    const char* value = nullptr;
    // Names are stored in lower case; when a header repeats, the last value overwrites the earlier
    // ones.
    while (soup_message_headers_iter_next(&it, &name, &value)) {
        GCharPtr lower(g_ascii_strdown(name, -1));
        r.headers[lower.get()] = value;
    }
    return r;
}

HttpResult HttpClient::get(const std::string& path, const std::string& token) {
    std::map<std::string, std::string> h{{"Accept", "application/json"}};
    // An empty token means no Authorization header is sent at all.
    if (!token.empty()) h["Authorization"] = "Bearer " + token;
    return request("GET", path, std::nullopt, h);
}

HttpResult HttpClient::send_json(const std::string& method, const std::string& path, const Json& body,
                                 const std::string& token) {
    std::map<std::string, std::string> h{{"Accept", "application/json"}};
    if (!token.empty()) h["Authorization"] = "Bearer " + token;
    // A null Json sends the request with no body, rather than the text "null".
    return request(method, path, body.is_null() ? std::nullopt : std::optional<std::string>(body.dump()), h);
}

HttpResult HttpClient::multipart(const std::string& method, const std::string& path, const std::string& field,
                                 const std::string& filename, const std::string& type, const std::string& data,
                                 const std::string& token) {
    const std::string boundary = "norvexTestBoundary7d1f";
    // The body is a single part framed by the fixed boundary, so data must not contain that
    // boundary. Unlike get, the Authorization header is always sent, even with an empty token.
    std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" +
                       filename + "\"\r\nContent-Type: " + type + "\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
    return request(method, path, body,
                   {{"Authorization", "Bearer " + token}, {"Content-Type", "multipart/form-data; boundary=" + boundary}});
}

// The verifier is 32 random bytes in base64url; challenge_of derives the S256 challenge that the
// server checks against it at token exchange.
std::string make_verifier() { return base64url(random_bytes(32)); }
std::string challenge_of(const std::string& verifier) { return pkce_s256(verifier); }

std::string authorize(HttpClient& http, const std::string& account, const std::string& verifier,
                      const std::string& redirect_uri) {
    GCharPtr redirect(g_uri_escape_string(redirect_uri.c_str(), nullptr, FALSE));
    GCharPtr who(g_uri_escape_string(account.c_str(), nullptr, FALSE));
    // The test_auto_approve parameter asks the server to approve at once for the escaped account,
    // so a single GET should return the 302 carrying the code.
    const std::string path = "/oauth/authorize?client_id=norvex-desktop&redirect_uri=" + std::string(redirect.get()) +
                             "&response_type=code&scope=read+write&code_challenge=" + challenge_of(verifier) +
                             "&code_challenge_method=S256&state=st4te&test_auto_approve=" + who.get();
    const HttpResult r = http.get(path);
    if (r.status != 302) throw std::runtime_error("authorize answered " + std::to_string(r.status));
    // at() throws if the response has no Location header.
    const std::string location = r.headers.at("location");
    const auto start = location.find("code=");
    if (start == std::string::npos) throw std::runtime_error("no code in " + location);
    // Takes the text from just after "code=" up to the next '&'. For "...?code=abc&state=st4te" it
    // returns "abc". With no '&', the length underflows, and substr clamps it to the end of the
    // string.
    return location.substr(start + 5, location.find('&', start) - start - 5);
}

Tokens sign_in(HttpClient& http, const std::string& account) {
    const std::string verifier = make_verifier();
    const std::string code = authorize(http, account, verifier);
    // The redirect_uri sent here must equal the default that authorize used, and the verifier lets
    // the server check the challenge it received earlier.
    const HttpResult r = http.send_json("POST", "/oauth/token",
                                        Json{{"grant_type", "authorization_code"}, {"code", code},
                                             {"client_id", "norvex-desktop"},
                                             {"redirect_uri", "http://127.0.0.1:53682/callback"},
                                             {"code_verifier", verifier}});
    if (r.status != 200) throw std::runtime_error("token exchange answered " + std::to_string(r.status) + " " + r.body);
    const Json j = r.json();
    return Tokens{j["access_token"], j["refresh_token"], j["created_at"], j["expires_in"]};
}

// Returns true as soon as done holds, even with a zero limit. Each iteration runs at most one
// non-blocking dispatch and sleeps 2 ms when nothing was ready, so the deadline is checked again
// within a few milliseconds.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Never block for long: the deadline must be checked even when nothing happens.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

CableClient::CableClient(const std::string& url, const std::string& origin) : session_(adopt(soup_session_new())) {
    GObjectPtr<SoupMessage> msg = adopt(soup_message_new("GET", url.c_str()));
    // Lives on this constructor's stack, and the connect callback writes into it through a raw
    // pointer.
    struct Pending {
        GObjectPtr<SoupWebsocketConnection> ws;
        bool done = false;
    } pending;
    GObjectPtr<GCancellable> cancel = adopt(g_cancellable_new());
    soup_session_websocket_connect_async(
        session_.get(), msg.get(), origin.empty() ? nullptr : origin.c_str(), nullptr, G_PRIORITY_DEFAULT, cancel.get(),
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            // The error is discarded, so a failed or cancelled handshake just leaves ws null and
            // connected() false.
            p->ws = adopt(soup_session_websocket_connect_finish(SOUP_SESSION(source), res, nullptr));
            p->done = true;
        },
        &pending);
    if (!spin_until([&] { return pending.done; }, std::chrono::seconds(15))) {
        // The callback still refers to `pending`: let it run before leaving.
        g_cancellable_cancel(cancel.get());
        // Waits up to another 60 seconds after cancelling, so the callback can finish its write to
        // pending before this frame is gone.
        spin_until([&] { return pending.done; }, std::chrono::seconds(60));
    }
    ws_ = std::move(pending.ws);
    // The handler receives this as its user data, so the object must not move, which is why
    // copying is deleted.
    if (ws_) handler_ = g_signal_connect(ws_.get(), "message", G_CALLBACK(&CableClient::on_message), this);
}

CableClient::~CableClient() {
    if (!ws_) return;
    // The handler is disconnected first so that on_message can no longer write into a destroyed
    // object. The close is sent only if the socket is still open, and nothing waits for the
    // closing handshake.
    g_signal_handler_disconnect(ws_.get(), handler_);
    if (soup_websocket_connection_get_state(ws_.get()) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(ws_.get(), SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
}

void CableClient::on_message(SoupWebsocketConnection*, gint, GBytes* message, gpointer self) {
    gsize len = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(message, &len));
    // Text and binary frames alike are stored as strings, in the order they arrive.
    static_cast<CableClient*>(self)->frames_.emplace_back(data != nullptr ? data : "", len);
}

bool CableClient::closed() const {
    // A client that never connected counts as closed.
    return !ws_ || soup_websocket_connection_get_state(ws_.get()) == SOUP_WEBSOCKET_STATE_CLOSED;
}

void CableClient::send(const Json& frame) { soup_websocket_connection_send_text(ws_.get(), frame.dump().c_str()); }

std::string identifier_text(const Json& identifier_object) { return identifier_object.dump(); }

std::string CableClient::subscribe(const Json& identifier_object) {
    const std::string id = identifier_text(identifier_object);
    // The identifier is JSON text nested as a string inside the frame. The exact same text is
    // returned so that perform and message matching can reuse it.
    send(Json{{"command", "subscribe"}, {"identifier", id}});
    return id;
}

void CableClient::perform(const std::string& identifier, const Json& data) {
    // data is likewise sent as a JSON string, not as a nested object.
    send(Json{{"command", "message"}, {"identifier", identifier}, {"data", data.dump()}});
}

std::optional<Json> CableClient::wait_for(const std::function<bool(const Json&)>& pred, std::chrono::milliseconds limit) {
    std::optional<Json> found;
    spin_until(
        [&] {
            // Each frame is removed as soon as it is examined, so frames that fail pred are lost,
            // even on time-out. Frames after the match stay queued for the next call.
            while (!frames_.empty()) {
                Json f = Json::parse(frames_.front(), nullptr, false);
                frames_.pop_front();
                if (pred(f)) {
                    found = std::move(f);
                    return true;
                }
            }
            return false;
        },
        limit);
    return found;
}

std::optional<Json> CableClient::next(std::chrono::milliseconds limit) {
    // A frame with no "type" field counts as not being a ping.
    return wait_for([](const Json& f) { return f.value("type", "") != "ping"; }, limit);
}

std::optional<Json> CableClient::wait_message(const std::string& type, std::chrono::milliseconds limit) {
    return wait_for(
        [&](const Json& f) {
            // The is_object check guards value(), so a frame whose "message" is a string or an
            // array simply fails to match.
            return f.contains("message") && f["message"].is_object() && f["message"].value("type", "") == type;
        },
        limit);
}

bool CableClient::wait_closed(std::chrono::milliseconds limit) {
    // Spinning the main context is what lets libsoup process the server's close frame and change
    // the state.
    return spin_until([&] { return closed(); }, limit);
}

}  // namespace norvex::dev::test
