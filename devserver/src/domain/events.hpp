// Live events: the sequenced, retained stream of each channel and each user's own stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "domain/records.hpp"
#include "util/json.hpp"

namespace norvex::dev {

class App;

std::string channel_stream(const std::string& channel_id);
std::string user_stream(const std::string& user_id);

// Gives the event the channel's next sequence number, keeps it for catch-up and sends it to
// the channel's subscribers (only to `visible_to` when set). Returns the sequence number.
std::int64_t publish_channel_event(App& app, const std::string& channel_id, const std::string& type, Json fields,
                                   const std::optional<std::string>& visible_to = std::nullopt);
// Typing and agent activity: sent live, neither numbered nor kept.
void publish_transient_channel_event(App& app, const std::string& channel_id, const std::string& type, Json fields);
void publish_user_event(App& app, const std::string& user_id, const std::string& type, Json fields);
// The same event to every member of a channel on their user streams.
void publish_to_members(App& app, const std::string& channel_id, const std::string& type, const Json& fields);

// The catch-up page after `since_seq` (EventPage).
Json events_page(App& app, const std::string& channel_id, const std::string& viewer, std::int64_t since_seq,
                 int limit);

// Recomputes unread and mention counters from the read cursors (one channel, optionally one user).
void recompute_counters(App& app, const std::string& channel_id, const std::optional<std::string>& user_id);
// After a new message: "unread_update" to every member who may see it (with a notification for
// those who should be told).
void announce_new_message(App& app, const ChannelRow& channel, const MessageRow& message);

}  // namespace norvex::dev
