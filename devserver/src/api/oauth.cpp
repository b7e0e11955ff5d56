// Sign-in: the authorization page (demo accounts), the token endpoint with PKCE and refresh
// rotation, bearer tokens, and the browser session used to open stored files.
#include <libsoup/soup.h>

#include "api/routes.hpp"
#include "app.hpp"
#include "http/html.hpp"
#include "util/crypto.hpp"
#include "util/glib_ptr.hpp"
#include "util/time.hpp"

namespace norvex::dev {

namespace {
// Runs sign-in for the dev server. The browser authorization flow uses demo accounts, PKCE S256
// codes and a consent nonce held in app.pending_consents. The token endpoint exchanges codes and
// rotates refresh tokens. A cookie-based browser session serves stored files. An authorization
// code and every token pair derived from it share a family id, so reuse of a spent code or a
// rotated refresh token revokes the whole family at once. Only SHA-256 hashes of codes, tokens and
// sessions are stored; the raw secrets go to the client once.
constexpr std::int64_t kCodeLifetimeS = 120;
constexpr std::int64_t kConsentLifetimeS = 600;
// 30 days, counted from the created_at of each refresh token row.
constexpr std::int64_t kRefreshLifetimeS = 30 * 24 * 3600;
constexpr const char* kScope = "read write";
constexpr const char* kSessionCookie = "norvex_session";

// RFC 8252 loopback redirect: exactly http://127.0.0.1:<port>/callback.
bool is_loopback_redirect(const std::string& uri) {
    GUriPtr parsed(g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!parsed) return false;
    const char* scheme = g_uri_get_scheme(parsed.get());
    const char* host = g_uri_get_host(parsed.get());
    return scheme != nullptr && std::string(scheme) == "http" && host != nullptr && std::string(host) == "127.0.0.1" &&
           g_uri_get_port(parsed.get()) > 0 && std::string(g_uri_get_path(parsed.get())) == "/callback" &&
           g_uri_get_query(parsed.get()) == nullptr && g_uri_get_fragment(parsed.get()) == nullptr &&
           g_uri_get_userinfo(parsed.get()) == nullptr;
}

// Splits the scope on single spaces and allows only "read" and "write". Empty pieces from doubled
// spaces are skipped, so "read  write" passes and "read admin" fails. An empty scope is accepted
// and later replaced by kScope.
bool scope_acceptable(const std::string& scope) {
    if (scope.empty()) return true;
    std::size_t pos = 0;
    while (pos < scope.size()) {
        std::size_t end = scope.find(' ', pos);
        if (end == std::string::npos) end = scope.size();
        const std::string word = scope.substr(pos, end - pos);
        if (!word.empty() && word != "read" && word != "write") return false;
        pos = end + 1;
    }
    return true;
}

std::string url_encode(const std::string& s) {
    GCharPtr e(g_uri_escape_string(s.c_str(), nullptr, FALSE));
    return e.get();
}

std::string with_query(const std::string& base, const std::vector<std::pair<std::string, std::string>>& params) {
    std::string out = base;
    char sep = base.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [k, v] : params) {
        out += sep + k + "=" + url_encode(v);
        sep = '&';
    }
    return out;
}

std::map<std::string, std::string> decode_form(const std::string& body) {
    std::map<std::string, std::string> out;
    GHashTablePtr form(soup_form_decode(body.c_str()));
    GHashTableIter it;
    gpointer k = nullptr, v = nullptr;
    g_hash_table_iter_init(&it, form.get());
    while (g_hash_table_iter_next(&it, &k, &v)) out[static_cast<const char*>(k)] = static_cast<const char*>(v);
    return out;
}

Response invalid_request_page(const std::string& reason) {
    return Response::html(html_page("Demande de connexion invalide",
                                    "<h1>Demande de connexion invalide</h1><p class=\"error\">" + html_escape(reason) +
                                        "</p><p>Fermez cette page et recommencez la connexion depuis l'application.</p>"),
                          400);
}

// Builds an OAuth-style error body with the given status, marked not to be cached.
Response token_error(int status, const std::string& code, const std::string& description) {
    Response r = Response::json(Json{{"error", code}, {"error_description", description}}, status);
    r.headers.emplace_back("Cache-Control", "no-store");
    r.headers.emplace_back("Pragma", "no-cache");
    return r;
}

// Creates a fresh access and refresh pair, stores only their hashes under the given family, and
// returns the raw values once. The access token expires after app.opts.token_lifetime_s. The
// refresh lifetime is checked separately in refresh.
Json issue_tokens(App& app, const std::string& user_id, const std::string& client_id, const std::string& scope,
                  const std::string& family) {
    const std::string access = new_secret();
    const std::string refresh = new_secret();
    const std::int64_t created = now_s();
    app.db.run("INSERT INTO oauth_tokens (access_hash, refresh_hash, family, user_id, client_id, scope, created_at, "
               "expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               sha256_hex(access), sha256_hex(refresh), family, user_id, client_id, scope, created,
               created + app.opts.token_lifetime_s);
    Json j;
    j["access_token"] = access;
    j["token_type"] = "Bearer";
    j["expires_in"] = app.opts.token_lifetime_s;
    j["refresh_token"] = refresh;
    j["scope"] = scope;
    j["created_at"] = created;
    return j;
}

// Codes live 120 seconds. Each code opens a new family id that its tokens and every later rotation
// inherit. The request JSON must hold client_id, redirect_uri, code_challenge and scope as
// strings.
std::string create_code(App& app, const Json& request, const std::string& user_id) {
    const std::string code = new_secret();
    app.db.run("INSERT INTO oauth_codes (code_hash, client_id, redirect_uri, code_challenge, user_id, scope, "
               "expires_at, family) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               sha256_hex(code), request["client_id"].get<std::string>(), request["redirect_uri"].get<std::string>(),
               request["code_challenge"].get<std::string>(), user_id, request["scope"].get<std::string>(),
               now_s() + kCodeLifetimeS, uuid_v4());
    return code;
}

std::string new_browser_session(App& app, const std::string& user_id) {
    const std::string session = new_secret();
    app.db.run("INSERT INTO browser_sessions (session_hash, user_id, created_at) VALUES (?, ?, ?)", sha256_hex(session),
               user_id, now_s());
    // Returns a full Set-Cookie value. HttpOnly keeps the session from page scripts, and
    // SameSite=Lax withholds it from cross-site subrequests.
    return std::string(kSessionCookie) + "=" + session + "; Path=/; HttpOnly; SameSite=Lax";
}

std::optional<std::string> find_account(App& app, const std::string& key) {
    // The key may be either the user's id or their email. Only actors of kind 'User' match.
    return app.db.scalar_text("SELECT id FROM actors WHERE kind = 'User' AND (id = ? OR email = ?)", key, key);
}

std::string account_choices(App& app) {
    std::string html;
    bool first = true;
    // In seeding order, so the seed's main persona is the first choice.
    auto q = app.db.query("SELECT id, display_name, email FROM actors WHERE kind = 'User' ORDER BY rowid");
    while (q.next()) {
        html += "<label class=\"account\"><input type=\"radio\" name=\"user_id\" value=\"" + html_escape(q.text(0)) +
                "\"" + (first ? " checked" : "") + "><span>" + html_escape(q.text(1)) + "<small>" +
                html_escape(q.text(2)) + "</small></span></label>";
        first = false;
    }
    // An empty account table gives an error paragraph instead of radio buttons, so the form has no
    // user to submit.
    if (html.empty()) html = "<p class=\"error\">Aucun compte de démonstration dans cet espace.</p>";
    return html;
}

// The checks of an authorization request that can be reported back to the client.
std::optional<std::string> authorization_error(const std::map<std::string, std::string>& q) {
    const auto get = [&](const char* k) {
        auto it = q.find(k);
        return it == q.end() ? std::string() : it->second;
    };
    if (get("response_type") != "code") return "unsupported_response_type";
    // A base64url S256 challenge without padding is 43 characters, so any other length is refused
    // before it is stored.
    if (get("code_challenge_method") != "S256" || get("code_challenge").size() != 43) return "invalid_request";
    if (!scope_acceptable(get("scope"))) return "invalid_scope";
    return std::nullopt;
}

Response authorize_get(App& app, const Request& req) {
    const auto client_id = req.query_value("client_id").value_or("");
    const auto redirect_uri = req.query_value("redirect_uri").value_or("");
    // Client and redirect problems are shown on a page, not redirected, so an unverified address
    // never receives the browser.
    if (client_id != app.client_id) return invalid_request_page("Application inconnue.");
    if (!is_loopback_redirect(redirect_uri))
        return invalid_request_page("L'adresse de retour doit être http://127.0.0.1:<port>/callback.");
    std::map<std::string, std::string> q(req.query.begin(), req.query.end());
    const std::string state = req.query_value("state").value_or("");
    // Once the redirect is verified, the remaining errors go back to the client as error and state
    // query parameters.
    if (auto err = authorization_error(q)) {
        std::vector<std::pair<std::string, std::string>> params{{"error", *err}};
        if (!state.empty()) params.emplace_back("state", state);
        return Response::redirect(with_query(redirect_uri, params));
    }
    Json request;
    request["client_id"] = client_id;
    request["redirect_uri"] = redirect_uri;
    request["code_challenge"] = q["code_challenge"];
    request["scope"] = q["scope"].empty() ? std::string(kScope) : q["scope"];
    request["state"] = state;
    request["expires_at"] = now_s() + kConsentLifetimeS;

    // test_auto_approve skips the consent page and issues a code for the named account at once. It
    // works only when test_controls is on.
    if (app.opts.test_controls) {
        if (auto who = req.query_value("test_auto_approve")) {
            const auto user = find_account(app, *who);
            if (!user) return invalid_request_page("Compte inconnu.");
            std::vector<std::pair<std::string, std::string>> params{{"code", create_code(app, request, *user)}};
            if (!state.empty()) params.emplace_back("state", state);
            return Response::redirect(with_query(redirect_uri, params));
        }
    }

    const std::string nonce = new_secret();
    // The consent nonce ties the POST back to this request. Expired entries are purged each time a
    // new one is added.
    app.pending_consents[nonce] = request;
    std::erase_if(app.pending_consents,
                  [](const auto& kv) { return kv.second["expires_at"].template get<std::int64_t>() < now_s(); });
    const std::string body =
        "<h1>Se connecter à norvex</h1>"
        "<p>L'application <strong>norvex</strong> demande l'accès en lecture et en écriture à cet espace de "
        "travail.</p><form method=\"post\" action=\"/oauth/authorize\"><fieldset><legend>Choisissez un compte de "
        "démonstration</legend>" +
        account_choices(app) + "</fieldset><input type=\"hidden\" name=\"consent\" value=\"" + html_escape(nonce) +
        "\"><div class=\"actions\"><button class=\"primary\" name=\"decision\" value=\"approve\">Autoriser</button>"
        "<button name=\"decision\" value=\"deny\">Refuser</button></div></form>";
    Response r = Response::html(html_page("Connexion à norvex", body));
    r.headers.emplace_back("Cache-Control", "no-store");
    r.headers.emplace_back("X-Frame-Options", "DENY");
    return r;
}

Response authorize_post(App& app, const Request& req) {
    auto form = decode_form(req.body);
    // A missing or expired nonce ends here with a page. The redirect address cannot be trusted
    // until the stored request is found.
    const auto it = app.pending_consents.find(form["consent"]);
    if (it == app.pending_consents.end() || it->second["expires_at"].get<std::int64_t>() < now_s())
        return invalid_request_page("Cette demande de connexion a expiré.");
    const Json request = it->second;
    // The consent is erased before the decision is read, so a nonce works only once, whether
    // approved or denied.
    app.pending_consents.erase(it);
    const std::string redirect_uri = request["redirect_uri"].get<std::string>();
    const std::string state = request["state"].get<std::string>();
    std::vector<std::pair<std::string, std::string>> params;
    Response r;
    // Any decision other than "approve", including none, redirects back with access_denied.
    if (form["decision"] != "approve") {
        params.emplace_back("error", "access_denied");
    } else {
        const auto user = find_account(app, form["user_id"]);
        if (!user) return invalid_request_page("Compte inconnu.");
        params.emplace_back("code", create_code(app, request, *user));
        // Approval also signs the browser in, so stored files can be opened later without another
        // login.
        r.headers.emplace_back("Set-Cookie", new_browser_session(app, *user));
    }
    if (!state.empty()) params.emplace_back("state", state);
    Response redirect = Response::redirect(with_query(redirect_uri, params));
    // The session cookie collected in r is copied onto the redirect response.
    for (auto& h : r.headers) redirect.headers.push_back(h);
    return redirect;
}

Response exchange_code(App& app, const std::map<std::string, std::string>& p) {
    const auto get = [&](const char* k) {
        auto it = p.find(k);
        return it == p.end() ? std::string() : it->second;
    };
    const std::string code = get("code"), verifier = get("code_verifier"), redirect_uri = get("redirect_uri");
    if (code.empty() || verifier.empty() || redirect_uri.empty())
        return token_error(400, "invalid_request", "code, redirect_uri and code_verifier are required");
    auto q = app.db.query("SELECT client_id, redirect_uri, code_challenge, user_id, scope, expires_at, used, family "
                          "FROM oauth_codes WHERE code_hash = ?",
                          sha256_hex(code));
    if (!q.next()) return token_error(400, "invalid_grant", "unknown authorization code");
    const std::string client = q.text(0), stored_redirect = q.text(1), challenge = q.text(2), user = q.text(3),
                      scope = q.text(4), family = q.text(7);
    const std::int64_t expires = q.integer(5);
    const bool used = q.boolean(6);
    // A code is spent by its first presentation, whatever the outcome.
    app.db.run("UPDATE oauth_codes SET used = 1 WHERE code_hash = ?", sha256_hex(code));
    if (used) {
        // A replayed code may mean it was stolen: what it produced is withdrawn too.
        app.db.run("UPDATE oauth_tokens SET revoked = 1 WHERE family = ?", family);
        return token_error(400, "invalid_grant", "the authorization code was already used");
    }
    if (expires < now_s()) return token_error(400, "invalid_grant", "the authorization code has expired");
    if (client != get("client_id")) return token_error(400, "invalid_grant", "the code was issued to another client");
    // The redirect_uri must equal the one sent to /oauth/authorize exactly, byte for byte.
    if (stored_redirect != redirect_uri) return token_error(400, "invalid_grant", "redirect_uri does not match");
    // The verifier's S256 hash is compared in constant time with the stored challenge.
    if (!is_valid_pkce_verifier(verifier) || !constant_time_equal(pkce_s256(verifier), challenge))
        return token_error(400, "invalid_grant", "the code verifier does not match the challenge");
    Response r = Response::json(issue_tokens(app, user, client, scope, family));
    r.headers.emplace_back("Cache-Control", "no-store");
    r.headers.emplace_back("Pragma", "no-cache");
    return r;
}

// Rotates a refresh token. The presented token's row is marked refreshed and a new pair is issued
// in the same family. A second presentation of a refreshed token revokes the family. Checks run in
// order: reuse, revoked, expired (30 days from the row's created_at), then client match.
Response refresh(App& app, const std::map<std::string, std::string>& p) {
    const auto it = p.find("refresh_token");
    if (it == p.end() || it->second.empty()) return token_error(400, "invalid_request", "refresh_token is required");
    const std::string hash = sha256_hex(it->second);
    auto q = app.db.query("SELECT family, user_id, client_id, scope, created_at, revoked, refreshed FROM oauth_tokens "
                          "WHERE refresh_hash = ?",
                          hash);
    if (!q.next()) return token_error(400, "invalid_grant", "unknown refresh token");
    const std::string family = q.text(0), user = q.text(1), client = q.text(2), scope = q.text(3);
    const std::int64_t created = q.integer(4);
    const bool revoked = q.boolean(5), refreshed = q.boolean(6);
    // Reuse is checked before revocation, so a replayed token revokes the family again even when
    // it is already revoked.
    if (refreshed) {
        // Reuse of a rotated refresh token: end the whole sign-in.
        app.db.run("UPDATE oauth_tokens SET revoked = 1 WHERE family = ?", family);
        return token_error(400, "invalid_grant", "the refresh token was already used");
    }
    if (revoked) return token_error(400, "invalid_grant", "the refresh token was revoked");
    if (created + kRefreshLifetimeS < now_s()) return token_error(400, "invalid_grant", "the refresh token has expired");
    const auto client_it = p.find("client_id");
    if (client_it == p.end() || client_it->second != client)
        return token_error(400, "invalid_grant", "the refresh token was issued to another client");
    app.db.run("UPDATE oauth_tokens SET refreshed = 1 WHERE refresh_hash = ?", hash);
    Response r = Response::json(issue_tokens(app, user, client, scope, family));
    r.headers.emplace_back("Cache-Control", "no-store");
    r.headers.emplace_back("Pragma", "no-cache");
    return r;
}

Response token(App& app, const Request& req) {
    std::map<std::string, std::string> p;
    const std::string type = req.header("content-type").value_or("");
    // Matched by prefix, so "application/x-www-form-urlencoded; charset=utf-8" is read as a form.
    // Any other type is parsed as JSON.
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
        p = decode_form(req.body);
    } else {
        const Json body = Json::parse(req.body, nullptr, false);
        if (!body.is_object()) return token_error(400, "invalid_request", "the body must be a JSON object");
        // JSON fields must be strings. Null fields are dropped, and any other type refuses the
        // whole request.
        for (auto& [k, v] : body.items()) {
            if (v.is_string())
                p[k] = v.get<std::string>();
            else if (!v.is_null())
                return token_error(400, "invalid_request", "'" + k + "' must be a string");
        }
    }
    const auto client = p.find("client_id");
    if (client == p.end() || client->second.empty()) return token_error(400, "invalid_request", "client_id is required");
    // A wrong client_id is reported as 401 invalid_client, before the grant type is looked at.
    if (client->second != app.client_id) return token_error(401, "invalid_client", "unknown client");
    const std::string grant = p.count("grant_type") ? p["grant_type"] : "";
    if (grant == "authorization_code") return exchange_code(app, p);
    if (grant == "refresh_token") return refresh(app, p);
    if (grant.empty()) return token_error(400, "invalid_request", "grant_type is required");
    return token_error(400, "unsupported_grant_type", "unsupported grant type");
}

Response login_get(App& app, const Request& req) {
    // Without return_to the user lands on "/" after signing in. The value is escaped into the form
    // here and only sanitized in login_post.
    const std::string back = req.query_value("return_to").value_or("/");
    const std::string body =
        "<h1>Se connecter</h1><p>Choisissez le compte avec lequel ouvrir ce document.</p>"
        "<form method=\"post\" action=\"/login\"><fieldset><legend>Compte de démonstration</legend>" +
        account_choices(app) + "</fieldset><input type=\"hidden\" name=\"return_to\" value=\"" + html_escape(back) +
        "\"><div class=\"actions\"><button class=\"primary\">Continuer</button></div></form>";
    return Response::html(html_page("Connexion à norvex", body));
}

Response login_post(App& app, const Request& req) {
    auto form = decode_form(req.body);
    const auto user = find_account(app, form["user_id"]);
    if (!user) return invalid_request_page("Compte inconnu.");
    // Only local paths: never send the browser elsewhere.
    std::string back = form["return_to"];
    if (back.empty() || back[0] != '/' || back.rfind("//", 0) == 0 || back.find('\\') != std::string::npos) back = "/";
    Response r = Response::redirect(back);
    r.headers.emplace_back("Set-Cookie", new_browser_session(app, *user));
    return r;
}
}  // namespace

// Tokens that are empty or longer than 512 characters are refused without a database lookup.
// Others match only when not revoked and not yet expired.
std::optional<std::string> user_for_access_token(App& app, const std::string& token) {
    if (token.empty() || token.size() > 512) return std::nullopt;
    return app.db.scalar_text("SELECT user_id FROM oauth_tokens WHERE access_hash = ? AND revoked = 0 AND expires_at > ?",
                              sha256_hex(token), now_s());
}

// The cookie value is hashed and looked up in browser_sessions. Missing, empty or over-512 values
// give no user.
std::optional<std::string> user_for_browser_session(App& app, const Request& req) {
    const auto session = req.cookie(kSessionCookie);
    if (!session || session->empty() || session->size() > 512) return std::nullopt;
    return app.db.scalar_text("SELECT user_id FROM browser_sessions WHERE session_hash = ?", sha256_hex(*session));
}

// Every route here is anonymous. oauth_config gives clients the client id and the cable path, and
// "/" is a plain status page.
void register_oauth_routes(App& app, Router& r) {
    r.add("GET", "/norvex/api/v1/oauth_config", Auth::Anonymous, [&app](Request&) {
        return Response::json(Json{{"clientId", app.client_id}, {"cableUrl", "/cable"}});
    });
    r.add("GET", "/oauth/authorize", Auth::Anonymous, [&app](Request& req) { return authorize_get(app, req); });
    r.add("POST", "/oauth/authorize", Auth::Anonymous, [&app](Request& req) { return authorize_post(app, req); });
    r.add("POST", "/oauth/token", Auth::Anonymous, [&app](Request& req) { return token(app, req); });
    r.add("GET", "/login", Auth::Anonymous, [&app](Request& req) { return login_get(app, req); });
    r.add("POST", "/login", Auth::Anonymous, [&app](Request& req) { return login_post(app, req); });
    r.add("GET", "/", Auth::Anonymous, [&app](Request&) {
        return Response::html(html_page(
            "norvex-devserver",
            "<h1>norvex-devserver</h1><p>Espace de travail de développement.</p><p>Configuration OAuth : "
            "<code>/norvex/api/v1/oauth_config</code><br>Cable : <code>" +
                html_escape(app.base_url) + "/cable</code></p>"));
    });
}

}  // namespace norvex::dev
