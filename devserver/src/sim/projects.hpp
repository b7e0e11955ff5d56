// Projects: an agent proposes a plan of tickets in a project channel, waits for approval, then
// works through the tickets and reports progress as "activity_update" events.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/records.hpp"
#include "sim/scheduler.hpp"
#include "util/json.hpp"

namespace norvex::dev {

class App;

struct TicketSpec {
    std::string title;
    std::string assignee_type = "agent";  // "human" or "agent"
    std::string status = "open";
    std::vector<std::string> subtasks;
};

class ProjectRunner {
public:
    explicit ProjectRunner(App& app) : app_(app) {}

    void resume_all();

    // POST /project_channels: the channel, with the agent's welcome and, a little later, its plan.
    Json create_channel(const std::string& user, const std::string& name, const std::string& description,
                        const std::string& agent_id);
    // Stores a project with its tickets and posts its plan message (seeding and live creation).
    std::string create_project(const std::string& channel_id, const std::string& agent_id, const std::string& label,
                               const std::string& description, const std::vector<TicketSpec>& tickets,
                               const std::optional<std::string>& created_at, bool live);

    Json active_project(const std::string& channel_id);
    Json projects(const std::string& channel_id);
    void approve(const std::string& channel_id, const std::string& project_id);
    void modify(const std::string& channel_id, const std::string& project_id);
    void reject(const std::string& channel_id, const std::string& project_id);
    // A person wrote in a project channel: a ticket waiting for them is considered done.
    void on_channel_message(const ChannelRow& c, const MessageRow& m);

    Json project_json(const std::string& project_id);
    Json tickets_json(const std::string& project_id);

private:
    void schedule(const std::string& project_id, int delay_ms);
    void step(const std::string& project_id);
    void publish_activity(const std::string& project_id);
    void agent_says(const std::string& project_id, const std::string& text);
    std::string pending_project(const std::string& channel_id, const std::string& project_id);

    App& app_;
    std::map<std::string, Scheduler::TaskId> timers_;
};

// The tickets an agent proposes for a described need (deterministic).
std::vector<TicketSpec> plan_tickets(const std::string& description, int revision);

}  // namespace norvex::dev
