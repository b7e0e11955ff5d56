// Missions: an agent's long job in its own channel, carried out as runs. Each run follows a
// script of timed events (status, thinking, tools, plan, messages, questions, metrics) published
// on its own signed stream; an answer, an input or a wake on a finished run starts a new run.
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

struct MissionSpec {
    std::string id;
    std::string channel_id;
    std::string agent_id;
    std::string owner_id;
    std::vector<std::string> member_ids;
    std::string title;
    std::string brief;
    std::string theme;    // "audit", "veille" or "redaction"
    int work_steps = 3;   // tool calls before the agent asks its question
    int gap_ms = 2500;    // pause between events
    std::optional<std::string> site_url;
    Json mission_context;  // {workspaceId, workspaceName, workspaceColor} or null
    std::string created_at;
};

// One scripted event of a run.
struct MissionStep {
    int delay_ms = 0;
    Json event;  // without seq, run_id and at
};
std::vector<MissionStep> mission_steps(const Json& script, int phase, const std::string& prompt);

// Phases of a run's script: the first run ends with a question; its answer starts the next
// phase (which delivers, or first asks for a link); a wake, an input or a message on a settled
// mission starts a follow-up, whose own question (if any) is answered by a closing run.
constexpr int kPhaseFirst = 0;
constexpr int kPhaseAfterAnswer = 1;
constexpr int kPhaseFollowUp = 2;
constexpr int kPhaseDeliver = 3;
constexpr int kPhaseFollowUpAnswered = 4;
int phase_after_answer(int phase);

class MissionRunner {
public:
    explicit MissionRunner(App& app) : app_(app) {}

    // Creates the channel, the mission and its first run (queued, started by resume_all()).
    void create(const MissionSpec& spec);
    // Starts playing the current run of a mission created while the server runs.
    void launch(const std::string& mission_id);
    // Schedules the next step of every run that is under way.
    void resume_all();

    std::string signed_stream_name(const std::string& run_id) const;
    // The stream a signed name designates, when its signature holds.
    std::optional<std::string> verify_stream_name(const std::string& signed_name) const;

    // A person wrote in a mission channel: a finished mission starts a new run, a live one
    // receives the text as an input.
    void on_channel_message(const ChannelRow& c, const MessageRow& m);

    Json show(const std::string& mission_id, const std::string& user);
    Json stream(const std::string& mission_id, const std::string& user);
    Json respond(const std::string& mission_id, const std::string& interaction_id, const std::string& user,
                 const Json& answer);
    Json input(const std::string& mission_id, const std::string& user, const std::string& text);
    Json wake(const std::string& mission_id, const std::string& user, const std::optional<std::string>& text);
    Json cancel(const std::string& mission_id, const std::string& user);
    // The current run stops on an error, as an executor that crashed or timed out would report
    // it: an error log line, the run's open questions withdrawn, then the status "failed".
    Json fail(const std::string& mission_id, const std::string& reason);
    Json deliverables(const std::string& mission_id, const std::string& user);

    // Plays the current run's steps at once, until the status is reached or `max_steps` ran
    // (seeding missions that are already under way, waiting or finished).
    void fast_forward(const std::string& mission_id, const std::string& until_status, int max_steps = 1000);
    // Answers the open question of the current run as `user` would, with a plausible answer.
    void answer_first_pending(const std::string& mission_id, const std::string& user);

private:
    struct MissionRow {
        std::string id, channel_id, agent_id, title, status;
        Json script;
        std::optional<std::string> current_run_id, site_url;
    };
    MissionRow load(const std::string& mission_id, const std::string& user);
    std::optional<MissionRow> find(const std::string& mission_id);
    std::string start_run(const MissionRow& m, int phase, const std::string& prompt);
    void schedule(const std::string& mission_id, const std::string& run_id, int delay_ms);
    void advance(const std::string& mission_id, const std::string& run_id);
    void emit(const std::string& mission_id, const std::string& run_id, Json event);
    void set_status(const std::string& mission_id, const std::string& run_id, const std::string& status);
    void post_as_agent(const MissionRow& m, const std::string& text);
    // What the agent is doing, for the channel's typing line (tools, thinking, planning).
    void show_activity(const MissionRow& m, const std::string& run_id, const Json& event);
    void user_message_event(const MissionRow& m, const std::string& run_id, const std::string& user,
                            const std::string& text);

    App& app_;
    std::map<std::string, Scheduler::TaskId> timers_;  // mission id -> its next step
};

bool is_settled_status(const std::string& status);

}  // namespace norvex::dev
