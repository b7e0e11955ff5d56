// The signed-in user (profile, picture, settings, activity) and the directory of people and agents.
#include <glib.h>

#include <regex>

#include "api/params.hpp"
#include "api/routes.hpp"
#include "app.hpp"
#include "domain/documents.hpp"
#include "domain/records.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace norvex::dev {

namespace {
// This is stricter than the transport limit: App::body_limit_for lets /me bodies reach
// kMaxUploadBody, and this check then refuses any picture over 5 MiB with 413.
constexpr std::size_t kMaxAvatarBytes = 5 * 1024 * 1024;

// A token can outlive its account, so an actor missing from the cache or database answers 401
// instead of returning a dangling reference.
const Actor& current(App& app, const Request& req) {
    const Actor* a = app.actors.find(req.user_id);
    if (!a) throw HttpError(401, "unauthorized", "the account no longer exists");
    return *a;
}

// Replaces the caller's avatar from a multipart form. It stores the new file, deletes the caller's
// other avatar documents, points avatar_url at the new id, then drops the cached actor so the
// returned profile shows the change.
Response upload_avatar(App& app, Request& req) {
    const auto parts = req.multipart();
    const UploadedPart* file = nullptr;
    // When several parts are named user[avatar], the last one wins.
    for (const auto& p : parts)
        if (p.name == "user[avatar]") file = &p;
    if (!file) bad_request("the form needs a \"user[avatar]\" field");
    if (file->data.size() > kMaxAvatarBytes) throw HttpError(413, "payload_too_large", "the picture is larger than 5 MiB");
    const std::string type = clean_content_type(file->content_type);
    // Both the declared type and the bytes must look like an image; if either fails, the answer is
    // 422.
    if (type.rfind("image/", 0) != 0 || !looks_like_image(file->data))
        unprocessable("the picture must be a PNG, JPEG, GIF or WebP image");
    StoredFile f;
    f.kind = "avatar";
    f.name = clean_file_name(file->filename.empty() ? "avatar" : file->filename);
    f.content_type = type;
    f.data = file->data;
    f.owner_id = req.user_id;
    const std::string id = store_file(app, f);
    // The new id is excluded, so only earlier avatars of this owner are removed.
    app.db.run("DELETE FROM documents WHERE kind = 'avatar' AND owner_id = ? AND id <> ?", req.user_id, id);
    app.db.run("UPDATE actors SET avatar_url = ? WHERE id = ?", "/avatars/" + id, req.user_id);
    // The actor cache would otherwise still hold the old avatar_url, and current() below would
    // return it.
    app.actors.forget(req.user_id);
    return Response::json(profile_json(current(app, req)));
}

// Returns at most 20 other actors, ordered by display name, whose folded display name or email
// contains the text. The caller is excluded by id <> ?.
Response search_actors(App& app, Request& req) {
    const std::string text = query_text(req, "q");
    // Only the literal "false" excludes agents; "0", "no" or an absent parameter keep them.
    const bool agents = req.query_value("include_agents").value_or("true") != "false";
    Json list = Json::array();
    auto q = app.db.query("SELECT id FROM actors WHERE id <> ? AND (kind = 'User' OR (? = 1 AND kind = 'Agents::Agent')) AND "
                          "(instr(norvex_fold(display_name), norvex_fold(?)) > 0 OR instr(norvex_fold(COALESCE(email, '')), "
                          "norvex_fold(?)) > 0) ORDER BY display_name LIMIT 20",
                          req.user_id, agents, text, text);
    // Ids the actor cache cannot resolve are skipped, so the list can be shorter than the rows
    // returned.
    while (q.next())
        if (const Actor* a = app.actors.find(q.text(0))) list.push_back(actor_hit_json(*a));
    return Response::json(list);
}

Response list_agents(App& app, Request&) {
    Json list = Json::array();
    auto q = app.db.query("SELECT id FROM actors WHERE kind = 'Agents::Agent' ORDER BY display_name");
    // Lists every agent by display name; like search, it drops ids the cache cannot resolve.
    while (q.next())
        if (const Actor* a = app.actors.find(q.text(0))) list.push_back(agent_entry_json(*a));
    return Response::json(list);
}

// INSERT OR IGNORE creates a default row on first use. This is why q.next() below can go unchecked
// and why update_settings calls this before its UPDATEs.
Json settings_json(App& app, const std::string& user) {
    app.db.run("INSERT OR IGNORE INTO user_settings (user_id) VALUES (?)", user);
    auto q = app.db.query("SELECT dnd_enabled, dnd_start, dnd_end, mentions_bypass_dnd, email_digest_enabled, "
                          "email_digest_interval, show_message_preview FROM user_settings WHERE user_id = ?",
                          user);
    q.next();
    Json j;
    j["dndEnabled"] = q.boolean(0);
    // Unset do-not-disturb bounds are sent as JSON null, not an empty string.
    j["dndStart"] = q.opt_text(1) ? Json(*q.opt_text(1)) : Json(nullptr);
    j["dndEnd"] = q.opt_text(2) ? Json(*q.opt_text(2)) : Json(nullptr);
    j["mentionsBypassDnd"] = q.boolean(3);
    j["emailDigestEnabled"] = q.boolean(4);
    j["emailDigestInterval"] = q.integer(5);
    j["showMessagePreview"] = q.boolean(6);
    return j;
}

// Reads an optional HH:MM value of at most 5 characters. When body_opt_string yields nothing, the
// caller stores NULL for that bound.
std::optional<std::string> clock_time(const Json& body, const char* key) {
    auto v = body_opt_string(body, key, 5);
    if (!v) return std::nullopt;
    // Two-digit hours from 00 to 23: "22:00" and "09:30" pass, while "7:30" and "24:00" are a 400.
    static const std::regex hhmm("^([01][0-9]|2[0-3]):[0-5][0-9]$");
    if (!std::regex_match(*v, hhmm)) bad_request(std::string("'") + key + "' must be a time such as 22:00");
    return v;
}

// Each known key gets its own UPDATE, which needs the row that settings_json creates first, since
// an UPDATE on a missing row changes nothing. Unknown keys are ignored, but a body with no known
// key is a 400. The reply is the full settings object re-read from the database.
Response update_settings(App& app, Request& req) {
    const Json body = req.json_object();
    settings_json(app, req.user_id);
    bool changed = false;
    // Shared by the four boolean settings: only a key present as a boolean is written and counts
    // as a change.
    const auto set_bool = [&](const char* key, const char* column_sql) {
        if (auto v = body_opt_bool(body, key)) {
            app.db.run(column_sql, *v, req.user_id);
            changed = true;
        }
    };
    set_bool("dnd_enabled", "UPDATE user_settings SET dnd_enabled = ? WHERE user_id = ?");
    set_bool("mentions_bypass_dnd", "UPDATE user_settings SET mentions_bypass_dnd = ? WHERE user_id = ?");
    set_bool("email_digest_enabled", "UPDATE user_settings SET email_digest_enabled = ? WHERE user_id = ?");
    set_bool("show_message_preview", "UPDATE user_settings SET show_message_preview = ? WHERE user_id = ?");
    if (auto v = body_opt_int(body, "email_digest_interval")) {
        // The interval runs from 5 minutes to 10080 minutes (one week); for example, 4 or 10081 is
        // a 400.
        if (*v < 5 || *v > 10080) bad_request("'email_digest_interval' must be 5 to 10080 minutes");
        app.db.run("UPDATE user_settings SET email_digest_interval = ? WHERE user_id = ?", *v, req.user_id);
        changed = true;
    }
    // The test is on presence, so sending the key with a value that clock_time turns into nullopt
    // clears the bound instead of skipping it.
    if (body.contains("dnd_start")) {
        app.db.run("UPDATE user_settings SET dnd_start = ? WHERE user_id = ?", clock_time(body, "dnd_start"), req.user_id);
        changed = true;
    }
    if (body.contains("dnd_end")) {
        app.db.run("UPDATE user_settings SET dnd_end = ? WHERE user_id = ?", clock_time(body, "dnd_end"), req.user_id);
        changed = true;
    }
    if (!changed) bad_request("no known setting in the body");
    return Response::json(settings_json(app, req.user_id));
}

// Merges two feeds, newest first, up to limit (default 30, kept to 1..200): other users' mentions
// of the caller, and other users' reactions to the caller's messages. Both sides require the
// caller's current membership of the channel and exclude deleted messages.
Response activity(App& app, Request& req) {
    const int limit = query_int(req, "limit", 30, 1, 200);
    const std::string& u = req.user_id;
    Json items = Json::array();
    // Only the mention side also filters on visible_to. The first seven placeholders all bind u
    // and the eighth binds limit.
    auto q = app.db.query(
        "SELECT kind, message_id, emoji, actor_id, channel_id, content, at FROM ("
        " SELECT 'mention' AS kind, m.id AS message_id, NULL AS emoji, m.sender_id AS actor_id, m.channel_id, "
        "  m.content, m.created_at AS at FROM message_mentions mm JOIN messages m ON m.id = mm.message_id "
        "  JOIN memberships ms ON ms.channel_id = m.channel_id AND ms.actor_id = ? "
        "  WHERE mm.actor_id = ? AND m.sender_id <> ? AND m.deleted_at IS NULL AND (m.visible_to IS NULL OR m.visible_to = ?)"
        " UNION ALL"
        " SELECT 'reaction', r.message_id, r.emoji, r.actor_id, m.channel_id, m.content, r.created_at "
        "  FROM reactions r JOIN messages m ON m.id = r.message_id "
        "  JOIN memberships ms ON ms.channel_id = m.channel_id AND ms.actor_id = ? "
        "  WHERE m.sender_id = ? AND r.actor_id <> ? AND m.deleted_at IS NULL"
        ") ORDER BY at DESC LIMIT ?",
        u, u, u, u, u, u, u, limit);
    while (q.next()) {
        const std::string kind = q.text(0), message_id = q.text(1), actor_id = q.text(3), channel_id = q.text(4);
        const auto channel = find_channel(app, channel_id);
        const Actor* actor = app.actors.find(actor_id);
        Json item;
        // Reactions have no id of their own, so one is derived from message, reactor and emoji.
        // The same reaction therefore yields the same id on every call.
        item["id"] = kind == "mention" ? message_id : uuid_from_name("reaction:" + message_id + ":" + actor_id + ":" + q.text(2));
        item["kind"] = kind;
        if (kind != "mention") item["emoji"] = q.text(2);
        item["actorName"] = actor ? Json(actor->display_name) : Json(nullptr);
        item["actorId"] = actor_id;
        item["channelId"] = channel_id;
        // The name is taken from channel_json as seen by this user; a channel that cannot be found
        // gives null.
        item["channelName"] = channel ? channel_json(app, *channel, u)["name"] : Json(nullptr);
        item["messageId"] = message_id;
        item["preview"] = message_preview(q.text(5));
        item["createdAt"] = q.text(6);
        items.push_back(item);
    }
    return Response::json(Json{{"items", items}});
}
}  // namespace

// Each route here goes through BearerRoutes, so it is under /norvex/api/v1 and needs a valid
// access token. PATCH /me only replaces the avatar.
void register_people_routes(App& app, Router& r) {
    const BearerRoutes on(app, r, "/norvex/api/v1");
    on("GET", "/me", [](App& a, Request& q) { return Response::json(profile_json(current(a, q))); });
    on("PATCH", "/me", upload_avatar);
    on("GET", "/actors/search", search_actors);
    on("GET", "/actors/agents", list_agents);
    on("GET", "/settings", [](App& a, Request& q) { return Response::json(settings_json(a, q.user_id)); });
    on("PATCH", "/settings", update_settings);
    on("GET", "/activity", activity);
    on("GET", "/messages/search", [](App& a, Request& q) {
        const std::string text = query_text(q, "q");
        Json list = Json::array();
        // Text shorter than two characters returns an empty list without querying.
        if (utf8_length(text) < 2) return Response::json(list);
        // The search is limited to the caller's channels and excludes deleted messages and
        // messages aimed at someone else through visible_to. It returns the newest 20 matches of
        // the folded text.
        auto rows = a.db.query(
            "SELECT m.id, m.content, s.display_name, m.channel_id, m.created_at FROM messages m "
            "JOIN memberships ms ON ms.channel_id = m.channel_id AND ms.actor_id = ? JOIN channels c ON c.id = "
            "m.channel_id LEFT JOIN actors s ON s.id = m.sender_id WHERE m.deleted_at IS NULL AND (m.visible_to IS "
            "NULL OR m.visible_to = ?) AND instr(norvex_fold(m.content), norvex_fold(?)) > 0 ORDER BY m.created_at "
            "DESC LIMIT 20",
            q.user_id, q.user_id, text);
        while (rows.next()) {
            const auto channel = find_channel(a, rows.text(3));
            list.push_back(Json{{"id", rows.text(0)},
                                {"content", plain_text(rows.text(1))},
                                {"senderName", rows.text(2)},
                                {"channelName", channel ? channel_json(a, *channel, q.user_id)["name"] : Json("")},
                                {"channelId", rows.text(3)},
                                {"createdAt", rows.text(4)}});
        }
        return Response::json(list);
    });
}

}  // namespace norvex::dev
