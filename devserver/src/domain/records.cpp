/*
 * Reads channel, membership and message rows from the database and turns them into the camelCase
 * JSON records the client reads. The find_ functions return nothing when a row is absent. The
 * channel_for and message_in_channel functions build on them and throw 404 or 403 for the handler
 * to report. A page of messages is written by messages_json, which first runs load_extras to fetch
 * reactions, attachments, mentions and pins for all rows with one query per table, then hands each
 * row its share to message_json_with. Attachment links carry an HMAC of the document id under the
 * app's signing key, which file_signature_valid later recomputes.
 */
#include "domain/records.hpp"

#include <algorithm>
#include <unordered_map>

#include "app.hpp"
#include "http/http.hpp"
#include "util/crypto.hpp"

namespace norvex::dev {

namespace {
// Leaves the key out entirely when the value is absent, unlike the profile writers below, which
// write an explicit null.
void put_opt(Json& j, const char* key, const std::optional<std::string>& v) {
    if (v) j[key] = *v;
}

// Column indices follow the SELECT list in find_channel; a column added or moved there must be
// matched here.
ChannelRow read_channel(const Query& q) {
    ChannelRow c;
    c.id = q.text(0);
    c.name = q.text(1);
    c.channel_type = q.text(2);
    c.description = q.opt_text(3);
    c.topic = q.opt_text(4);
    c.creator_id = q.opt_text(5);
    c.created_at = q.text(6);
    c.archived_at = q.opt_text(7);
    c.metadata = parse_stored(q.text(8));
    c.mission_context = parse_stored(q.text(9));
    c.events_seq = q.integer(10);
    c.last_message_at = q.opt_text(11);
    c.last_message_preview = q.opt_text(12);
    c.last_message_sender_name = q.opt_text(13);
    return c;
}
}  // namespace

const char* const kMessageColumns =
    "m.seq, m.id, m.channel_id, m.parent_id, m.sender_id, m.content, m.message_type, m.created_at, m.edited_at, "
    "m.deleted_at, m.blocks, m.metadata, m.visible_to, m.client_id, m.thread_replies_count";

// Indices follow kMessageColumns, so every query selecting that list can use this reader.
MessageRow read_message(const Query& q) {
    MessageRow m;
    m.seq = q.integer(0);
    m.id = q.text(1);
    m.channel_id = q.text(2);
    m.parent_id = q.opt_text(3);
    m.sender_id = q.text(4);
    m.content = q.text(5);
    m.message_type = q.text(6);
    m.created_at = q.text(7);
    m.edited_at = q.opt_text(8);
    m.deleted_at = q.opt_text(9);
    m.blocks = parse_stored(q.text(10));
    m.metadata = parse_stored(q.text(11));
    m.visible_to = q.opt_text(12);
    m.client_id = q.opt_text(13);
    m.thread_replies_count = q.integer(14);
    return m;
}

std::optional<ChannelRow> find_channel(App& app, const std::string& id) {
    auto q = app.db.query(
        "SELECT id, name, channel_type, description, topic, creator_id, created_at, archived_at, metadata, "
        "mission_context, events_seq, last_message_at, last_message_preview, last_message_sender_name "
        "FROM channels WHERE id = ?",
        id);
    if (!q.next()) return std::nullopt;
    return read_channel(q);
}

std::optional<MembershipRow> find_membership(App& app, const std::string& channel_id, const std::string& actor_id) {
    auto q = app.db.query(
        "SELECT role, notification_preference, is_favorite, hidden, section, last_read_at, last_read_message_id, "
        "unread_count, mention_count FROM memberships WHERE channel_id = ? AND actor_id = ?",
        channel_id, actor_id);
    if (!q.next()) return std::nullopt;
    MembershipRow m;
    m.role = q.text(0);
    m.notification_preference = q.text(1);
    m.is_favorite = q.boolean(2);
    m.hidden = q.boolean(3);
    m.section = q.opt_text(4);
    m.last_read_at = q.opt_text(5);
    m.last_read_message_id = q.opt_text(6);
    m.unread_count = q.integer(7);
    m.mention_count = q.integer(8);
    return m;
}

std::optional<MessageRow> find_message(App& app, const std::string& id) {
    auto q = app.db.query(std::string("SELECT ") + kMessageColumns + " FROM messages m WHERE m.id = ?", id);
    if (!q.next()) return std::nullopt;
    return read_message(q);
}

// Ties on joined_at are broken by actor_id so the order is stable between calls; channel_json
// relies on it to pick the same other member each time.
std::vector<std::string> member_ids(App& app, const std::string& channel_id) {
    std::vector<std::string> ids;
    auto q = app.db.query("SELECT actor_id FROM memberships WHERE channel_id = ? ORDER BY joined_at, actor_id",
                          channel_id);
    while (q.next()) ids.push_back(q.text(0));
    return ids;
}

// Only members whose actor kind is 'User' are kept, so agents are left out.
std::vector<std::string> human_member_ids(App& app, const std::string& channel_id) {
    std::vector<std::string> ids;
    auto q = app.db.query(
        "SELECT m.actor_id FROM memberships m JOIN actors a ON a.id = m.actor_id "
        "WHERE m.channel_id = ? AND a.kind = 'User' ORDER BY m.joined_at, m.actor_id",
        channel_id);
    while (q.next()) ids.push_back(q.text(0));
    return ids;
}

// Public channels are returned to anyone, member or not; other types need a membership row,
// otherwise 403.
ChannelRow channel_visible_to(App& app, const std::string& channel_id, const std::string& user_id) {
    auto c = find_channel(app, channel_id);
    if (!c) not_found("channel");
    if (c->channel_type == "public") return *c;
    if (!find_membership(app, channel_id, user_id)) forbidden("you are not a member of this channel");
    return *c;
}

ChannelRow channel_for_member(App& app, const std::string& channel_id, const std::string& user_id) {
    auto c = find_channel(app, channel_id);
    if (!c) not_found("channel");
    if (!find_membership(app, channel_id, user_id)) forbidden("you are not a member of this channel");
    return *c;
}

// A member whose role is neither "owner" nor "admin" gets 403, with a different message from a
// non-member.
ChannelRow channel_for_admin(App& app, const std::string& channel_id, const std::string& user_id) {
    auto c = find_channel(app, channel_id);
    if (!c) not_found("channel");
    auto m = find_membership(app, channel_id, user_id);
    if (!m) forbidden("you are not a member of this channel");
    if (m->role != "owner" && m->role != "admin") forbidden("only the channel's owners and admins may do this");
    return *c;
}

// A message in another channel and one whose visible_to names someone else both give the same 404
// as an unknown id, so a viewer cannot tell them apart.
MessageRow message_in_channel(App& app, const std::string& channel_id, const std::string& message_id,
                              const std::string& viewer) {
    auto m = find_message(app, message_id);
    if (!m || m->channel_id != channel_id) not_found("message");
    if (m->visible_to && *m->visible_to != viewer) not_found("message");
    return *m;
}

Json profile_json(const Actor& a) {
    Json j;
    j["id"] = a.id;
    j["email"] = a.email ? Json(*a.email) : Json(nullptr);
    j["firstName"] = a.first_name ? Json(*a.first_name) : Json(nullptr);
    j["lastName"] = a.last_name ? Json(*a.last_name) : Json(nullptr);
    j["displayName"] = a.display_name;
    j["avatarUrl"] = a.avatar_url ? Json(*a.avatar_url) : Json(nullptr);
    j["avatarColor"] = a.avatar_color ? Json(*a.avatar_color) : Json(nullptr);
    j["actorType"] = a.actor_type();
    j["type"] = a.kind;
    return j;
}

Json actor_hit_json(const Actor& a) {
    Json j;
    j["id"] = a.id;
    j["displayName"] = a.display_name;
    j["type"] = a.kind;
    j["avatarUrl"] = a.avatar_url ? Json(*a.avatar_url) : Json(nullptr);
    j["actorType"] = a.actor_type();
    j["avatarColor"] = a.avatar_color ? Json(*a.avatar_color) : Json(nullptr);
    return j;
}

Json member_json(App& app, const Actor& a, const std::string& role) {
    Json j;
    j["id"] = a.id;
    j["name"] = a.display_name;
    j["type"] = a.kind;
    j["actorType"] = a.actor_type();
    j["avatarUrl"] = a.avatar_url ? Json(*a.avatar_url) : Json(nullptr);
    j["avatarColor"] = a.avatar_color ? Json(*a.avatar_color) : Json(nullptr);
    // Agents always count as online; humans only when the app's presence for them is "online".
    j["online"] = a.is_agent() || app.presence_of(a.id) == "online";
    j["role"] = role;
    return j;
}

Json agent_entry_json(const Actor& a) {
    Json j;
    j["id"] = a.id;
    j["displayName"] = a.display_name;
    j["type"] = a.kind;
    j["avatarUrl"] = a.avatar_url ? Json(*a.avatar_url) : Json(nullptr);
    j["actorType"] = a.actor_type();
    j["avatarColor"] = a.avatar_color ? Json(*a.avatar_color) : Json(nullptr);
    put_opt(j, "model", a.model);
    // Tools fall back to an empty array both when absent and when the stored text does not parse
    // to an array; expertise below follows the same rule.
    j["tools"] = a.tools ? parse_stored(*a.tools) : Json::array();
    if (!j["tools"].is_array()) j["tools"] = Json::array();
    Json p = Json::object();
    put_opt(p, "jobTitle", a.job_title);
    put_opt(p, "headline", a.headline);
    put_opt(p, "bio", a.bio);
    Json expertise = a.expertise ? parse_stored(*a.expertise) : Json::array();
    p["expertise"] = expertise.is_array() ? expertise : Json::array();
    j["presentation"] = p;
    return j;
}

Json channel_json(App& app, const ChannelRow& c, const std::string& viewer) {
    Json j;
    j["id"] = c.id;
    std::string name = c.name;
    std::optional<std::string> other_id;
    // For a direct channel, the name shown is the sorted display names of every member except the
    // viewer. For example, viewer V with members "Zoe" and "Ann" sees "Ann, Zoe". Members with no
    // known actor are skipped. When no name remains, as in a channel holding only the viewer, the
    // stored name is kept.
    if (c.channel_type == "direct") {
        std::vector<std::string> names;
        for (const auto& id : member_ids(app, c.id)) {
            if (id == viewer) continue;
            if (const Actor* a = app.actors.find(id)) {
                names.push_back(a->display_name);
                // The other member is the first one in member_ids order (joined_at, actor_id), not
                // the first in sorted-name order.
                if (!other_id) other_id = id;
            }
        }
        std::sort(names.begin(), names.end());
        if (!names.empty()) {
            name.clear();
            for (std::size_t i = 0; i < names.size(); ++i) name += (i ? ", " : "") + names[i];
        }
    }
    j["name"] = name;
    j["channelType"] = c.channel_type;
    put_opt(j, "description", c.description);
    put_opt(j, "topic", c.topic);
    j["createdAt"] = c.created_at;
    if (c.creator_id) {
        if (const Actor* a = app.actors.find(*c.creator_id)) {
            j["creatorId"] = a->id;
            j["creatorName"] = a->display_name;
            put_opt(j, "creatorAvatarUrl", a->avatar_url);
            j["creatorActorType"] = a->actor_type();
            put_opt(j, "creatorAvatarColor", a->avatar_color);
        }
    }
    const auto membership = find_membership(app, c.id, viewer);
    // isMember is written only as false; for a member it is absent, and the membership fields
    // stand in its place.
    if (membership) {
        j["memberRole"] = membership->role;
        j["notificationPreference"] = membership->notification_preference;
        j["isFavorite"] = membership->is_favorite;
        j["section"] = membership->section ? Json(*membership->section) : Json(nullptr);
        j["hidden"] = membership->hidden;
    } else {
        j["isMember"] = false;
    }
    // The count includes the viewer; it falls back to 0 when the scalar query yields no value.
    j["membershipsCount"] = app.db.scalar_int("SELECT COUNT(*) FROM memberships WHERE channel_id = ?", c.id).value_or(0);
    if (other_id) {
        if (const Actor* o = app.actors.find(*other_id)) {
            j["otherMemberId"] = o->id;
            j["otherMemberType"] = o->kind;
            j["otherMemberActorType"] = o->actor_type();
            put_opt(j, "otherMemberAvatarUrl", o->avatar_url);
            put_opt(j, "otherMemberAvatarColor", o->avatar_color);
        }
    }
    put_opt(j, "lastMessageAt", c.last_message_at);
    put_opt(j, "lastMessagePreview", c.last_message_preview);
    put_opt(j, "lastMessageSenderName", c.last_message_sender_name);
    if (c.metadata.is_object()) j["metadata"] = c.metadata;
    if (c.mission_context.is_object()) j["missionContext"] = c.mission_context;
    if (c.archived_at) j["archivedAt"] = *c.archived_at;
    return j;
}

namespace {
// What a page of messages needs from the side tables, read with one query per table.
struct MessageExtras {
    // Each field defaults to empty or false, so a message with no side rows still gets empty
    // arrays.
    Json reactions = Json::array();
    Json attachments = Json::array();
    Json mentioned = Json::array();
    Json documents = Json::array();
    bool pinned = false;
};

// Every row gets an entry, deleted or not. Only ids of rows that are not deleted go into the JSON
// array. That array is bound once and expanded by SQLite's json_each in each IN clause, so deleted
// messages show no reactions, attachments, mentions or pin.
std::unordered_map<std::string, MessageExtras> load_extras(App& app, const std::vector<MessageRow>& rows) {
    std::unordered_map<std::string, MessageExtras> extras;
    Json ids = Json::array();
    for (const MessageRow& m : rows) {
        extras[m.id];
        if (!m.deleted_at) ids.push_back(m.id);
    }
    const std::string id_list = dump(ids);
    {
        auto q = app.db.query("SELECT message_id, emoji, actor_id FROM reactions WHERE message_id IN "
                              "(SELECT value FROM json_each(?)) ORDER BY created_at, rowid",
                              id_list);
        // Reaction rows are grouped by emoji in arrival order. For example, rows (X, a), (X, b),
        // (Y, a) give [{X, count 2, [a, b]}, {Y, count 1, [a]}].
        while (q.next()) {
            Json& reactions = extras[q.text(0)].reactions;
            const std::string emoji = q.text(1);
            // Compared as text: `r["emoji"] == emoji` trips GCC 12's -Warray-bounds false positive at -O3.
            auto it = std::find_if(reactions.begin(), reactions.end(), [&](const Json& r) {
                const auto field = r.find("emoji");
                return field != r.end() && field->is_string() && field->get_ref<const std::string&>() == emoji;
            });
            if (it == reactions.end()) {
                reactions.push_back(Json{{"emoji", emoji}, {"count", 0}, {"actorIds", Json::array()}});
                // The iterator is taken again after push_back, because the append may have moved
                // the array's storage.
                it = reactions.end() - 1;
            }
            (*it)["actorIds"].push_back(q.text(2));
            (*it)["count"] = (*it)["actorIds"].size();
        }
    }
    {
        // sharedBy is the message sender's display name, or "?" when the sender has no actor row;
        // attachments keep their stored position order.
        auto q = app.db.query(
            "SELECT ma.message_id, d.id, d.name, d.content_type, d.size, COALESCE(a.display_name, '?') "
            "FROM message_attachments ma JOIN documents d ON d.id = ma.document_id JOIN messages m ON m.id = ma.message_id "
            "LEFT JOIN actors a ON a.id = m.sender_id WHERE ma.message_id IN (SELECT value FROM json_each(?)) "
            "ORDER BY ma.position",
            id_list);
        while (q.next())
            extras[q.text(0)].attachments.push_back(
                attachment_json(app, q.text(1), q.text(2), q.text(3), q.integer(4), q.text(5)));
    }
    {
        auto q = app.db.query("SELECT message_id, actor_id FROM message_mentions WHERE message_id IN "
                              "(SELECT value FROM json_each(?)) ORDER BY rowid",
                              id_list);
        while (q.next()) extras[q.text(0)].mentioned.push_back(q.text(1));
    }
    {
        auto q = app.db.query("SELECT message_id, document_id FROM message_document_mentions WHERE message_id IN "
                              "(SELECT value FROM json_each(?)) ORDER BY rowid",
                              id_list);
        while (q.next()) extras[q.text(0)].documents.push_back(q.text(1));
    }
    {
        auto q = app.db.query("SELECT message_id FROM pins WHERE message_id IN (SELECT value FROM json_each(?))", id_list);
        while (q.next()) extras[q.text(0)].pinned = true;
    }
    return extras;
}

// The reactions, attachments and mention arrays are moved out of x, not copied, so x is left
// emptied after the call.
Json message_json_with(App& app, const MessageRow& m, MessageExtras& x) {
    Json j;
    j["id"] = m.id;
    j["channelId"] = m.channel_id;
    j["parentId"] = m.parent_id ? Json(*m.parent_id) : Json(nullptr);
    j["senderId"] = m.sender_id;
    const Actor* sender = app.actors.find(m.sender_id);
    // An unknown sender is shown as "?", with kind "User" and actor type "human".
    j["senderName"] = sender ? sender->display_name : "?";
    j["senderType"] = sender ? sender->kind : "User";
    j["senderActorType"] = sender ? sender->actor_type() : "human";
    j["senderAvatarUrl"] = sender && sender->avatar_url ? Json(*sender->avatar_url) : Json(nullptr);
    j["senderAvatarColor"] = sender && sender->avatar_color ? Json(*sender->avatar_color) : Json(nullptr);
    const bool deleted = m.deleted_at.has_value();
    // A deleted message keeps its row but its text is replaced; its blocks are also withheld
    // further down.
    j["content"] = deleted ? "[deleted]" : m.content;
    j["messageType"] = m.message_type;
    j["createdAt"] = m.created_at;
    if (m.edited_at) j["editedAt"] = *m.edited_at;
    if (deleted) j["deletedAt"] = *m.deleted_at;
    j["pinned"] = x.pinned;
    j["threadRepliesCount"] = m.thread_replies_count;
    j["reactions"] = std::move(x.reactions);
    j["attachments"] = std::move(x.attachments);
    if (!deleted && m.blocks.is_array()) j["blocks"] = m.blocks;
    // visibleTo is merged into the metadata, which is written only when something ends up in it.
    Json metadata = m.metadata.is_object() ? m.metadata : Json::object();
    if (m.visible_to) metadata["visibleTo"] = *m.visible_to;
    if (!metadata.empty()) j["metadata"] = metadata;
    j["mentionedActorIds"] = std::move(x.mentioned);
    j["mentionedDocumentIds"] = std::move(x.documents);
    if (m.client_id) j["clientId"] = *m.client_id;
    return j;
}
}  // namespace

Json messages_json(App& app, const std::vector<MessageRow>& rows) {
    auto extras = load_extras(app, rows);
    Json list = Json::array();
    // extras[m.id] always finds the entry that load_extras inserted for this row.
    for (const MessageRow& m : rows) list.push_back(message_json_with(app, m, extras[m.id]));
    return list;
}

// Goes through the batch path with a one-element list, so a single message is written exactly like
// one in a page.
Json message_json(App& app, const MessageRow& m) { return messages_json(app, {m})[0]; }

Json document_json(const std::string& id, const std::string& name, const std::optional<std::string>& path,
                   const std::string& content_type, std::int64_t size) {
    Json j;
    j["id"] = id;
    j["name"] = name;
    if (path) j["path"] = *path;
    j["contentType"] = content_type;
    j["size"] = size;
    return j;
}

Json attachment_json(App& app, const std::string& doc_id, const std::string& name, const std::string& content_type,
                     std::int64_t size, const std::string& shared_by) {
    Json j;
    j["id"] = doc_id;
    j["name"] = name;
    const std::string url = signed_file_url(app, doc_id);
    j["url"] = url;
    // rfind at position 0 is a prefix test: only types starting with "image/" get a previewUrl,
    // which reuses the signed url.
    if (content_type.rfind("image/", 0) == 0) j["previewUrl"] = url;
    j["contentType"] = content_type;
    j["size"] = size;
    j["attachableId"] = doc_id;
    j["sharedBy"] = shared_by;
    return j;
}

std::string signed_file_url(App& app, const std::string& document_id) {
    // The signature is the hex HMAC-SHA256 of "file:" followed by the id. file_signature_valid
    // must build the same input, or every link it checks will fail.
    return "/documents/files/" + document_id + "?sig=" + hmac_sha256_hex(app.signing_key, "file:" + document_id);
}

bool file_signature_valid(App& app, const std::string& document_id, const std::string& signature) {
    // The expected signature is recomputed, never stored, and compared in constant time.
    return constant_time_equal(hmac_sha256_hex(app.signing_key, "file:" + document_id), signature);
}

}  // namespace norvex::dev
