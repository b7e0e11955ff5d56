// Channels, direct conversations, memberships, counters and the catch-up of channel events.
#include <algorithm>
#include <set>

#include "api/params.hpp"
#include "api/routes.hpp"
#include "app.hpp"
#include "domain/events.hpp"
#include "domain/messaging.hpp"
#include "domain/records.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace norvex::dev {

namespace {
// Serves the channel, direct-conversation, membership, counter and event catch-up routes that
// register_channel_routes binds behind bearer auth. Each handler first resolves the channel
// through an access helper (channel_visible_to, channel_for_member or channel_for_admin) and
// validates the body with the params helpers. The error helpers such as bad_request or forbidden
// stand in place of a return, and the code after them assumes their condition held. After a write,
// handlers notify clients through the channel stream (publish_channel_event), a member's own
// stream (publish_user_event), or every member (publish_to_members).
Json channel_list(App& app, const std::string& user, bool directs) {
    Json list = Json::array();
    std::vector<std::string> ids;
    {
        // `directs` is bound twice because the SQL tests it in both branches: 1 keeps only direct
        // conversations, 0 keeps every other type. Archived channels are left out. Channels sort
        // by their last message, or by their creation time when they have none, newest first. The
        // ids are collected inside this block so the query is closed before find_channel runs its
        // own queries.
        auto q = app.db.query(
            "SELECT c.id FROM channels c JOIN memberships m ON m.channel_id = c.id AND m.actor_id = ? "
            "WHERE c.archived_at IS NULL AND ((? = 1 AND c.channel_type = 'direct') OR "
            "(? = 0 AND c.channel_type <> 'direct')) ORDER BY COALESCE(c.last_message_at, c.created_at) DESC",
            user, directs, directs);
        while (q.next()) ids.push_back(q.text(0));
    }
    // A channel that can no longer be found at this point is skipped.
    for (const auto& id : ids)
        if (auto c = find_channel(app, id)) list.push_back(channel_json(app, *c, user));
    return list;
}

// Archived channels reject changes with forbidden.
void require_open(const ChannelRow& c) {
    if (c.archived_at) forbidden("the channel is archived");
}

// The name is read with an 80-character limit and then trimmed, so a body name of "   " is
// rejected as empty.
std::string valid_channel_name(const Json& body, const char* key) {
    const std::string name = trim(body_string(body, key, 80));
    if (name.empty()) bad_request("'name' must not be empty");
    return name;
}

// Creates only public or private channels. Each listed member must be a known actor, and the
// creator becomes the owner.
Response create_channel(App& app, Request& req) {
    const Json body = req.json_object();
    const std::string name = valid_channel_name(body, "name");
    const auto description = body_opt_string(body, "description", 500);
    const std::string type = body_string(body, "channel_type", 20);
    if (type != "public" && type != "private")
        bad_request("'channel_type' must be \"public\" or \"private\" (directs and projects have their own resources)");
    const auto members = body_uuid_list(body, "member_ids", 200);
    for (const auto& id : members)
        if (!app.actors.find(id)) not_found("actor " + id);
    // Names are compared after applying norvex_fold to both sides, and only against open public or
    // private channels, so archived channels and direct conversations never block a name.
    if (app.db.scalar_int("SELECT 1 FROM channels WHERE channel_type IN ('public', 'private') AND archived_at IS NULL "
                          "AND norvex_fold(name) = norvex_fold(?)",
                          name))
        unprocessable("a channel with this name already exists");

    // The creator is inserted as owner here, so the loop below skips them if they also appear in
    // member_ids.
    const ChannelRow c = insert_channel(app, name, type, description, req.user_id, {{req.user_id, "owner"}});
    for (const auto& id : members)
        if (id != req.user_id) add_member(app, c, id, "member");
    return Response::json(channel_json(app, *find_channel(app, c.id), req.user_id), 201);
}

// Finds or creates the direct conversation whose members are exactly the caller plus the listed
// participants. Up to 8 participants may be listed. An existing conversation is returned with 200,
// and a new one with 201.
Response create_direct(App& app, Request& req) {
    const Json body = req.json_object();
    auto participants = body_uuid_list(body, "participant_ids", 8);
    if (participants.empty()) bad_request("'participant_ids' must name at least one actor");
    // The caller is always in the set, and duplicates collapse: participants [B, B] from caller A
    // give {A, B}.
    std::set<std::string> wanted{req.user_id};
    for (const auto& id : participants) {
        if (!app.actors.find(id)) not_found("actor " + id);
        wanted.insert(id);
    }
    // The conversation with exactly these people already exists: it is the answer.
    std::vector<std::string> candidates;
    {
        auto q = app.db.query("SELECT c.id FROM channels c JOIN memberships m ON m.channel_id = c.id "
                              "WHERE c.channel_type = 'direct' AND m.actor_id = ?",
                              req.user_id);
        while (q.next()) candidates.push_back(q.text(0));
    }
    for (const auto& id : candidates) {
        const auto ids = member_ids(app, id);
        // Set equality means one extra or one missing member disqualifies a candidate. Candidates
        // are not filtered by archived_at, so an archived match is reopened and returned.
        if (std::set<std::string>(ids.begin(), ids.end()) == wanted) {
            auto c = find_channel(app, id);
            if (c->archived_at) app.db.run("UPDATE channels SET archived_at = NULL WHERE id = ?", id);
            return Response::json(channel_json(app, *find_channel(app, id), req.user_id));
        }
    }
    // The stored name joins every member's display name, the caller's included, in the set's id
    // order: ids "a1" and "b2" give "<name of a1>, <name of b2>".
    std::string stored_name;
    for (const auto& id : wanted) stored_name += (stored_name.empty() ? "" : ", ") + app.actors.find(id)->display_name;
    std::vector<std::pair<std::string, std::string>> members{{req.user_id, "owner"}};
    for (const auto& id : wanted)
        if (id != req.user_id) members.emplace_back(id, "member");
    const ChannelRow c = insert_channel(app, stored_name, "direct", std::nullopt, req.user_id, members);
    // Each other human participant gets channel_added with the channel rendered for them and an
    // unread count of 0. Agents get nothing, and the caller learns of the channel from the
    // response.
    for (const auto& id : wanted) {
        const Actor* a = app.actors.find(id);
        if (id != req.user_id && a && !a->is_agent())
            publish_user_event(app, id, "channel_added",
                               Json{{"channel", channel_json(app, *find_channel(app, c.id), id)}, {"unreadCount", 0}});
    }
    return Response::json(channel_json(app, *find_channel(app, c.id), req.user_id), 201);
}

// Returns the channel, its latest page of up to 50 messages, and the caller's read markers. The
// markers are null when the caller has no membership. eventsSeq is the point from which a client
// resumes with the events route.
Response snapshot(App& app, Request& req) {
    const ChannelRow c = channel_visible_to(app, req.param(0), req.user_id);
    Json page = message_page(app, c.id, req.user_id, std::nullopt, 50, std::nullopt);
    const auto m = find_membership(app, c.id, req.user_id);
    Json j;
    j["channel"] = channel_json(app, c, req.user_id);
    j["messages"] = page["messages"];
    j["hasMore"] = page["hasMore"];
    j["lastReadMessageId"] = m && m->last_read_message_id ? Json(*m->last_read_message_id) : Json(nullptr);
    j["lastReadAt"] = m && m->last_read_at ? Json(*m->last_read_at) : Json(nullptr);
    j["eventsSeq"] = c.events_seq;
    return Response::json(j);
}

// The same partial is sent twice: on the channel's event stream, and to every member with the
// channel id attached.
void announce_channel_change(App& app, const std::string& channel_id, const Json& partial) {
    publish_channel_event(app, channel_id, "channel_updated", Json{{"channel", partial}});
    publish_to_members(app, channel_id, "channel_updated", Json{{"channelId", channel_id}, {"channel", partial}});
}

// Only an admin may edit, and only an open channel. All fields are validated before the first
// UPDATE, so a rejected field leaves the row unchanged. A null topic or description is stored as
// an empty string.
Response update_channel(App& app, Request& req) {
    const ChannelRow c = channel_for_admin(app, req.param(0), req.user_id);
    require_open(c);
    const Json body = req.json_object();
    Json partial;
    if (body.contains("name")) {
        if (c.channel_type == "direct") unprocessable("a direct conversation has no name of its own");
        partial["name"] = valid_channel_name(body, "name");
    }
    if (body.contains("topic")) partial["topic"] = trim(body_opt_string(body, "topic", 250).value_or(""));
    if (body.contains("description"))
        partial["description"] = trim(body_opt_string(body, "description", 500).value_or(""));
    if (partial.empty()) bad_request("nothing to change: give 'name', 'topic' or 'description'");
    if (partial.contains("name")) app.db.run("UPDATE channels SET name = ? WHERE id = ?", partial["name"].get<std::string>(), c.id);
    if (partial.contains("topic"))
        app.db.run("UPDATE channels SET topic = ? WHERE id = ?", partial["topic"].get<std::string>(), c.id);
    if (partial.contains("description"))
        app.db.run("UPDATE channels SET description = ? WHERE id = ?", partial["description"].get<std::string>(), c.id);
    // Only the fields that were sent are announced, not the full channel.
    announce_channel_change(app, c.id, partial);
    return Response::json(channel_json(app, *find_channel(app, c.id), req.user_id));
}

// Only the owner may delete. Members are notified before the deletes run, while their memberships
// still exist.
Response destroy_channel(App& app, Request& req) {
    const ChannelRow c = channel_for_member(app, req.param(0), req.user_id);
    if (find_membership(app, c.id, req.user_id)->role != "owner") forbidden("only the channel's owner may delete it");
    publish_to_members(app, c.id, "channel_removed", Json{{"channelId", c.id}});
    Transaction tx(app.db);
    // Rows keyed by message id are deleted first, while the messages their subqueries select still
    // exist. The channels row goes last, and all of it commits together.
    for (const char* sql :
         {"DELETE FROM reactions WHERE message_id IN (SELECT id FROM messages WHERE channel_id = ?)",
          "DELETE FROM message_mentions WHERE message_id IN (SELECT id FROM messages WHERE channel_id = ?)",
          "DELETE FROM message_document_mentions WHERE message_id IN (SELECT id FROM messages WHERE channel_id = ?)",
          "DELETE FROM message_attachments WHERE message_id IN (SELECT id FROM messages WHERE channel_id = ?)",
          "DELETE FROM pins WHERE channel_id = ?", "DELETE FROM messages WHERE channel_id = ?",
          "DELETE FROM channel_events WHERE channel_id = ?", "DELETE FROM memberships WHERE channel_id = ?",
          "DELETE FROM channels WHERE id = ?"})
        app.db.run(sql, c.id);
    tx.commit();
    return Response::no_content();
}

// Admin-only. Unlike most edits it does not call require_open, so an archived channel can be
// restored.
Response set_archived(App& app, Request& req, bool archived) {
    const ChannelRow c = channel_for_admin(app, req.param(0), req.user_id);
    if (archived) {
        // COALESCE keeps the first archive time, so archiving twice does not move it.
        app.db.run("UPDATE channels SET archived_at = COALESCE(archived_at, ?) WHERE id = ?", now_iso(), c.id);
        publish_to_members(app, c.id, "channel_archived", Json{{"channelId", c.id}});
    } else {
        app.db.run("UPDATE channels SET archived_at = NULL WHERE id = ?", c.id);
        const auto fresh = find_channel(app, c.id);
        // On restore, each human member receives the channel rendered for themselves, as if it had
        // just been added.
        for (const auto& uid : human_member_ids(app, c.id))
            publish_user_event(app, uid, "channel_added", Json{{"channel", channel_json(app, *fresh, uid)}});
    }
    return Response::json(channel_json(app, *find_channel(app, c.id), req.user_id));
}

// Members are listed by join time, with actor id breaking ties. Memberships whose actor is not in
// app.actors are skipped.
Response members(App& app, Request& req) {
    const ChannelRow c = channel_visible_to(app, req.param(0), req.user_id);
    Json list = Json::array();
    auto q = app.db.query("SELECT actor_id, role FROM memberships WHERE channel_id = ? ORDER BY joined_at, actor_id", c.id);
    while (q.next())
        if (const Actor* a = app.actors.find(q.text(0))) list.push_back(member_json(app, *a, q.text(1)));
    return Response::json(Json{{"members", list}});
}

// The message must belong to this channel. mark_read builds the response.
Response mark_read_route(App& app, Request& req) {
    const ChannelRow c = channel_for_member(app, req.param(0), req.user_id);
    const std::string message_id = body_uuid(req.json_object(), "message_id");
    const MessageRow m = message_in_channel(app, c.id, message_id, req.user_id);
    return Response::json(mark_read(app, c, req.user_id, m));
}

// Dereferences the membership without a check, so callers must first pass channel_for_member. A
// section that was never set comes back as null.
Json membership_state(App& app, const std::string& channel_id, const std::string& user) {
    const auto m = find_membership(app, channel_id, user);
    return Json{{"notificationPreference", m->notification_preference},
                {"section", m->section ? Json(*m->section) : Json(nullptr)},
                {"hidden", m->hidden},
                {"isFavorite", m->is_favorite}};
}

// Each field that was sent is written as soon as it is read. An unknown preference is rejected
// before its write.
Response update_membership(App& app, Request& req) {
    const ChannelRow c = channel_for_member(app, req.param(0), req.user_id);
    const Json body = req.json_object();
    bool changed = false;
    if (auto pref = body_opt_string(body, "notification_preference", 20)) {
        if (*pref != "all_messages" && *pref != "mentions_only" && *pref != "muted")
            bad_request("'notification_preference' must be all_messages, mentions_only or muted");
        app.db.run("UPDATE memberships SET notification_preference = ? WHERE channel_id = ? AND actor_id = ?", *pref,
                   c.id, req.user_id);
        changed = true;
    }
    if (body.contains("section")) {
        // A section that is empty after trimming is stored as NULL, so "" or "  " clears it.
        const std::string section = trim(body_opt_string(body, "section", 60).value_or(""));
        app.db.run("UPDATE memberships SET section = ? WHERE channel_id = ? AND actor_id = ?",
                   section.empty() ? std::nullopt : std::optional<std::string>(section), c.id, req.user_id);
        changed = true;
    }
    if (auto hidden = body_opt_bool(body, "hidden")) {
        app.db.run("UPDATE memberships SET hidden = ? WHERE channel_id = ? AND actor_id = ?", *hidden, c.id,
                   req.user_id);
        changed = true;
    }
    if (!changed) bad_request("nothing to change: give 'notification_preference', 'section' or 'hidden'");
    const Json state = membership_state(app, c.id, req.user_id);
    // These are personal settings, so only the caller's own stream is notified.
    publish_user_event(app, req.user_id, "channel_updated", Json{{"channelId", c.id}, {"channel", state}});
    return Response::json(state);
}

// `1 - is_favorite` flips 0 and 1 inside SQL, so two calls restore the original value. Only
// isFavorite is published.
Response toggle_favorite(App& app, Request& req) {
    const ChannelRow c = channel_for_member(app, req.param(0), req.user_id);
    app.db.run("UPDATE memberships SET is_favorite = 1 - is_favorite WHERE channel_id = ? AND actor_id = ?", c.id,
               req.user_id);
    const Json state = membership_state(app, c.id, req.user_id);
    publish_user_event(app, req.user_id, "channel_updated",
                       Json{{"channelId", c.id}, {"channel", {{"isFavorite", state["isFavorite"]}}}});
    return Response::json(Json{{"isFavorite", state["isFavorite"]}});
}

// Any member, not just an admin, may add people to an open non-direct channel. The role in the
// response is read back from the stored membership.
Response add_member_route(App& app, Request& req) {
    const ChannelRow c = channel_for_member(app, req.param(0), req.user_id);
    require_open(c);
    if (c.channel_type == "direct") unprocessable("people cannot be added to a direct conversation");
    const std::string member = body_uuid(req.json_object(), "member_id");
    const Actor* a = app.actors.find(member);
    if (!a) not_found("actor");
    add_member(app, c, member, "member");
    return Response::json(Json{{"member", member_json(app, *a, find_membership(app, c.id, member)->role)}});
}

// member_id comes from the query string. The owner cannot be removed.
Response remove_member_route(App& app, Request& req) {
    const ChannelRow c = channel_for_admin(app, req.param(0), req.user_id);
    const auto member = query_uuid(req, "member_id");
    if (!member) bad_request("'member_id' is required");
    const auto m = find_membership(app, c.id, *member);
    if (!m) not_found("member");
    if (m->role == "owner") forbidden("the channel's owner cannot be removed");
    remove_member(app, c, *member);
    return Response::no_content();
}

// A caller who is already a member gets the channel back with no further checks, even if it is
// private or archived. Otherwise only open public channels can be joined.
Response join(App& app, Request& req) {
    auto c = find_channel(app, req.param(0));
    if (!c) not_found("channel");
    if (!find_membership(app, c->id, req.user_id)) {
        if (c->channel_type != "public") forbidden("only public channels can be joined");
        require_open(*c);
        add_member(app, *c, req.user_id, "member");
    }
    return Response::json(channel_json(app, *find_channel(app, c->id), req.user_id));
}

Response leave(App& app, Request& req) {
    const ChannelRow c = channel_for_member(app, req.param(0), req.user_id);
    remove_member(app, c, req.user_id);
    return Response::no_content();
}

// Presence of since_seq is checked separately because query_int would fall back to 0. since_seq
// ranges from 0 to 2,000,000,000, and limit ranges from 1 to 500 with a default of 100. A snapshot
// showing eventsSeq 42 is followed by since_seq=42.
Response events(App& app, Request& req) {
    const ChannelRow c = channel_visible_to(app, req.param(0), req.user_id);
    const auto since = req.query_value("since_seq");
    if (!since) bad_request("'since_seq' is required");
    const int since_seq = query_int(req, "since_seq", 0, 0, 2'000'000'000);
    const int limit = query_int(req, "limit", 100, 1, 500);
    return Response::json(events_page(app, c.id, req.user_id, since_seq, limit));
}

// Returns two objects keyed by channel id, covering open channels only.
Response unread_counts(App& app, Request& req) {
    Json unread = Json::object(), mentions = Json::object();
    auto q = app.db.query("SELECT m.channel_id, m.unread_count, m.mention_count FROM memberships m JOIN channels c ON "
                          "c.id = m.channel_id WHERE m.actor_id = ? AND c.archived_at IS NULL",
                          req.user_id);
    while (q.next()) {
        unread[q.text(0)] = q.integer(1);
        mentions[q.text(0)] = q.integer(2);
    }
    return Response::json(Json{{"unreadCounts", unread}, {"mentionCounts", mentions}});
}

// Searches every actor except those of kind System by folded display name, not just members.
// Members come first, then names alphabetically, with at most 20 results.
Response mentionable_actors(App& app, Request& req) {
    const ChannelRow c = channel_visible_to(app, req.param(0), req.user_id);
    const std::string q_text = query_text(req, "q");
    Json list = Json::array();
    auto q = app.db.query(
        "SELECT a.id, (m.actor_id IS NOT NULL) AS is_member FROM actors a LEFT JOIN memberships m ON m.actor_id = a.id "
        "AND m.channel_id = ? WHERE a.kind <> 'System' AND instr(norvex_fold(a.display_name), norvex_fold(?)) > 0 "
        "ORDER BY is_member DESC, a.display_name LIMIT 20",
        c.id, q_text);
    while (q.next()) {
        const Actor* a = app.actors.find(q.text(0));
        if (!a) continue;
        Json j = actor_hit_json(*a);
        j["name"] = a->display_name;
        j["isMember"] = q.boolean(1);
        list.push_back(j);
    }
    return Response::json(list);
}

// The visibility check only gates access, and its result is unused. The results are open
// non-direct channels that are public or that the caller belongs to.
Response mentionable_channels(App& app, Request& req) {
    channel_visible_to(app, req.param(0), req.user_id);
    const std::string q_text = query_text(req, "q");
    Json list = Json::array();
    auto q = app.db.query(
        "SELECT c.id, c.name, c.channel_type FROM channels c LEFT JOIN memberships m ON m.channel_id = c.id AND "
        "m.actor_id = ? WHERE c.archived_at IS NULL AND c.channel_type <> 'direct' AND (c.channel_type = 'public' OR "
        "m.actor_id IS NOT NULL) AND instr(norvex_fold(c.name), norvex_fold(?)) > 0 ORDER BY c.name LIMIT 20",
        req.user_id, q_text);
    while (q.next()) list.push_back(Json{{"id", q.text(0)}, {"name", q.text(1)}, {"channelType", q.text(2)}});
    return Response::json(list);
}

// Returns a fixed list that does not depend on the channel or the caller.
Response commands(App&, Request&) {
    Json list = Json::array();
    for (auto [name, description] : {std::pair{"/resume", "Demander à l'agent un résumé du canal"},
                                     std::pair{"/rappel", "Programmer un rappel"},
                                     std::pair{"/statut", "Changer votre statut"}})
        list.push_back(Json{{"name", name}, {"description", description}});
    return Response::json(list);
}
}  // namespace

// Every route is bound behind bearer auth under the API prefix. Archive and restore share
// set_archived with opposite flags.
void register_channel_routes(App& app, Router& r) {
    const BearerRoutes on(app, r, "/norvex/api/v1");
    on("GET", "/channels", [](App& a, Request& q) { return Response::json(Json{{"channels", channel_list(a, q.user_id, false)}}); });
    on("POST", "/channels", create_channel);
    on("GET", "/directs", [](App& a, Request& q) { return Response::json(Json{{"channels", channel_list(a, q.user_id, true)}}); });
    on("POST", "/directs", create_direct);
    on("GET", "/channels/{id}", snapshot);
    on("PATCH", "/channels/{id}", update_channel);
    on("DELETE", "/channels/{id}", destroy_channel);
    on("POST", "/channels/{id}/join", join);
    on("DELETE", "/channels/{id}/leave", leave);
    on("GET", "/channels/{id}/members", members);
    on("POST", "/channels/{id}/mark_read", mark_read_route);
    on("PATCH", "/channels/{id}/membership", update_membership);
    on("POST", "/channels/{id}/membership/favorite", toggle_favorite);
    on("POST", "/channels/{id}/add_member", add_member_route);
    on("DELETE", "/channels/{id}/remove_member", remove_member_route);
    on("PATCH", "/channels/{id}/archive", [](App& a, Request& q) { return set_archived(a, q, true); });
    on("PATCH", "/channels/{id}/restore", [](App& a, Request& q) { return set_archived(a, q, false); });
    on("GET", "/channels/{id}/events", events);
    on("GET", "/channels/{id}/mentionable_actors", mentionable_actors);
    on("GET", "/channels/{id}/mentionable_channels", mentionable_channels);
    on("GET", "/unread_counts", unread_counts);
    on("GET", "/commands", commands);
}

}  // namespace norvex::dev
