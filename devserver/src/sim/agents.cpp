/*
 * Drives simulated agents in a channel. When a person posts, the code first offers to invite
 * mentioned actors who are not members, then picks at most two agent members to answer, and
 * schedules each answer as timed activity events that end in a real message. Clicks and form
 * submissions on posted blocks come back through on_interaction, which either adds an invited
 * actor or has the agent acknowledge through the same delayed path. reply_later is that shared
 * path: it captures ids by value and checks again at every step that the channel and the agent's
 * membership still exist.
 */
#include "sim/agents.hpp"

#include <algorithm>
#include <set>

#include "app.hpp"
#include "domain/events.hpp"
#include "domain/messaging.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace norvex::dev {

namespace {
// Unknown ids count as neither person nor agent, so messages from unknown senders are ignored.
bool is_person(App& app, const std::string& id) {
    const Actor* a = app.actors.find(id);
    return a != nullptr && a->kind == "User";
}
bool is_agent(App& app, const std::string& id) {
    const Actor* a = app.actors.find(id);
    return a != nullptr && a->kind == "Agents::Agent";
}

// Transient events are only broadcast, not stored; the note field is added only when a note is
// given.
void agent_activity(App& app, const std::string& channel_id, const Actor& agent, const char* status,
                    const std::optional<std::string>& note) {
    Json fields{{"agentId", agent.id}, {"agentName", agent.display_name}, {"status", status}};
    if (note) fields["note"] = *note;
    publish_transient_channel_event(app, channel_id, "agent_activity", std::move(fields));
}

void typing(App& app, const std::string& channel_id, const Actor& agent) {
    publish_transient_channel_event(app, channel_id, "typing",
                                    Json{{"userId", agent.id}, {"userName", agent.display_name}, {"status", "streaming"}});
}
}  // namespace

// Invitations are offered even in mission channels, because invite_outsiders runs before the
// mission check returns.
void Agents::on_user_message(const ChannelRow& c, const MessageRow& m) {
    if (!is_person(app_, m.sender_id) || m.message_type == "system") return;
    invite_outsiders(c, m);
    if (c.channel_type == "mission") return;  // the mission runner answers there

    std::vector<std::string> responders;
    const auto members = member_ids(app_, c.id);
    // In direct and project channels every agent member answers unasked; in other channel types
    // only agents @-mentioned in the message answer.
    if (c.channel_type == "direct" || c.channel_type == "project")
        for (const auto& id : members)
            if (is_agent(app_, id)) responders.push_back(id);
    for (const MentionToken& t : mention_tokens(m.content)) {
        if (t.sigil != '@' || !is_agent(app_, t.id)) continue;
        // A mentioned agent that is not a member is skipped here; invite_outsiders has already
        // offered to add it.
        if (std::find(members.begin(), members.end(), t.id) == members.end()) continue;
        if (std::find(responders.begin(), responders.end(), t.id) == responders.end()) responders.push_back(t.id);
    }
    // Members come first and mentions after, so with three agent members a mentioned fourth agent
    // is cut off by the limit of two.
    if (responders.size() > 2) responders.resize(2);
    const Actor* user = app_.actors.find(m.sender_id);
    // Answers are staggered: the first is posted after 2600 ms and the second after 4400 ms, so
    // two agents do not post at once.
    int delay = 2600;
    for (const auto& agent_id : responders) {
        const Actor* agent = app_.actors.find(agent_id);
        if (!agent || !user) continue;
        const Reply reply = compose_reply(agent->display_name, user->id, user->display_name, m.id, m.content);
        // An answer to a thread reply stays in the thread.
        reply_later(c.id, agent_id, reply, m.parent_id, m.sender_id, delay);
        delay += 1800;
    }
}

// Schedules four steps relative to the call: typing at 400 ms, tool use at half the delay,
// streaming at four fifths of it, and the message at the full delay. With 2600 ms these fall at
// 400, 1300, 2080 and 2600 ms. With a delay below 500 ms the halfway step runs before the typing
// step.
void Agents::reply_later(const std::string& channel_id, const std::string& agent_id, const Reply& reply,
                         const std::optional<std::string>& parent_id, const std::string& asked, int delay_ms) {
    App& app = app_;
    // Rechecked in every step, so an agent that is removed from the channel, or a channel that is
    // deleted while waiting, stops the remaining steps silently.
    const auto still_there = [&app, channel_id, agent_id]() -> const Actor* {
        if (!find_channel(app, channel_id) || !find_membership(app, channel_id, agent_id)) return nullptr;
        return app.actors.find(agent_id);
    };
    app.scheduler.after(std::chrono::milliseconds(400), [&app, still_there, channel_id] {
        if (const Actor* a = still_there()) {
            typing(app, channel_id, *a);
            agent_activity(app, channel_id, *a, "generating_response", std::nullopt);
        }
    });
    app.scheduler.after(std::chrono::milliseconds(delay_ms / 2), [&app, still_there, channel_id] {
        if (const Actor* a = still_there())
            agent_activity(app, channel_id, *a, "using_tools", std::string("Consulte les documents de l'espace"));
    });
    app.scheduler.after(std::chrono::milliseconds(delay_ms * 4 / 5), [&app, still_there, channel_id] {
        if (const Actor* a = still_there()) {
            typing(app, channel_id, *a);
            agent_activity(app, channel_id, *a, "streaming", std::nullopt);
        }
    });
    // The reply and the ids are copied into the callback, since the caller's references are gone
    // by the time it runs.
    app.scheduler.after(std::chrono::milliseconds(delay_ms), [&app, still_there, channel_id, reply, parent_id, asked] {
        const Actor* a = still_there();
        if (!a) return;
        NewMessage msg;
        msg.channel_id = channel_id;
        msg.sender_id = a->id;
        msg.content = reply.content;
        msg.message_type = "agent_response";
        // Setting parent_id keeps the answer in the same thread as the message it answers.
        msg.parent_id = parent_id;
        msg.blocks = reply.blocks;
        post_message(app, msg);
        publish_transient_channel_event(app, channel_id, "agent_activity_end", Json{{"agentId", a->id}});
        // A follow-up is posted after the answer as a separate system message that only the asking
        // user sees. A null follow_up fails the is_array test, so nothing is posted.
        if (reply.follow_up.is_array()) {
            NewMessage prompt;
            prompt.channel_id = channel_id;
            prompt.sender_id = a->id;
            prompt.message_type = "system";
            prompt.blocks = reply.follow_up;
            prompt.visible_to = asked;
            post_message(app, prompt);
        }
    });
}

// Direct channels are skipped, so no invitation is offered there.
void Agents::invite_outsiders(const ChannelRow& c, const MessageRow& m) {
    if (c.channel_type == "direct") return;
    const auto members = member_ids(app_, c.id);
    std::set<std::string> seen;
    for (const MentionToken& t : mention_tokens(m.content)) {
        // Each actor gets at most one prompt per message, and mentioning yourself gives none.
        if (t.sigil != '@' || seen.count(t.id) != 0 || t.id == m.sender_id) continue;
        seen.insert(t.id);
        const Actor* a = app_.actors.find(t.id);
        // System actors and current members are not invited; each remaining actor gets its own
        // prompt, seen only by the sender.
        if (!a || a->kind == "System" || std::find(members.begin(), members.end(), t.id) != members.end()) continue;
        NewMessage prompt;
        prompt.channel_id = c.id;
        prompt.sender_id = system_actor_id();
        prompt.message_type = "system";
        prompt.visible_to = m.sender_id;
        prompt.blocks = Json::array({Json{{"type", "mention_invite"},
                                          {"block_id", "invite-" + a->id},
                                          {"actorName", a->display_name},
                                          {"actor_id", a->id}}});
        post_message(app_, prompt);
    }
}

namespace {
// Booleans are shown as oui or non, empty strings as a dash, and an empty values object gives a
// single "(aucune valeur)" line.
std::string describe_values(const Json& values) {
    std::string out;
    for (const auto& [k, v] : values.items()) {
        std::string shown = v.is_boolean() ? (v.get<bool>() ? "oui" : "non") : v.get<std::string>();
        if (shown.empty()) shown = "—";
        out += "- **" + k + "** : " + shown + "\n";
    }
    return out.empty() ? "- (aucune valeur)\n" : out;
}

// Finds the element whose action_id, or actionId, equals the action and returns its text, then its
// label, then the action itself. For example, approve in the actions block gives Valider.
std::string label_of(const Json& block, const std::string& action) {
    if (block.contains("elements") && block["elements"].is_array())
        for (const Json& e : block["elements"]) {
            const Json id = e.contains("action_id") ? e["action_id"] : e.value("actionId", Json());
            if (id == action) return e.value("text", e.value("label", action));
        }
    return action;
}
}  // namespace

void Agents::on_interaction(const ChannelRow& c, const MessageRow& m, const Json& block, const std::string& action,
                            const Json& values, const std::string& user_id) {
    const std::string type = block.value("type", "");
    // Only the add action of an invite block does anything. The actor is looked up again so that
    // an id that no longer exists adds no one.
    if (type == "mention_invite") {
        if (action != "add") return;
        const std::string invited = block.value("actor_id", "");
        if (invited.empty() || !app_.actors.find(invited)) return;
        add_member(app_, c, invited, "member");
        const Actor* who = app_.actors.find(invited);
        const Actor* by = app_.actors.find(user_id);
        NewMessage notice;
        notice.channel_id = c.id;
        notice.sender_id = system_actor_id();
        notice.message_type = "system";
        notice.content = (who ? who->display_name : std::string("?")) + " a été ajouté au canal par " +
                         (by ? by->display_name : std::string("?")) + ".";
        post_message(app_, notice);
        return;
    }
    // Clicks on blocks from non-agents, including the system invite prompts handled above, get no
    // answer.
    const Actor* agent = app_.actors.find(m.sender_id);
    if (!agent || agent->kind != "Agents::Agent") return;
    Reply reply;
    reply.blocks = nullptr;
    reply.follow_up = nullptr;
    if (type == "form")
        reply.content = "Merci, c'est bien reçu. Voici ce que je retiens :\n\n" + describe_values(values) +
                        "\nJe reviens vers vous rapidement.";
    else if (action == "drop")
        reply.content = "Entendu, j'abandonne cette proposition.";
    else
        reply.content = "C'est noté : **" + label_of(block, action) + "**. Je lance la suite.";
    // The shorter 1500 ms delay and null follow_up mean the acknowledgement comes quickly and
    // never posts another prompt.
    reply_later(c.id, agent->id, reply, m.parent_id, user_id, 1500);
}

}  // namespace norvex::dev
