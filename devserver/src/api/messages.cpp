// Messages of a channel: history pages, sending, editing, reactions, pins, files, block answers.
#include "api/params.hpp"
#include "api/routes.hpp"
#include "app.hpp"
#include "domain/documents.hpp"
#include "domain/events.hpp"
#include "domain/messaging.hpp"
#include "domain/records.hpp"
#include "sim/agents.hpp"
#include "sim/missions.hpp"
#include "sim/projects.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace norvex::dev {

namespace {
// Serves the message endpoints under a channel route: history pages, sending with thread replies
// and retry deduplication, editing, deletion, reactions, pins, the channel's attachment list and
// answers to interactive blocks. Each handler first resolves the channel for the caller, through
// channel_visible_to for reads and sending and channel_for_member for changes, then resolves the
// message inside that channel before acting. After a new message is stored, send hands it to the
// agent, mission and project simulators. interact hands a block answer to the agents and then
// removes a system message. kMaxContent caps message text for both send and edit.
constexpr std::size_t kMaxContent = 40000;

Response list_messages(App& app, Request& req) {
    const ChannelRow c = channel_visible_to(app, req.param(0), req.user_id);
    std::optional<MessageRow> before;
    // The "before" cursor is resolved to a full row inside this channel, so message_page gets the
    // row itself rather than a raw id.
    if (auto b = query_uuid(req, "before")) before = message_in_channel(app, c.id, *b, req.user_id);
    const auto parent = query_uuid(req, "parent_id");
    // The parent row is looked up but not kept; only the id goes on to message_page.
    if (parent) message_in_channel(app, c.id, *parent, req.user_id);
    // With no "limit" the page holds 50 messages, and the passed bounds are 1 and 200.
    const int limit = query_int(req, "limit", 50, 1, 200);
    return Response::json(message_page(app, c.id, req.user_id, before, limit, parent));
}

Response send(App& app, Request& req) {
    ChannelRow c = channel_visible_to(app, req.param(0), req.user_id);
    // Archived channels accept no new messages, even from members.
    if (c.archived_at) forbidden("the channel is archived");
    // Writing in a public channel one reads without being a member joins it, as its page allows.
    if (!find_membership(app, c.id, req.user_id)) add_member(app, c, req.user_id, "member");
    const Json body = req.json_object();
    NewMessage msg;
    msg.channel_id = c.id;
    msg.sender_id = req.user_id;
    msg.content = body_opt_string(body, "content", kMaxContent).value_or("");
    msg.attachment_ids = body_uuid_list(body, "attachment_ids", 20);
    msg.client_id = body_opt_string(body, "client_id", 64);
    // A missing or null parent_id posts at top level. Otherwise the parent must be a message of
    // this channel.
    if (body.contains("parent_id") && !body["parent_id"].is_null()) {
        const std::string parent = body_uuid(body, "parent_id");
        const MessageRow p = message_in_channel(app, c.id, parent, req.user_id);
        // Threads stay one level deep: a reply to a reply is refused rather than attached to the
        // thread root.
        if (p.parent_id) unprocessable("replies go to the thread's first message");
        msg.parent_id = parent;
    }
    // Content is checked after trimming. "   " alone is refused, but "   " with one attachment
    // passes.
    if (trim(msg.content).empty() && msg.attachment_ids.empty()) bad_request("a message needs content or attachments");
    // Each listed document must be visible to the sender. The first one that isn't ends the
    // request.
    for (const auto& doc : msg.attachment_ids)
        if (!document_visible(app, doc, req.user_id)) not_found("document " + doc);
    // A retried send (same client id) must not post the message twice.
    if (msg.client_id) {
        // The lookup key is channel, sender and client id together, so the same client id from
        // another user or channel still posts.
        auto q = app.db.query(std::string("SELECT ") + kMessageColumns +
                                  " FROM messages m WHERE m.channel_id = ? AND m.sender_id = ? AND m.client_id = ?",
                              c.id, req.user_id, *msg.client_id);
        // A retry gets back the stored message with status 200, not 201, and the simulators are
        // not notified again.
        if (q.next()) return Response::json(message_json(app, read_message(q)));
    }
    const MessageRow m = post_message(app, msg);
    // The simulators are notified only after the message is stored, in the order agents, missions,
    // projects.
    app.agents->on_user_message(c, m);
    app.missions->on_channel_message(c, m);
    app.projects->on_channel_message(c, m);
    return Response::json(message_json(app, m), 201);
}

Response edit(App& app, Request& req) {
    const ChannelRow c = channel_for_member(app, req.param(0), req.user_id);
    const MessageRow m = message_in_channel(app, c.id, req.param(1), req.user_id);
    // Only the author may edit, whatever their role in the channel. Admins may delete but not
    // edit.
    if (m.sender_id != req.user_id) forbidden("only the author may edit a message");
    if (m.deleted_at) unprocessable("the message was deleted");
    const std::string content = body_string(req.json_object(), "content", kMaxContent);
    if (trim(content).empty()) bad_request("'content' must not be empty");
    edit_message(app, m, content);
    // The message is read back after the edit so the response reflects the stored row, not the
    // copy loaded before it.
    return Response::json(message_json(app, *find_message(app, m.id)));
}

Response destroy(App& app, Request& req) {
    const ChannelRow c = channel_for_member(app, req.param(0), req.user_id);
    const MessageRow m = message_in_channel(app, c.id, req.param(1), req.user_id);
    // Someone other than the author needs the role "owner" or "admin" in this channel.
    if (m.sender_id != req.user_id) {
        const auto role = find_membership(app, c.id, req.user_id)->role;
        if (role != "owner" && role != "admin") forbidden("only the author or a channel admin may delete a message");
    }
    // Deleting an already deleted message still answers 204 and changes nothing.
    if (!m.deleted_at) delete_message(app, m);
    return Response::no_content();
}

// Trims the emoji text and rejects it if it is empty, longer than 64 bytes, or holds a byte below
// 0x20 or 0x7f. Bytes of 0x80 and above pass, so multi-byte UTF-8 emoji are accepted. Returns the
// trimmed text.
std::string valid_emoji(const std::string& emoji) {
    const std::string e = trim(emoji);
    if (e.empty() || e.size() > 64) bad_request("'emoji' must be a short non-empty text");
    for (unsigned char ch : e)
        if (ch < 0x20 || ch == 0x7f) bad_request("'emoji' must not hold control characters");
    return e;
}

Response react(App& app, Request& req) {
    const ChannelRow c = channel_for_member(app, req.param(0), req.user_id);
    const MessageRow m = message_in_channel(app, c.id, req.param(1), req.user_id);
    if (m.deleted_at) unprocessable("the message was deleted");
    // The body field is read with a limit of 32, then trimmed and checked by valid_emoji.
    add_reaction(app, m, req.user_id, valid_emoji(body_string(req.json_object(), "emoji", 32)));
    return Response::json(message_json(app, m));
}

Response unreact(App& app, Request& req) {
    const ChannelRow c = channel_for_member(app, req.param(0), req.user_id);
    const MessageRow m = message_in_channel(app, c.id, req.param(1), req.user_id);
    // The emoji comes from the third path segment. Unlike react, a deleted message is not refused
    // here.
    remove_reaction(app, m, req.user_id, valid_emoji(req.param(2)));
    return Response::json(message_json(app, m));
}

// One handler serves both pin routes: on is true for POST and false for DELETE. The reply echoes
// the requested state.
Response pin(App& app, Request& req, bool on) {
    const ChannelRow c = channel_for_member(app, req.param(0), req.user_id);
    const MessageRow m = message_in_channel(app, c.id, req.param(1), req.user_id);
    if (m.deleted_at) unprocessable("the message was deleted");
    if (on)
        pin_message(app, m, req.user_id);
    else
        unpin_message(app, m);
    return Response::json(Json{{"pinned", on}});
}

Response pins(App& app, Request& req) {
    const ChannelRow c = channel_visible_to(app, req.param(0), req.user_id);
    Json list = Json::array();
    // Pin rows are collected first, and the query's scope ends before find_message runs its own
    // lookups.
    std::vector<std::pair<std::string, std::string>> rows;
    {
        // A message with a null visible_to is shown to everyone. Otherwise it is shown only to the
        // user it names. Newest pins come first.
        auto q = app.db.query("SELECT p.id, p.message_id FROM pins p JOIN messages m ON m.id = p.message_id WHERE "
                              "p.channel_id = ? AND (m.visible_to IS NULL OR m.visible_to = ?) ORDER BY p.created_at DESC",
                              c.id, req.user_id);
        while (q.next()) rows.emplace_back(q.text(0), q.text(1));
    }
    for (const auto& [pin_id, message_id] : rows)
        if (auto m = find_message(app, message_id)) list.push_back(Json{{"id", pin_id}, {"message", message_json(app, *m)}});
    return Response::json(Json{{"pins", list}});
}

Response attachments(App& app, Request& req) {
    const ChannelRow c = channel_visible_to(app, req.param(0), req.user_id);
    Json list = Json::array();
    // Lists the attachments of non-deleted messages visible to the caller: newest message first,
    // then by position within a message, at most 200 rows. The LEFT JOIN keeps an attachment even
    // when its sender has no actors row.
    auto q = app.db.query(
        "SELECT d.id, d.name, d.content_type, d.size, a.display_name, m.created_at FROM message_attachments ma "
        "JOIN messages m ON m.id = ma.message_id JOIN documents d ON d.id = ma.document_id LEFT JOIN actors a ON "
        "a.id = m.sender_id WHERE m.channel_id = ? AND m.deleted_at IS NULL AND (m.visible_to IS NULL OR m.visible_to = ?) "
        "ORDER BY m.created_at DESC, ma.position LIMIT 200",
        c.id, req.user_id);
    while (q.next()) {
        Json a = attachment_json(app, q.text(0), q.text(1), q.text(2), q.integer(3), q.text(4));
        a["createdAt"] = q.text(5);
        list.push_back(a);
    }
    return Response::json(Json{{"attachments", list}});
}

// Finds the block with the given id in the message's blocks, accepting either a "block_id" or a
// "blockId" key; when both exist, "block_id" decides. Returns nullptr when blocks is not an array
// or nothing matches. The pointer refers into m.blocks and is valid only while m lives.
const Json* find_block(const MessageRow& m, const std::string& block_id) {
    if (!m.blocks.is_array()) return nullptr;
    for (const Json& b : m.blocks) {
        const Json id = b.contains("block_id") ? b["block_id"] : b.value("blockId", Json());
        if (id.is_string() && id.get<std::string>() == block_id) return &b;
    }
    return nullptr;
}

// Only three block types take actions. "mention_invite" accepts add and dismiss, "form" accepts
// submit, and "actions" accepts the action_id or actionId of any element. Any other type, or an
// actions block without an elements array, accepts none.
bool block_has_action(const Json& block, const std::string& action) {
    const std::string type = block.value("type", "");
    if (type == "mention_invite") return action == "add" || action == "dismiss";
    if (type == "form") return action == "submit";
    if (type != "actions" || !block.contains("elements") || !block["elements"].is_array()) return false;
    for (const Json& e : block["elements"]) {
        const Json id = e.contains("action_id") ? e["action_id"] : e.value("actionId", Json());
        if (id.is_string() && id.get<std::string>() == action) return true;
    }
    return false;
}

Response interact(App& app, Request& req) {
    const ChannelRow c = channel_for_member(app, req.param(0), req.user_id);
    const MessageRow m = message_in_channel(app, c.id, req.param(1), req.user_id);
    // A deleted message here means the request was already answered, because answered system
    // messages are deleted below. The caller gets a conflict rather than not-found.
    if (m.deleted_at) conflict("this request was already answered");
    const Json body = req.json_object();
    const std::string block_id = body_string(body, "block_id", 200);
    const std::string action = body_string(body, "action_id", 200);
    // Missing or null "values" becomes an empty object. Each value must be a text or a boolean, so
    // numbers and nested objects are refused.
    Json values = body.contains("values") && !body["values"].is_null() ? body["values"] : Json::object();
    if (!values.is_object()) bad_request("'values' must be an object");
    for (auto& [k, v] : values.items())
        if (!v.is_string() && !v.is_boolean()) bad_request("form values must be texts or booleans");
    const Json* block = find_block(m, block_id);
    if (!block) not_found("block");
    if (!block_has_action(*block, action)) not_found("action");
    // A block with a string visibleTo may be answered only by that user. Blocks without one are
    // open to any member.
    if (block->contains("visibleTo") && (*block)["visibleTo"].is_string() &&
        (*block)["visibleTo"].get<std::string>() != req.user_id)
        forbidden("this form is meant for someone else");
    app.agents->on_interaction(c, m, *block, action, values, req.user_id);
    // The answered request goes away for everyone; the agent's follow-up carries the outcome.
    if (m.message_type == "system") delete_message(app, m);
    return Response::json(Json{{"ok", true}});
}
}  // namespace

// Each route is prefixed with the channel path. param(0) is the channel id, param(1) the message
// id, and param(2) the emoji text of the reaction route.
void register_message_routes(App& app, Router& r) {
    const BearerRoutes on(app, r, "/norvex/api/v1/channels/{id}");
    on("GET", "/messages", list_messages);
    on("POST", "/messages", send);
    on("PATCH", "/messages/{id}", edit);
    on("DELETE", "/messages/{id}", destroy);
    on("POST", "/messages/{id}/reactions", react);
    on("DELETE", "/messages/{id}/reactions/{text}", unreact);
    on("POST", "/messages/{id}/pin", [](App& a, Request& q) { return pin(a, q, true); });
    on("DELETE", "/messages/{id}/pin", [](App& a, Request& q) { return pin(a, q, false); });
    on("POST", "/messages/{id}/interactions", interact);
    on("GET", "/pins", pins);
    on("GET", "/attachments", attachments);
}

}  // namespace norvex::dev
