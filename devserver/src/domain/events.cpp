/*
 * Channel events get a per-channel sequence number, are stored in channel_events for catch-up and
 * are sent to subscribers through app.cable. Transient and user events are only sent. events_page
 * replays stored events after a client's last seen number, or tells the client to reload. Unread
 * and mention counters live on memberships: recompute_counters rebuilds them from the read cursor,
 * and announce_new_message sends each member their counters and, when due, a notification.
 */
#include "domain/events.hpp"

#include <set>

#include "app.hpp"
#include "util/text.hpp"

namespace norvex::dev {

std::string channel_stream(const std::string& channel_id) { return "channel:" + channel_id; }
std::string user_stream(const std::string& user_id) { return "user:" + user_id; }

namespace {
// Head fields are written first, so a field with the key "type", "seq" or "channelId" replaces the
// head value. An empty channel id leaves out "channelId", and no seq leaves out "seq".
Json with_head(const std::string& type, std::optional<std::int64_t> seq, const std::string& channel_id, Json fields) {
    Json e;
    e["type"] = type;
    if (seq) e["seq"] = *seq;
    if (!channel_id.empty()) e["channelId"] = channel_id;
    for (auto& [k, v] : fields.items()) e[k] = std::move(v);
    return e;
}
}  // namespace

std::int64_t publish_channel_event(App& app, const std::string& channel_id, const std::string& type, Json fields,
                                   const std::optional<std::string>& visible_to) {
    // Incrementing and reading back in one statement gives each event its own number. A channel
    // that doesn't exist yields no row; then nothing is stored or sent and 0 is returned.
    const auto seq = app.db.scalar_int("UPDATE channels SET events_seq = events_seq + 1 WHERE id = ? RETURNING events_seq",
                                       channel_id);
    if (!seq) return 0;
    const Json event = with_head(type, *seq, channel_id, std::move(fields));
    app.db.run("INSERT INTO channel_events (channel_id, seq, visible_to, payload) VALUES (?, ?, ?, ?)", channel_id,
               *seq, visible_to, dump(event));
    // Keeps only the newest event_retention events: with a retention of 500, publishing seq 1200
    // deletes seq 700 and below.
    app.db.run("DELETE FROM channel_events WHERE channel_id = ? AND seq <= ?", channel_id,
               *seq - app.opts.event_retention);
    app.cable.broadcast(channel_stream(channel_id), event, visible_to);
    return *seq;
}

void publish_transient_channel_event(App& app, const std::string& channel_id, const std::string& type, Json fields) {
    app.cable.broadcast(channel_stream(channel_id), with_head(type, std::nullopt, channel_id, std::move(fields)));
}

void publish_user_event(App& app, const std::string& user_id, const std::string& type, Json fields) {
    Json e;
    e["type"] = type;
    for (auto& [k, v] : fields.items()) e[k] = std::move(v);
    app.cable.broadcast(user_stream(user_id), e);
}

void publish_to_members(App& app, const std::string& channel_id, const std::string& type, const Json& fields) {
    for (const auto& uid : human_member_ids(app, channel_id)) publish_user_event(app, uid, type, fields);
}

Json events_page(App& app, const std::string& channel_id, const std::string& viewer, std::int64_t since_seq,
                 int limit) {
    const auto channel = find_channel(app, channel_id);
    // A missing channel counts as sequence 0.
    const std::int64_t current = channel ? channel->events_seq : 0;
    const auto oldest = app.db.scalar_int("SELECT MIN(seq) FROM channel_events WHERE channel_id = ?", channel_id);
    // A number beyond the current one means the stream was reset under the client; one older than
    // what is kept means events were dropped. Either way the client must reload the channel.
    const bool reset = since_seq > current || (since_seq < current && (!oldest || since_seq < *oldest - 1));
    Json page;
    page["events"] = Json::array();
    page["hasMore"] = false;
    page["resetRequired"] = reset;
    page["currentSeq"] = current;
    if (reset) return page;
    // Events addressed to another member are filtered out. One row beyond the limit is read only
    // to learn whether more remain.
    auto q = app.db.query(
        "SELECT payload FROM channel_events WHERE channel_id = ? AND seq > ? AND (visible_to IS NULL OR visible_to = ?) "
        "ORDER BY seq LIMIT ?",
        channel_id, since_seq, viewer, limit + 1);
    int n = 0;
    while (q.next()) {
        // The row after `limit` events sets hasMore and is not returned.
        if (n++ == limit) {
            page["hasMore"] = true;
            break;
        }
        page["events"].push_back(parse_stored(q.text(0)));
    }
    return page;
}

void recompute_counters(App& app, const std::string& channel_id, const std::optional<std::string>& user_id) {
    // Both counts take top-level, undeleted messages from others that the member may see. Only
    // messages newer than the read cursor count, or all of them when there is no cursor. The
    // mention count also needs a mention of that member.
    static const char* const kSql =
        "UPDATE memberships SET "
        "unread_count = (SELECT COUNT(*) FROM messages m WHERE m.channel_id = memberships.channel_id "
        "  AND m.parent_id IS NULL AND m.deleted_at IS NULL AND m.sender_id <> memberships.actor_id "
        "  AND (m.visible_to IS NULL OR m.visible_to = memberships.actor_id) "
        "  AND (memberships.last_read_at IS NULL OR m.created_at > memberships.last_read_at)), "
        "mention_count = (SELECT COUNT(*) FROM messages m JOIN message_mentions mm ON mm.message_id = m.id "
        "  AND mm.actor_id = memberships.actor_id WHERE m.channel_id = memberships.channel_id "
        "  AND m.parent_id IS NULL AND m.deleted_at IS NULL AND m.sender_id <> memberships.actor_id "
        "  AND (m.visible_to IS NULL OR m.visible_to = memberships.actor_id) "
        "  AND (memberships.last_read_at IS NULL OR m.created_at > memberships.last_read_at)) "
        "WHERE channel_id = ? AND (? IS NULL OR actor_id = ?)";
    // With no user id the "? IS NULL" test matches every member of the channel.
    app.db.run(kSql, channel_id, user_id, user_id);
}

namespace {
struct NotifyPrefs {
    bool dnd = false;
    bool mentions_bypass = true;
    bool show_preview = true;
};

// Without a user_settings row the defaults stand: no do-not-disturb, mentions bypass it, previews
// shown.
NotifyPrefs prefs_of(App& app, const std::string& user_id) {
    NotifyPrefs p;
    auto q = app.db.query("SELECT dnd_enabled, mentions_bypass_dnd, show_message_preview FROM user_settings "
                          "WHERE user_id = ?",
                          user_id);
    if (q.next()) {
        p.dnd = q.boolean(0);
        p.mentions_bypass = q.boolean(1);
        p.show_preview = q.boolean(2);
    }
    return p;
}
}  // namespace

void announce_new_message(App& app, const ChannelRow& channel, const MessageRow& message) {
    const Actor* sender = app.actors.find(message.sender_id);
    const std::string sender_name = sender ? sender->display_name : "?";
    Json last_message;
    last_message["at"] = message.created_at;
    last_message["preview"] = message_preview(message.content);
    last_message["senderName"] = sender_name;
    std::set<std::string> mentioned;
    {
        // Loaded once for the message, then checked for each member.
        auto q = app.db.query("SELECT actor_id FROM message_mentions WHERE message_id = ?", message.id);
        while (q.next()) mentioned.insert(q.text(0));
    }
    for (const auto& uid : human_member_ids(app, channel.id)) {
        // A private message only reaches its one recipient.
        if (message.visible_to && *message.visible_to != uid) continue;
        const auto m = find_membership(app, channel.id, uid);
        if (!m) continue;
        const bool muted = m->notification_preference == "muted";
        Json fields;
        fields["channelId"] = channel.id;
        fields["count"] = m->unread_count;
        fields["mentions"] = m->mention_count;
        fields["lastReadAt"] = m->last_read_at ? Json(*m->last_read_at) : Json(nullptr);
        // Private messages and replies don't change the channel's last-message preview, so they
        // carry none.
        if (!message.visible_to && !message.parent_id) fields["lastMessage"] = last_message;
        fields["muted"] = muted;
        const bool is_mentioned = mentioned.count(uid) != 0;
        // Senders, muted channels and system messages never notify, and mentions_only needs a
        // mention. Do-not-disturb blocks unless the member is mentioned and lets mentions through.
        // Settings are read only while a notification is still possible.
        bool notify = uid != message.sender_id && !muted && message.message_type != "system";
        if (m->notification_preference == "mentions_only" && !is_mentioned) notify = false;
        const NotifyPrefs prefs = notify ? prefs_of(app, uid) : NotifyPrefs{};
        if (notify && prefs.dnd && !(is_mentioned && prefs.mentions_bypass)) notify = false;
        if (notify) {
            Json n;
            n["messageId"] = message.id;
            n["channelId"] = channel.id;
            n["channelName"] = channel_json(app, channel, uid)["name"];
            n["senderId"] = message.sender_id;
            n["senderName"] = sender_name;
            // With previews turned off the notification carries empty content.
            n["content"] = prefs.show_preview ? message.content : std::string();
            n["mentioned"] = is_mentioned;
            fields["notification"] = n;
        }
        // Every member who may see the message gets their counters, with or without a
        // notification.
        publish_user_event(app, uid, "unread_update", std::move(fields));
    }
}

}  // namespace norvex::dev
