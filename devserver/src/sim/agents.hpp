// Simulated agents: they answer direct messages and mentions after a short delay, show that they
// are typing and working meanwhile, and sometimes ask something through interactive blocks.
#pragma once

#include <optional>
#include <string>

#include "domain/records.hpp"
#include "util/json.hpp"

namespace norvex::dev {

class App;

class Agents {
public:
    explicit Agents(App& app) : app_(app) {}

    // A person posted `m` in `c`: invite prompts for mentioned outsiders, replies from agents.
    void on_user_message(const ChannelRow& c, const MessageRow& m);
    // A person answered an interactive block of `m`.
    void on_interaction(const ChannelRow& c, const MessageRow& m, const Json& block, const std::string& action,
                        const Json& values, const std::string& user_id);

    struct Reply;
    // Shows the agent as typing and working in a channel, then posts the reply; its interactive
    // blocks follow as a prompt only `asked` can see.
    void reply_later(const std::string& channel_id, const std::string& agent_id, const Reply& reply,
                     const std::optional<std::string>& parent_id, const std::string& asked, int delay_ms);

private:
    void invite_outsiders(const ChannelRow& c, const MessageRow& m);
    App& app_;
};

// The reply an agent writes to a person's message (Markdown with mentions, lists, code, links,
// tables), and the interactive blocks it sometimes asks with. Deterministic for a given input.
struct Agents::Reply {
    std::string content;
    Json blocks;     // non-interactive blocks attached to the reply (progress, collapsible...), or null
    Json follow_up;  // interactive blocks (actions, form) sent as a separate prompt, or null
};
using AgentReply = Agents::Reply;
AgentReply compose_reply(const std::string& agent_name, const std::string& user_id, const std::string& user_name,
                         const std::string& message_id, const std::string& text);

}  // namespace norvex::dev
