/*
 * Holds the dev server's shared state (database, actor cache, scheduler, cable hub, agents,
 * missions and projects) and connects it to a libsoup server. An HTTP request passes through
 * on_early, which caps the body size per path, then through handle, which builds a Request, adds
 * CORS headers and applies any injected fault. dispatch then routes the request, checks bearer
 * tokens and turns exceptions into JSON errors. WebSocket connections on /cable and /mission-cable
 * are checked by origin, attached to the cable hub, and call back into decide_subscription,
 * on_subscribed and on_action. Presence is derived from open connections, the away set and
 * simulated values, and sent to every user.
 */
#include "app.hpp"

#include <cstdio>
#include <cstring>
#include <exception>

#include "api/routes.hpp"
#include "db/schema.hpp"
#include "domain/events.hpp"
#include "domain/records.hpp"
#include "http/body_limit.hpp"
#include "seed/seed.hpp"
#include "sim/agents.hpp"
#include "sim/missions.hpp"
#include "sim/projects.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace norvex::dev {

namespace {
const char* const kAllowedOrigins[] = {"app://localhost", "http://localhost:5173", "http://127.0.0.1:5173"};

bool origin_allowed(const std::string& origin) {
    for (const char* o : kAllowedOrigins)
        if (origin == o) return true;
    return false;
}

// A non-empty opts.data, including ":memory:", is used as given. Otherwise the parent directory of
// the default path is created with owner-only permissions (0700) before the database opens.
std::string data_path(const Options& o) {
    if (!o.data.empty()) return o.data;
    const std::string path = default_data_path();
    const std::string dir = path.substr(0, path.rfind('/'));
    g_mkdir_with_parents(dir.c_str(), 0700);
    return path;
}

bool is_memory(const Options& o) { return o.data == ":memory:"; }

// Vary: Origin is appended because the allowed-origin header changes with the request's origin.
void add_cors(SoupMessageHeaders* h, const std::string& origin) {
    soup_message_headers_replace(h, "Access-Control-Allow-Origin", origin.c_str());
    soup_message_headers_append(h, "Vary", "Origin");
}

// Paths are compared exactly and regardless of method: only uploads and /me, the avatar form, get
// the upload limit; every other path gets the JSON limit.
std::size_t body_limit_for(const std::string& path) {
    if (path == "/norvex/api/v1/uploads" || path == "/norvex/api/v1/me") return kMaxUploadBody;
    return kMaxJsonBody;
}

// Extra headers are added first. A 302 sets only the status and returns with no body, and a
// response with no content type also sends only its status.
void set_soup_response(SoupServerMessage* msg, const Response& r) {
    SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
    for (const auto& [k, v] : r.headers) soup_message_headers_append(h, k.c_str(), v.c_str());
    if (r.status == 302) {
        soup_server_message_set_status(msg, 302, nullptr);
        return;
    }
    if (!r.content_type.empty())
        soup_server_message_set_response(msg, r.content_type.c_str(), SOUP_MEMORY_COPY, r.body.data(), r.body.size());
    soup_server_message_set_status(msg, static_cast<guint>(r.status), nullptr);
}
}  // namespace

// signing_key is 32 fresh random bytes for each App, so anything signed with it cannot be verified
// by a later App.
App::App(Options options)
    : opts(std::move(options)),
      signing_key(random_bytes(32)),
      db(data_path(opts)),
      actors(db),
      scheduler(opts.delay_scale),
      cable(*this) {
    // The schema must exist before the runners are built and before the seed check reads meta. The
    // second argument is false only for an in-memory database.
    prepare_schema(db, !is_memory(opts));
    agents = std::make_unique<Agents>(*this);
    missions = std::make_unique<MissionRunner>(*this);
    projects = std::make_unique<ProjectRunner>(*this);
    // Seeding happens only when meta has no 'seed' key, so a reopened file database keeps its
    // data.
    if (!db.scalar_text("SELECT value FROM meta WHERE key = 'seed'")) seed_workspace(*this, opts.seed);
    // Routes are registered after the runners exist, because project routes bind a reference to
    // *projects.
    register_routes();
}

App::~App() {
    // Pending simulated work refers to the services below; stop it first.
    scheduler.cancel_all();
}

void App::register_routes() {
    register_oauth_routes(*this, router_);
    register_channel_routes(*this, router_);
    register_message_routes(*this, router_);
    register_people_routes(*this, router_);
    register_document_routes(*this, router_);
    register_mission_routes(*this, router_);
    register_project_routes(*this, router_);
    if (opts.test_controls) register_test_control_routes(*this, router_);
}

std::string App::start() {
    // libsoup appends its own product token to a server-header value ending in a space.
    server_ = adopt(static_cast<SoupServer*>(g_object_new(SOUP_TYPE_SERVER, "server-header", "norvex-devserver ", nullptr)));
    // The early handler runs once the headers are read, before the body, so on_early can set the
    // size cap while the body streams in.
    soup_server_add_early_handler(server_.get(), nullptr, &App::on_early, this, nullptr);
    soup_server_add_handler(server_.get(), nullptr, &App::on_http, this, nullptr);
    static const char* protocols[] = {"actioncable-v1-json", "actioncable-unsupported", nullptr};
    // Each cable path gets a plain handler for the origin check and a websocket handler. /cable
    // reads a token, while /mission-cable attaches with none.
    for (const char* path : {"/cable", "/mission-cable"}) {
        soup_server_add_handler(server_.get(), path, &App::on_cable_check, this, nullptr);
        soup_server_add_websocket_handler(server_.get(), path, nullptr, const_cast<char**>(protocols),
                                          std::strcmp(path, "/cable") == 0 ? &App::on_cable : &App::on_mission_cable,
                                          this, nullptr);
    }

    GError* raw_error = nullptr;
    gboolean ok = FALSE;
    // localhost binds the IPv4 loopback only. Any other host must be a literal IP address; a host
    // name is refused.
    if (opts.host == "localhost") {
        ok = soup_server_listen_local(server_.get(), static_cast<guint>(opts.port), SOUP_SERVER_LISTEN_IPV4_ONLY,
                                      &raw_error);
    } else {
        GObjectPtr<GInetAddress> addr = adopt(g_inet_address_new_from_string(opts.host.c_str()));
        if (!addr) throw std::runtime_error("--host must be an IP address or localhost: " + opts.host);
        GObjectPtr<GSocketAddress> sa = adopt(g_inet_socket_address_new(addr.get(), static_cast<guint16>(opts.port)));
        ok = soup_server_listen(server_.get(), sa.get(), static_cast<SoupServerListenOptions>(0), &raw_error);
    }
    GErrorPtr error(raw_error);
    if (!ok) throw std::runtime_error(std::string("cannot listen: ") + (error ? error->message : "unknown error"));

    // When opts.port is 0 the system picks a free port; reading it back from the listening URIs
    // gives base_url the real one.
    int port = opts.port;
    GSList* uris = soup_server_get_uris(server_.get());
    if (uris != nullptr) port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    const std::string host = opts.host.find(':') != std::string::npos ? "[" + opts.host + "]" : opts.host;
    base_url = "http://" + host + ":" + std::to_string(port);

    // Every 3 seconds the cable hub pings all connections; the callback returns G_SOURCE_CONTINUE,
    // so the timer repeats.
    ping_timer_ = SourceId(g_timeout_add_seconds(
        3,
        [](gpointer self) -> gboolean {
            static_cast<App*>(self)->cable.ping_all();
            return G_SOURCE_CONTINUE;
        },
        this));
    // Saved missions and projects resume only after the server is listening and base_url is set.
    missions->resume_all();
    projects->resume_all();
    return base_url;
}

// Scheduled work is cancelled and sockets are dropped before the tables are cleared, so no
// simulated step or client acts on a half-emptied database. The in-memory caches are then cleared
// to match, the seed is rewritten and the runners resume from it.
void App::reset_to_seed() {
    scheduler.cancel_all();
    cable.drop_all();
    clear_all_tables(db);
    actors.clear();
    away_users.clear();
    faults.clear();
    seed_workspace(*this, opts.seed);
    missions->resume_all();
    projects->resume_all();
}

std::string App::presence_of(const std::string& actor_id) {
    // A connected user is away when listed in away_users and online otherwise. Someone not
    // connected falls back to their simulated_presence, then to offline.
    if (cable.user_connected(actor_id)) return away_users.count(actor_id) ? "away" : "online";
    const Actor* a = actors.find(actor_id);
    if (a != nullptr && a->simulated_presence) return *a->simulated_presence;
    return "offline";
}

// The status is published on the stream of every User actor, the subject included; agents get no
// presence events.
void broadcast_presence(App& app, const std::string& user_id) {
    const std::string status = app.presence_of(user_id);
    auto q = app.db.query("SELECT id FROM actors WHERE kind = 'User'");
    while (q.next()) publish_user_event(app, q.text(0), "presence_update", Json{{"userId", user_id}, {"status", status}});
}

// ---- HTTP ----------------------------------------------------------------------------------

void App::on_early(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer) {
    // A missing or disallowed origin is passed to limit_request_body as an empty string.
    SoupMessageHeaders* h = soup_server_message_get_request_headers(msg);
    const char* origin = soup_message_headers_get_one(h, "Origin");
    limit_request_body(msg, body_limit_for(path), origin && origin_allowed(origin) ? origin : "");
}

void App::on_http(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
    static_cast<App*>(self)->handle(msg);
}

// Builds the Request, decides the Response and writes it back; when a delay fault applies, it also
// pauses the message. OPTIONS preflights skip faults and routing, and faults are checked before
// the query and body are parsed.
void App::handle(SoupServerMessage* msg) {
    Request req;
    req.method = soup_server_message_get_method(msg);
    GUri* uri = soup_server_message_get_uri(msg);
    req.path = g_uri_get_path(uri);
    if (const char* rh = soup_server_message_get_remote_host(msg)) req.remote_host = rh;

    SoupMessageHeaders* in = soup_server_message_get_request_headers(msg);
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, in);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&it, &name, &value)) {
        // Names are lowercased for req.header lookups, and repeated headers are joined: two Accept
        // lines a and b become "a, b".
        GCharPtr lower(g_ascii_strdown(name, -1));
        auto& slot = req.headers[lower.get()];
        slot = slot.empty() ? std::string(value) : slot + ", " + value;
    }
    const std::string origin = req.header("origin").value_or("");
    SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
    // CORS headers are set before any answer is chosen, so errors and injected failures carry them
    // too.
    if (origin_allowed(origin)) add_cors(out, origin);

    Response response;
    bool answered = false;  // a test-control failure already decided the answer
    int delay_ms = 0;
    if (req.method == "OPTIONS") {
        response = Response::no_content();
        if (origin_allowed(origin)) {
            soup_message_headers_replace(out, "Access-Control-Allow-Methods", "GET, POST, PATCH, PUT, DELETE, OPTIONS");
            soup_message_headers_replace(out, "Access-Control-Allow-Headers", "Authorization, Content-Type, Accept");
            soup_message_headers_replace(out, "Access-Control-Max-Age", "600");
        }
    } else {
        // Only the first matching rule with uses left applies, and each match consumes one use. A
        // status rule answers at once, while a delay rule still runs the request and only holds
        // back the reply.
        for (FaultRule& f : faults) {
            if (f.remaining <= 0 || req.path.rfind(f.path_prefix, 0) != 0) continue;
            --f.remaining;
            if (f.status > 0) {
                response = Response::error(f.status, "injected_failure", "failure injected by the test controls");
                answered = true;
            } else {
                delay_ms = f.delay_ms;
            }
            break;
        }
        if (!answered) {
            const char* query = g_uri_get_query(uri);
            bool query_ok = true;
            if (query != nullptr) {
                GHashTablePtr form(soup_form_decode(query));
                GHashTableIter hi;
                gpointer k = nullptr, v = nullptr;
                g_hash_table_iter_init(&hi, form.get());
                while (g_hash_table_iter_next(&hi, &k, &v)) {
                    const std::string key(static_cast<const char*>(k)), val(static_cast<const char*>(v));
                    // Invalid pairs are still stored, but any one of them makes the whole request
                    // a 400.
                    if (!is_valid_utf8(key) || !is_valid_utf8(val)) query_ok = false;
                    req.query[key] = val;
                }
            }
            GBytesPtr body(soup_message_body_flatten(soup_server_message_get_request_body(msg)));
            gsize len = 0;
            const auto* data = static_cast<const char*>(g_bytes_get_data(body.get(), &len));
            req.body.assign(data != nullptr ? data : "", len);
            if (!query_ok)
                response = Response::error(400, "bad_request", "the query is not valid UTF-8");
            else if (request_body_refused(msg) || req.body.size() > body_limit_for(req.path))
                response = Response::error(413, "payload_too_large", "the request body is too large");
            else
                response = dispatch(req);
        }
    }
    set_soup_response(msg, response);
    if (delay_ms > 0) {
        // Not on the scheduler: a reset cancels simulated work, never an answer already promised.
        soup_server_message_pause(msg);
        // The timer owns a reference to the message until it fires and g_object_unref releases it.
        // The response is already set, so unpausing only sends it.
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(delay_ms),
            [](gpointer m) -> gboolean {
                soup_server_message_unpause(static_cast<SoupServerMessage*>(m));
                return G_SOURCE_REMOVE;
            },
            g_object_ref(msg), g_object_unref);
    }
}

// With no route at all the answer is 404; a path known under another method is 405. A bearer route
// needs "Authorization: Bearer <token>", with the scheme matched case-insensitively, that
// user_for_access_token resolves; the user id goes into req.user_id before the handler runs.
Response App::dispatch(Request& req) {
    const auto segments = split_path(req.path);
    if (!segments) return Response::error(400, "bad_request", "the path is not valid");
    const Router::Match match = router_.find(req.method, *segments);
    if (match.route == nullptr) {
        if (match.other_method) return Response::error(405, "method_not_allowed", "method not allowed");
        return Response::error(404, "not_found", "no such resource");
    }
    req.params = match.params;
    try {
        if (match.route->auth == Auth::Bearer) {
            const auto header = req.header("authorization").value_or("");
            std::optional<std::string> user;
            // The size check above 7 means "Bearer " with nothing after it counts as missing.
            if (header.size() > 7 && g_ascii_strncasecmp(header.c_str(), "Bearer ", 7) == 0)
                user = user_for_access_token(*this, header.substr(7));
            if (!user) {
                Response r = Response::error(401, "unauthorized", "missing, unknown or expired access token");
                r.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"norvex\"");
                return r;
            }
            req.user_id = *user;
        }
        return match.route->handler(req);
    } catch (const HttpError& e) {
        return Response::error(e.status(), e.code(), e.what());
    } catch (const nlohmann::json::exception& e) {
        return Response::error(400, "bad_request", std::string("invalid value: ") + e.what());
    } catch (const DbError& e) {
        if (e.is_constraint()) return Response::error(409, "conflict", "the change conflicts with stored data");
        std::fprintf(stderr, "norvex-devserver: database error on %s %s: %s\n", req.method.c_str(), req.path.c_str(),
                     e.what());
        return Response::error(500, "internal_error", "internal error");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norvex-devserver: error on %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
        return Response::error(500, "internal_error", "internal error");
    }
}

// ---- Cable endpoints -----------------------------------------------------------------------

void App::on_cable_check(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
    const char* origin = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Origin");
    // Browsers always send an Origin: refuse pages of other sites; native clients send none.
    if (origin != nullptr && !origin_allowed(origin))
        set_soup_response(msg, Response::error(403, "forbidden", "origin not allowed"));
}

void App::on_cable(SoupServer*, SoupServerMessage* msg, const char*, SoupWebsocketConnection* ws, gpointer self) {
    auto* app = static_cast<App*>(self);
    std::string token;
    // The token comes from ?token= in the upgrade URL. When absent it stays empty, and
    // authenticate_cable refuses an empty token.
    if (const char* query = g_uri_get_query(soup_server_message_get_uri(msg))) {
        GHashTablePtr form(soup_form_decode(query));
        if (const char* t = static_cast<const char*>(g_hash_table_lookup(form.get(), "token"))) token = t;
    }
    app->cable.attach(ws, token);
}

void App::on_mission_cable(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* ws, gpointer self) {
    // Mission cable connections attach with no token at all, so they stay unauthenticated.
    static_cast<App*>(self)->cable.attach(ws, std::nullopt);
}

std::optional<std::string> App::authenticate_cable(const std::string& token) {
    if (token.empty()) return std::nullopt;
    return user_for_access_token(*this, token);
}

// Returns the stream to join, or an empty decision to refuse. $pubsub needs only a signed stream
// name checked by the mission runner, so tokenless connections can use it; every other channel
// needs an authenticated user. A channel stream needs a valid uuid and an existing channel, and
// membership unless the channel is public.
SubscribeDecision App::decide_subscription(const CableConnection& conn, const std::string& channel,
                                           const Json& params) {
    if (channel == "$pubsub") {
        const auto it = params.find("signed_stream_name");
        if (it == params.end() || !it->is_string()) return {};
        return {missions->verify_stream_name(it->get<std::string>())};
    }
    if (conn.user_id.empty()) return {};
    if (channel == "Norvex::PresenceChannel") return {user_stream(conn.user_id)};
    if (channel == "Norvex::ChannelStreamChannel") {
        const auto it = params.find("channel_id");
        if (it == params.end() || !it->is_string() || !is_uuid(it->get<std::string>())) return {};
        const std::string id = it->get<std::string>();
        const auto c = find_channel(*this, id);
        if (!c) return {};
        if (c->channel_type != "public" && !find_membership(*this, id, conn.user_id)) return {};
        return {channel_stream(id)};
    }
    return {};
}

void App::on_subscribed(CableConnection& conn, const std::string& identifier, const std::string& stream) {
    // Only a subscription to the user's own presence stream triggers the snapshot, which goes to
    // that connection alone.
    if (stream != user_stream(conn.user_id)) return;
    Json users = Json::array();
    auto q = db.query("SELECT id, custom_emoji, custom_text FROM actors WHERE kind = 'User' ORDER BY display_name");
    while (q.next()) {
        const std::string id = q.text(0);
        const std::string status = presence_of(id);
        // Users who are offline with no custom emoji or text are left out; an offline user with an
        // emoji still appears.
        if (status == "offline" && q.is_null(1) && q.is_null(2)) continue;
        Json u;
        u["userId"] = id;
        u["status"] = status;
        if (!q.is_null(1)) u["emoji"] = q.text(1);
        if (!q.is_null(2)) u["text"] = q.text(2);
        users.push_back(u);
    }
    cable.transmit(conn, identifier, Json{{"type", "presence_snapshot"}, {"users", users}});
}

void App::on_action(CableConnection& conn, const std::string& stream, const std::string& action, const Json& data) {
    if (conn.user_id.empty()) return;
    const std::string& uid = conn.user_id;
    // Actions on the user's own stream change presence or custom status and then return. Unknown
    // actions, heartbeat among them, do nothing.
    if (stream == user_stream(uid)) {
        if (action == "set_away") {
            away_users.insert(uid);
            broadcast_presence(*this, uid);
        } else if (action == "set_available") {
            away_users.erase(uid);
            broadcast_presence(*this, uid);
        } else if (action == "update_custom_status") {
            // Each field is trimmed. Absent, non-string, empty or longer than 100 characters
            // becomes NULL, which clears that part instead of rejecting the action.
            const auto read = [&](const char* key) -> std::optional<std::string> {
                const auto it = data.find(key);
                if (it == data.end() || !it->is_string()) return std::nullopt;
                std::string v = trim(it->get<std::string>());
                if (v.empty() || utf8_length(v) > 100) return std::nullopt;
                return v;
            };
            const auto emoji = read("emoji");
            const auto text = read("text");
            db.run("UPDATE actors SET custom_emoji = ?, custom_text = ? WHERE id = ?", emoji, text, uid);
            // Dropping the cached actor makes later reads see the new status.
            actors.forget(uid);
            Json fields{{"userId", uid}, {"emoji", emoji ? Json(*emoji) : Json(nullptr)},
                        {"text", text ? Json(*text) : Json(nullptr)}};
            auto q = db.query("SELECT id FROM actors WHERE kind = 'User'");
            while (q.next()) publish_user_event(*this, q.text(0), "status_update", fields);
        }
        // "heartbeat" only proves the client is alive; the open socket already says so.
        return;
    }
    // Only typing is relayed from a channel stream, as a transient event, and substr(8) strips
    // "channel:" to leave the channel id.
    if (stream.rfind("channel:", 0) == 0 && action == "typing") {
        const Actor* a = actors.find(uid);
        publish_transient_channel_event(*this, stream.substr(8), "typing",
                                        Json{{"userId", uid}, {"userName", a ? a->display_name : "?"}});
    }
}

void App::on_user_connected(const std::string& user_id) { broadcast_presence(*this, user_id); }

void App::on_user_disconnected(const std::string& user_id) {
    // Clearing away on disconnect means the next connection starts online, not away.
    away_users.erase(user_id);
    broadcast_presence(*this, user_id);
}

}  // namespace norvex::dev
