// Loading rows and writing them as the records the client reads (camelCase keys).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "util/json.hpp"

namespace norvex::dev {

class App;
struct Actor;

struct ChannelRow {
    std::string id, name, channel_type, created_at;
    std::optional<std::string> description, topic, creator_id, archived_at;
    Json metadata, mission_context;
    std::int64_t events_seq = 0;
    std::optional<std::string> last_message_at, last_message_preview, last_message_sender_name;
};

struct MembershipRow {
    std::string role, notification_preference;
    bool is_favorite = false, hidden = false;
    std::optional<std::string> section, last_read_at, last_read_message_id;
    std::int64_t unread_count = 0, mention_count = 0;
};

struct MessageRow {
    std::int64_t seq = 0;
    std::string id, channel_id, sender_id, content, message_type, created_at;
    std::optional<std::string> parent_id, edited_at, deleted_at, visible_to, client_id;
    Json blocks, metadata;
    std::int64_t thread_replies_count = 0;
};

std::optional<ChannelRow> find_channel(App& app, const std::string& id);
std::optional<MembershipRow> find_membership(App& app, const std::string& channel_id, const std::string& actor_id);
std::optional<MessageRow> find_message(App& app, const std::string& id);
// Column list and reader shared by every message query ("m." prefixed).
extern const char* const kMessageColumns;
MessageRow read_message(const Query& q);
std::vector<std::string> member_ids(App& app, const std::string& channel_id);
std::vector<std::string> human_member_ids(App& app, const std::string& channel_id);

// Access rules: 404 for an unknown channel, 403 when the user may not see or act on it.
ChannelRow channel_visible_to(App& app, const std::string& channel_id, const std::string& user_id);
ChannelRow channel_for_member(App& app, const std::string& channel_id, const std::string& user_id);
ChannelRow channel_for_admin(App& app, const std::string& channel_id, const std::string& user_id);
MessageRow message_in_channel(App& app, const std::string& channel_id, const std::string& message_id,
                              const std::string& viewer);

Json profile_json(const Actor& a);
Json actor_hit_json(const Actor& a);
Json member_json(App& app, const Actor& a, const std::string& role);
Json agent_entry_json(const Actor& a);
Json channel_json(App& app, const ChannelRow& c, const std::string& viewer);
Json message_json(App& app, const MessageRow& m);
// Several messages at once (one query per side table for the whole list).
Json messages_json(App& app, const std::vector<MessageRow>& rows);
Json document_json(const std::string& id, const std::string& name, const std::optional<std::string>& path,
                   const std::string& content_type, std::int64_t size);
Json attachment_json(App& app, const std::string& doc_id, const std::string& name, const std::string& content_type,
                     std::int64_t size, const std::string& shared_by);

// A link to a stored file that works without a bearer header (images in the message list).
std::string signed_file_url(App& app, const std::string& document_id);
bool file_signature_valid(App& app, const std::string& document_id, const std::string& signature);

}  // namespace norvex::dev
