/*
 * Writes messages, reactions, pins and memberships to the database, then publishes the matching
 * channel or user events. Changes that must land together run in a Transaction, and events go out
 * after the commit. post_message keeps the derived state in step: mention and attachment rows, the
 * parent's reply count, the channel's last-message fields and the members' counters. Edit and
 * delete repair the same state, and message_page reads messages back in pages.
 */
#include "domain/messaging.hpp"

#include <algorithm>

#include "app.hpp"
#include "domain/events.hpp"
#include "http/http.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace norvex::dev {

namespace {
std::optional<std::string> json_text(const Json& j) {
    // A JSON null is stored as SQL NULL; anything else as its serialized text.
    if (j.is_null()) return std::nullopt;
    return dump(j);
}

void broadcast_message_update(App& app, const MessageRow& m) {
    // Rereads the row so the event carries the stored state after the change. A message no longer
    // found sends nothing.
    const auto fresh = find_message(app, m.id);
    if (!fresh) return;
    publish_channel_event(app, m.channel_id, "message_updated", Json{{"message", message_json(app, *fresh)}},
                          fresh->visible_to);
}
}  // namespace

MessageRow post_message(App& app, const NewMessage& in, bool live) {
    MessageRow m;
    m.id = in.id.value_or(uuid_v4());
    m.channel_id = in.channel_id;
    m.sender_id = in.sender_id;
    m.content = in.content;
    m.message_type = in.message_type;
    m.created_at = in.created_at.value_or(now_iso());
    m.parent_id = in.parent_id;
    m.visible_to = in.visible_to;
    m.client_id = in.client_id;
    m.blocks = in.blocks;
    m.metadata = in.metadata;

    Transaction tx(app.db);
    // The database assigns seq, which message_page uses to order messages created at the same
    // time.
    m.seq = *app.db.scalar_int(
        "INSERT INTO messages (id, channel_id, parent_id, sender_id, content, message_type, created_at, blocks, "
        "metadata, visible_to, client_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING seq",
        m.id, m.channel_id, m.parent_id, m.sender_id, m.content, m.message_type, m.created_at, json_text(m.blocks),
        json_text(m.metadata), m.visible_to, m.client_id);
    // '@' tokens become actor mentions and '+' tokens document mentions. The INSERT … SELECT
    // writes nothing for an id with no matching row, and OR IGNORE drops repeats.
    for (const MentionToken& t : mention_tokens(m.content)) {
        if (t.sigil == '@')
            app.db.run("INSERT OR IGNORE INTO message_mentions (message_id, actor_id) SELECT ?, id FROM actors WHERE id = ?",
                       m.id, t.id);
        else if (t.sigil == '+')
            app.db.run("INSERT OR IGNORE INTO message_document_mentions (message_id, document_id) "
                       "SELECT ?, id FROM documents WHERE id = ?",
                       m.id, t.id);
    }
    // Attachments keep the order given, numbered from 0.
    int position = 0;
    for (const auto& doc : in.attachment_ids)
        app.db.run("INSERT OR IGNORE INTO message_attachments (message_id, document_id, position) VALUES (?, ?, ?)", m.id,
                   doc, position++);
    // A reply bumps its parent's reply count and leaves the channel preview alone. A private
    // top-level message changes neither.
    if (m.parent_id) {
        app.db.run("UPDATE messages SET thread_replies_count = thread_replies_count + 1 WHERE id = ?", *m.parent_id);
    } else if (!m.visible_to) {
        const Actor* sender = app.actors.find(m.sender_id);
        app.db.run("UPDATE channels SET last_message_at = ?, last_message_preview = ?, last_message_sender_name = ? "
                   "WHERE id = ?",
                   m.created_at, message_preview(m.content), sender ? sender->display_name : std::string("?"),
                   m.channel_id);
    }
    // When not live, counters are left as they are. Unread goes up for every member but the
    // sender, or only for the recipient of a private message. Mentions go up only for members
    // named in message_mentions.
    if (live && !m.parent_id) {
        app.db.run("UPDATE memberships SET unread_count = unread_count + 1 WHERE channel_id = ? AND actor_id <> ? "
                   "AND (? IS NULL OR actor_id = ?)",
                   m.channel_id, m.sender_id, m.visible_to, m.visible_to);
        app.db.run("UPDATE memberships SET mention_count = mention_count + 1 WHERE channel_id = ? AND actor_id <> ? "
                   "AND (? IS NULL OR actor_id = ?) AND actor_id IN (SELECT actor_id FROM message_mentions "
                   "WHERE message_id = ?)",
                   m.channel_id, m.sender_id, m.visible_to, m.visible_to, m.id);
        // Writing in a channel means having read it up to there.
        app.db.run("UPDATE memberships SET last_read_at = ?, last_read_message_id = ?, unread_count = 0, "
                   "mention_count = 0 WHERE channel_id = ? AND actor_id = ?",
                   m.created_at, m.id, m.channel_id, m.sender_id);
    }
    tx.commit();

    // Events go out after the commit, so announce_new_message reads counters that already include
    // this message.
    if (live) {
        publish_channel_event(app, m.channel_id, "new_message", Json{{"message", message_json(app, m)}}, m.visible_to);
        if (auto channel = find_channel(app, m.channel_id)) announce_new_message(app, *channel, m);
    }
    return m;
}

void edit_message(App& app, const MessageRow& m, const std::string& content) {
    Transaction tx(app.db);
    // Only actor mentions are rebuilt from the new text; document mentions and counters stay as
    // they were.
    app.db.run("UPDATE messages SET content = ?, edited_at = ? WHERE id = ?", content, now_iso(), m.id);
    app.db.run("DELETE FROM message_mentions WHERE message_id = ?", m.id);
    for (const MentionToken& t : mention_tokens(content))
        if (t.sigil == '@')
            app.db.run("INSERT OR IGNORE INTO message_mentions (message_id, actor_id) SELECT ?, id FROM actors WHERE id = ?",
                       m.id, t.id);
    tx.commit();
    // Only public top-level messages feed the channel preview.
    if (!m.parent_id && !m.visible_to) refresh_last_message(app, m.channel_id);
    broadcast_message_update(app, m);
}

void delete_message(App& app, const MessageRow& m) {
    Transaction tx(app.db);
    // The row stays, marked deleted, so it can still anchor a thread in message_page.
    app.db.run("UPDATE messages SET deleted_at = ? WHERE id = ?", now_iso(), m.id);
    app.db.run("DELETE FROM pins WHERE message_id = ?", m.id);
    // MAX keeps the reply count from going below zero.
    if (m.parent_id)
        app.db.run("UPDATE messages SET thread_replies_count = MAX(0, thread_replies_count - 1) WHERE id = ?",
                   *m.parent_id);
    // Recomputed for every member, because the deleted message no longer counts as unread or as a
    // mention.
    recompute_counters(app, m.channel_id, std::nullopt);
    tx.commit();
    if (!m.parent_id && !m.visible_to) refresh_last_message(app, m.channel_id);
    publish_channel_event(app, m.channel_id, "message_deleted", Json{{"messageId", m.id}}, m.visible_to);
}

bool add_reaction(App& app, const MessageRow& m, const std::string& actor_id, const std::string& emoji) {
    app.db.run("INSERT OR IGNORE INTO reactions (message_id, actor_id, emoji, created_at) VALUES (?, ?, ?, ?)", m.id,
               actor_id, emoji, now_iso());
    // No change means the same reaction already existed, and then no event is sent.
    if (app.db.changes() == 0) return false;
    // The event goes to the same audience as the message.
    publish_channel_event(app, m.channel_id, "reaction_added",
                          Json{{"messageId", m.id}, {"emoji", emoji}, {"actorId", actor_id}}, m.visible_to);
    return true;
}

bool remove_reaction(App& app, const MessageRow& m, const std::string& actor_id, const std::string& emoji) {
    app.db.run("DELETE FROM reactions WHERE message_id = ? AND actor_id = ? AND emoji = ?", m.id, actor_id, emoji);
    if (app.db.changes() == 0) return false;
    publish_channel_event(app, m.channel_id, "reaction_removed",
                          Json{{"messageId", m.id}, {"emoji", emoji}, {"actorId", actor_id}}, m.visible_to);
    return true;
}

bool pin_message(App& app, const MessageRow& m, const std::string& actor_id) {
    app.db.run("INSERT OR IGNORE INTO pins (id, channel_id, message_id, pinned_by, created_at) VALUES (?, ?, ?, ?, ?)",
               uuid_v4(), m.channel_id, m.id, actor_id, now_iso());
    // Each call makes a new pin id. When changes() shows the insert was ignored, no event is sent.
    if (app.db.changes() == 0) return false;
    publish_channel_event(app, m.channel_id, "message_pinned", Json{{"messageId", m.id}}, m.visible_to);
    return true;
}

bool unpin_message(App& app, const MessageRow& m) {
    // Removes every pin of the message, whoever pinned it.
    app.db.run("DELETE FROM pins WHERE message_id = ?", m.id);
    if (app.db.changes() == 0) return false;
    publish_channel_event(app, m.channel_id, "message_unpinned", Json{{"messageId", m.id}}, m.visible_to);
    return true;
}

// The read cursor starts at the channel's last message, so earlier history doesn't count as unread
// for the newcomer. An existing membership is left untouched and announces nothing.
void add_member(App& app, const ChannelRow& c, const std::string& actor_id, const std::string& role, bool announce) {
    app.db.run("INSERT OR IGNORE INTO memberships (channel_id, actor_id, role, joined_at, last_read_at) "
               "VALUES (?, ?, ?, ?, ?)",
               c.id, actor_id, role, now_iso(), c.last_message_at);
    if (app.db.changes() == 0 || !announce) return;
    const Actor* a = app.actors.find(actor_id);
    publish_channel_event(app, c.id, "member_joined",
                          Json{{"memberId", actor_id}, {"memberName", a ? a->display_name : "?"}});
    // Agents are announced in the channel but get no channel_added event.
    if (a && !a->is_agent()) {
        const auto fresh = find_channel(app, c.id);
        // Rereads the channel for its current fields and falls back to the passed row when none is
        // found.
        publish_user_event(app, actor_id, "channel_added",
                           Json{{"channel", channel_json(app, fresh.value_or(c), actor_id)}, {"unreadCount", 0}});
    }
}

ChannelRow insert_channel(App& app, const std::string& name, const std::string& type,
                          const std::optional<std::string>& description, const std::string& creator,
                          const std::vector<std::pair<std::string, std::string>>& members_and_roles) {
    ChannelRow c;
    c.id = uuid_v4();
    c.name = name;
    c.channel_type = type;
    c.description = description;
    c.creator_id = creator;
    c.created_at = now_iso();
    Transaction tx(app.db);
    app.db.run("INSERT INTO channels (id, name, channel_type, description, creator_id, created_at) VALUES (?, ?, ?, ?, ?, ?)",
               c.id, c.name, c.channel_type, c.description, creator, c.created_at);
    // Members are added inside the same transaction with announce off, so the channel and its
    // members are stored together without events.
    for (const auto& [actor, role] : members_and_roles) add_member(app, c, actor, role, false);
    tx.commit();
    return c;
}

void remove_member(App& app, const ChannelRow& c, const std::string& actor_id) {
    app.db.run("DELETE FROM memberships WHERE channel_id = ? AND actor_id = ?", c.id, actor_id);
    // Nothing is published when the actor wasn't a member.
    if (app.db.changes() == 0) return;
    publish_channel_event(app, c.id, "member_left", Json{{"memberId", actor_id}});
    publish_user_event(app, actor_id, "channel_removed", Json{{"channelId", c.id}});
}

Json mark_read(App& app, const ChannelRow& c, const std::string& user_id, const MessageRow& m) {
    const auto before = find_membership(app, c.id, user_id);
    if (!before) forbidden("you are not a member of this channel");
    // The cursor only moves forward: an older message marks nothing.
    if (!before->last_read_at || m.created_at >= *before->last_read_at) {
        // Equal times still move the cursor, so a message sharing the cursor's timestamp can still
        // set the last read id.
        app.db.run("UPDATE memberships SET last_read_at = ?, last_read_message_id = ? WHERE channel_id = ? AND actor_id = ?",
                   m.created_at, m.id, c.id, user_id);
        // Counters are rebuilt for this member only.
        recompute_counters(app, c.id, user_id);
    }
    const auto after = find_membership(app, c.id, user_id);
    Json state;
    state["channelId"] = c.id;
    state["lastReadAt"] = after->last_read_at ? Json(*after->last_read_at) : Json(nullptr);
    state["lastReadMessageId"] = after->last_read_message_id ? Json(*after->last_read_message_id) : Json(nullptr);
    state["count"] = after->unread_count;
    state["mentions"] = after->mention_count;
    // The user event leaves out lastReadMessageId, which only the returned state carries.
    publish_user_event(app, user_id, "read_state_update",
                       Json{{"channelId", c.id},
                            {"lastReadAt", state["lastReadAt"]},
                            {"count", after->unread_count},
                            {"mentions", after->mention_count}});
    return state;
}

void refresh_last_message(App& app, const std::string& channel_id) {
    // Picks the newest public, top-level, undeleted message; seq breaks ties between equal times.
    auto q = app.db.query(
        "SELECT m.content, m.created_at, a.display_name FROM messages m LEFT JOIN actors a ON a.id = m.sender_id "
        "WHERE m.channel_id = ? AND m.parent_id IS NULL AND m.visible_to IS NULL AND m.deleted_at IS NULL "
        "ORDER BY m.created_at DESC, m.seq DESC LIMIT 1",
        channel_id);
    // With no such message the fields are cleared.
    if (q.next())
        app.db.run("UPDATE channels SET last_message_at = ?, last_message_preview = ?, last_message_sender_name = ? "
                   "WHERE id = ?",
                   q.text(1), message_preview(q.text(0)), q.text(2), channel_id);
    else
        app.db.run("UPDATE channels SET last_message_at = NULL, last_message_preview = NULL, "
                   "last_message_sender_name = NULL WHERE id = ?",
                   channel_id);
}

}  // namespace norvex::dev

namespace norvex::dev {

// A null parent_id selects top-level messages, otherwise that parent's replies. Pages go backwards
// by (created_at, seq): a row qualifies when its time is earlier than `before`, or equal with a
// smaller seq.
Json message_page(App& app, const std::string& channel_id, const std::string& viewer,
                  const std::optional<MessageRow>& before, int limit, const std::optional<std::string>& parent_id) {
    // Deleted messages are left out unless they still anchor a thread.
    const std::string sql =
        std::string("SELECT ") + kMessageColumns +
        " FROM messages m WHERE m.channel_id = ? AND ((? IS NULL AND m.parent_id IS NULL) OR m.parent_id = ?) "
        "AND (m.visible_to IS NULL OR m.visible_to = ?) AND (m.deleted_at IS NULL OR m.thread_replies_count > 0) "
        "AND (? IS NULL OR m.created_at < ? OR (m.created_at = ? AND m.seq < ?)) "
        "ORDER BY m.created_at DESC, m.seq DESC LIMIT ?";
    // Without `before` both stay empty, so the "? IS NULL" test lets every row through.
    std::optional<std::string> before_at;
    std::optional<std::int64_t> before_seq;
    if (before) {
        before_at = before->created_at;
        before_seq = before->seq;
    }
    std::vector<MessageRow> rows;
    {
        // Binding follows the placeholders: parent id twice, viewer once, the before time three
        // times, its seq, then limit + 1 to learn whether more rows remain.
        auto q = app.db.query(sql, channel_id, parent_id, parent_id, viewer, before_at, before_at, before_at,
                              before_seq, limit + 1);
        while (q.next()) rows.push_back(read_message(q));
    }
    // Example with limit 50: 51 rows set hasMore, the 51st (oldest) is dropped, and the 50 newest
    // are returned oldest first.
    const bool has_more = static_cast<int>(rows.size()) > limit;
    if (has_more) rows.pop_back();
    std::reverse(rows.begin(), rows.end());
    return Json{{"messages", messages_json(app, rows)}, {"hasMore", has_more}};
}

}  // namespace norvex::dev
