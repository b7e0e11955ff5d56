// Writing messages and what follows from them: mentions, attachments, counters, events.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "domain/records.hpp"
#include "util/json.hpp"

namespace norvex::dev {

class App;

struct NewMessage {
    std::optional<std::string> id;  // seeding gives stable ids; live messages get random ones
    std::string channel_id;
    std::string sender_id;
    std::string content;
    std::optional<std::string> parent_id;
    std::vector<std::string> attachment_ids;  // documents, already checked by the caller
    std::optional<std::string> client_id;
    std::string message_type = "text";
    Json blocks;    // null or array
    Json metadata;  // null or object
    std::optional<std::string> visible_to;
    std::optional<std::string> created_at;  // seeding writes history; live messages use now
};

// Stores the message and, when `live`, publishes it and updates counters and previews.
MessageRow post_message(App& app, const NewMessage& msg, bool live = true);

void edit_message(App& app, const MessageRow& m, const std::string& content);
void delete_message(App& app, const MessageRow& m);
// Returns false when nothing changed (already reacted / not reacted).
bool add_reaction(App& app, const MessageRow& m, const std::string& actor_id, const std::string& emoji);
bool remove_reaction(App& app, const MessageRow& m, const std::string& actor_id, const std::string& emoji);
bool pin_message(App& app, const MessageRow& m, const std::string& actor_id);
bool unpin_message(App& app, const MessageRow& m);

// Membership changes with their events.
void add_member(App& app, const ChannelRow& c, const std::string& actor_id, const std::string& role,
                bool announce = true);
void remove_member(App& app, const ChannelRow& c, const std::string& actor_id);

// Stores a new channel and its first members (creator first); announces nothing.
ChannelRow insert_channel(App& app, const std::string& name, const std::string& type,
                          const std::optional<std::string>& description, const std::string& creator,
                          const std::vector<std::pair<std::string, std::string>>& members_and_roles);

// Moves the read cursor forward to the message and announces the new counters.
Json mark_read(App& app, const ChannelRow& c, const std::string& user_id, const MessageRow& m);

// Sets the channel's last-message fields from its newest visible top-level message.
void refresh_last_message(App& app, const std::string& channel_id);

}  // namespace norvex::dev

namespace norvex::dev {

// A page of messages, oldest first: top-level messages, or the replies of `parent_id`.
// `before` limits it to messages older than that one.
Json message_page(App& app, const std::string& channel_id, const std::string& viewer,
                  const std::optional<MessageRow>& before, int limit, const std::optional<std::string>& parent_id);

}  // namespace norvex::dev
