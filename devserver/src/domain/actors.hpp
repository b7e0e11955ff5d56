// People and agents, with a read cache: every message record names its sender.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "db/db.hpp"
#include "util/json.hpp"

namespace norvex::dev {

struct Actor {
    std::string id;
    std::string kind;  // "User" or "Agents::Agent"
    std::string display_name;
    std::optional<std::string> email, first_name, last_name, avatar_url, avatar_color;
    std::optional<std::string> job_title, headline, bio, expertise, model, tools;
    std::optional<std::string> simulated_presence, custom_emoji, custom_text;

    bool is_agent() const { return kind != "User"; }
    std::string actor_type() const { return is_agent() ? "bot" : "human"; }
};

class ActorDirectory {
public:
    explicit ActorDirectory(Db& db) : db_(db) {}
    const Actor* find(const std::string& id);
    void forget(const std::string& id) { cache_.erase(id); }
    void clear() { cache_.clear(); }

private:
    Db& db_;
    std::unordered_map<std::string, Actor> cache_;
};

}  // namespace norvex::dev

namespace norvex::dev {
// The workspace's own robot, sender of system prompts (mention invitations, notices).
std::string system_actor_id();
}  // namespace norvex::dev
