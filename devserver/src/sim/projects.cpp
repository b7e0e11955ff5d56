/*
 * Runs the simulated project flow in project channels. create_channel schedules an agent welcome
 * and later a plan, and create_project stores the project and its tickets and posts the plan.
 * approve, modify and reject act only on a project still in "pending_approval", checked through
 * pending_project. Once approved, step moves one ticket or subtask forward per call and re-arms
 * itself through schedule, which keeps at most one pending timer per project in timers_. Each
 * status change is followed by publish_activity, which broadcasts project_json and tickets_json to
 * the channel, so clients see the values as stored.
 */
#include "sim/projects.hpp"

#include "app.hpp"
#include "domain/events.hpp"
#include "domain/messaging.hpp"
#include "http/http.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace norvex::dev {

namespace {
// Pause between two steps of an in-progress project; modify also waits this long before posting
// its revised plan.
constexpr int kStepMs = 4000;
// How long step waits after asking a person for a ticket. A user message in the channel cuts this
// to 1000 ms through on_channel_message. If no message comes, the next step marks the ticket done
// anyway.
constexpr int kHumanWaitMs = 60000;

}  // namespace

// Chooses between two fixed five-ticket plans by substring checks on the folded description, so
// the same description and revision always give the same tickets.
std::vector<TicketSpec> plan_tickets(const std::string& description, int revision) {
    const std::string d = fold_for_search(description);
    std::vector<TicketSpec> t;
    // Either substring anywhere selects the lease plan, for example a description containing
    // "contrat de travail" as well as one about a lease.
    if (d.find("bail") != std::string::npos || d.find("contrat") != std::string::npos) {
        t = {{"Recueillir les informations du local", "agent", "open", {"Adresse et surface", "Destination des lieux"}},
             {"Fournir le bail actuel et les diagnostics", "human", "open", {}},
             {"Rédiger le projet de bail", "agent", "open", {"Clauses financières", "Durée et résiliation", "Annexes"}},
             {"Relecture juridique", "agent", "open", {}},
             {"Préparer la version à signer", "agent", "open", {}}};
    } else {
        t = {{"Cadrer le besoin", "agent", "open", {"Objectifs", "Contraintes et délais"}},
             {"Valider les sources à utiliser", "human", "open", {}},
             {"Produire une première version", "agent", "open", {"Structure", "Rédaction", "Mise en forme"}},
             {"Relire et corriger", "agent", "open", {}},
             {"Livrer et présenter", "agent", "open", {}}};
    }
    // From revision 2 on, a sixth agent ticket goes in at index 3, between "Produire…" or
    // "Rédiger…" and the review ticket. Revision 2 gives "Intégrer vos remarques (version 2)" as
    // fourth of six.
    if (revision > 1) t.insert(t.begin() + 3, TicketSpec{"Intégrer vos remarques (version " + std::to_string(revision) + ")", "agent", "open", {}});
    return t;
}

// Builds the ticket tree in position order: first the top-level tickets, then each one's subtasks
// looked up by parent_id.
Json ProjectRunner::tickets_json(const std::string& project_id) {
    Json list = Json::array();
    std::vector<std::pair<std::string, Json>> top;
    {
        // The top-level rows are read into `top` inside their own block, so this query is finished
        // before the per-ticket subtask queries run.
        auto q = app_.db.query("SELECT id, title, status, assignee_type FROM tickets WHERE project_id = ? AND parent_id IS NULL "
                               "ORDER BY position",
                               project_id);
        while (q.next())
            top.emplace_back(q.text(0), Json{{"id", q.text(0)}, {"title", q.text(1)}, {"status", q.text(2)}, {"assigneeType", q.text(3)}});
    }
    for (auto& [id, ticket] : top) {
        Json subtasks = Json::array();
        auto q = app_.db.query("SELECT id, title, status FROM tickets WHERE parent_id = ? ORDER BY position", id);
        while (q.next()) subtasks.push_back(Json{{"id", q.text(0)}, {"title", q.text(1)}, {"status", q.text(2)}});
        // The "subtasks" key is present only on tickets that have children; clients must treat it
        // as optional.
        if (!subtasks.empty()) ticket["subtasks"] = subtasks;
        list.push_back(ticket);
    }
    return list;
}

// Returns JSON null for an unknown id, which publish_activity checks. Progress counts top-level
// tickets only, so subtasks never change it. For example, 2 done out of 5 gives {done: 2, total:
// 5}.
Json ProjectRunner::project_json(const std::string& project_id) {
    auto q = app_.db.query("SELECT id, label, status, completed_at, description, agent_id, created_at FROM projects WHERE id = ?",
                           project_id);
    if (!q.next()) return nullptr;
    const auto done = app_.db.scalar_int("SELECT COUNT(*) FROM tickets WHERE project_id = ? AND parent_id IS NULL AND status = 'done'",
                                         project_id);
    const auto total = app_.db.scalar_int("SELECT COUNT(*) FROM tickets WHERE project_id = ? AND parent_id IS NULL", project_id);
    Json j{{"id", q.text(0)}, {"label", q.text(1)}, {"status", q.text(2)},
           {"progress", Json{{"done", done.value_or(0)}, {"total", total.value_or(0)}}}};
    // completedAt is set by step on completion and by reject; pending and running projects omit
    // the key.
    if (!q.is_null(3)) j["completedAt"] = q.text(3);
    j["description"] = q.text(4);
    j["agentId"] = q.text(5);
    j["createdAt"] = q.text(6);
    return j;
}

// Sends the project's current summary and full ticket tree as a persistent "activity_update"
// channel event; does nothing if the project no longer exists.
void ProjectRunner::publish_activity(const std::string& project_id) {
    const Json p = project_json(project_id);
    if (p.is_null()) return;
    const auto channel = app_.db.scalar_text("SELECT channel_id FROM projects WHERE id = ?", project_id);
    Json activity{{"projectId", p["id"]},
                  {"projectLabel", p["label"]},
                  {"projectStatus", p["status"]},
                  {"progress", p["progress"]},
                  {"tickets", tickets_json(project_id)}};
    publish_channel_event(app_, *channel, "activity_update", Json{{"activity", activity}});
}

// Posts text as the project's agent in the project's channel; an unknown project id posts nothing.
void ProjectRunner::agent_says(const std::string& project_id, const std::string& text) {
    auto q = app_.db.query("SELECT channel_id, agent_id FROM projects WHERE id = ?", project_id);
    if (!q.next()) return;
    NewMessage msg;
    msg.channel_id = q.text(0);
    msg.sender_id = q.text(1);
    msg.content = text;
    msg.message_type = "agent_response";
    post_message(app_, msg);
}

// Stores a project in "pending_approval" with its tickets, then posts the numbered plan message
// with matching blocks. Used both for seeding (live false, given created_at) and live creation.
std::string ProjectRunner::create_project(const std::string& channel_id, const std::string& agent_id,
                                          const std::string& label, const std::string& description,
                                          const std::vector<TicketSpec>& tickets,
                                          const std::optional<std::string>& created_at, bool live) {
    // The id is derived from channel and label, so the same label in the same channel always maps
    // to the same project id. Ticket and subtask ids are likewise derived from positions.
    const std::string id = uuid_from_name("project:" + channel_id + ":" + label);
    const std::string at = created_at.value_or(now_iso());
    std::string plan_text = "Voici le plan que je propose pour **" + label + "** :\n\n";
    Json blocks = Json::array({Json{{"type", "header"}, {"text", "Plan du projet"}}});
    {
        // All inserts are committed together before the plan message is posted, so the message
        // never refers to a partly stored project.
        Transaction tx(app_.db);
        app_.db.run("INSERT INTO projects (id, channel_id, agent_id, label, description, status, created_at) "
                    "VALUES (?, ?, ?, ?, ?, 'pending_approval', ?)",
                    id, channel_id, agent_id, label, description, at);
        int position = 0;
        for (const TicketSpec& t : tickets) {
            const std::string tid = uuid_from_name(id + ":ticket:" + std::to_string(position));
            app_.db.run("INSERT INTO tickets (id, project_id, title, status, assignee_type, position) VALUES (?, ?, ?, ?, ?, ?)",
                        tid, id, t.title, t.status, t.assignee_type, position);
            int sub_position = 0;
            for (const auto& s : t.subtasks) {
                // Subtasks always start "open" and take their parent's assignee_type, whatever
                // status the parent spec carries.
                app_.db.run("INSERT INTO tickets (id, project_id, parent_id, title, status, assignee_type, position) "
                            "VALUES (?, ?, ?, ?, 'open', ?, ?)",
                            uuid_from_name(tid + ":sub:" + std::to_string(sub_position)), id, tid, s, t.assignee_type,
                            sub_position);
                ++sub_position;
            }
            ++position;
            // position is incremented first, so the plan is numbered from 1. Human tickets get the
            // "à votre charge" marker, and their block field reads "Vous".
            plan_text += std::to_string(position) + ". " + t.title + (t.assignee_type == "human" ? " *(à votre charge)*" : "") + "\n";
            blocks.push_back(Json{{"type", "section"}, {"icon", "circle"}, {"text", t.title},
                                  {"fields", Json::array({Json{{"text", t.assignee_type == "human" ? "Vous" : "Agent"}}})}});
        }
        tx.commit();
    }
    plan_text += "\nApprouvez le plan pour que je démarre, ou demandez-moi des modifications.";
    NewMessage plan;
    plan.channel_id = channel_id;
    plan.sender_id = agent_id;
    plan.content = plan_text;
    plan.message_type = "agent_response";
    plan.blocks = blocks;
    plan.metadata = Json{{"type", "project_plan"}, {"project_id", id}};
    plan.created_at = created_at;
    post_message(app_, plan, live);
    // Only live creation broadcasts the activity; seeded projects are read back through the
    // listings.
    if (live) publish_activity(id);
    return id;
}

// Rejects any actor that is not of kind "Agents::Agent" with not_found. It makes the channel with
// the user as owner and the agent as member and returns it at once. The greeting comes 1.5 s later
// and the plan 5 s later.
Json ProjectRunner::create_channel(const std::string& user, const std::string& name, const std::string& description,
                                   const std::string& agent_id) {
    const Actor* agent = app_.actors.find(agent_id);
    if (!agent || agent->kind != "Agents::Agent") not_found("agent");
    const ChannelRow c = insert_channel(app_, name, "project", description, user, {{user, "owner"}, {agent_id, "member"}});
    const std::string channel_id = c.id;
    app_.scheduler.after(std::chrono::milliseconds(1500), [this, channel_id, agent_id, name] {
        // Both delayed tasks first check that the channel still exists, so a channel deleted in
        // the meantime gets no message or project.
        if (!find_channel(app_, channel_id)) return;
        NewMessage hello;
        hello.channel_id = channel_id;
        hello.sender_id = agent_id;
        hello.message_type = "agent_response";
        hello.content = "Bonjour ! Je m'occupe du projet **" + name + "**. Je prépare un plan, il arrive dans un instant.";
        post_message(app_, hello);
        publish_transient_channel_event(app_, channel_id, "agent_activity",
                                        Json{{"agentId", agent_id}, {"agentName", app_.actors.find(agent_id)->display_name},
                                             {"status", "thinking"}, {"note", "Prépare le plan du projet"}});
    });
    app_.scheduler.after(std::chrono::milliseconds(5000), [this, channel_id, agent_id, name, description] {
        if (!find_channel(app_, channel_id)) return;
        // The live plan always uses revision 1 of plan_tickets, with the channel name as project
        // label.
        create_project(channel_id, agent_id, name, description, plan_tickets(description, 1), std::nullopt, true);
        publish_transient_channel_event(app_, channel_id, "agent_activity_end", Json{{"agentId", agent_id}});
    });
    return channel_json(app_, *find_channel(app_, channel_id), user);
}

// Picks the newest project by created_at that is not completed, failed or archived, so a plan
// awaiting approval counts as active. With none, it returns a null project and an empty ticket
// list.
Json ProjectRunner::active_project(const std::string& channel_id) {
    const auto id = app_.db.scalar_text("SELECT id FROM projects WHERE channel_id = ? AND status NOT IN ('completed', 'failed', "
                                        "'archived') ORDER BY created_at DESC LIMIT 1",
                                        channel_id);
    if (!id) return Json{{"project", nullptr}, {"tickets", Json::array()}};
    return Json{{"project", project_json(*id)}, {"tickets", tickets_json(*id)}};
}

Json ProjectRunner::projects(const std::string& channel_id) {
    const Json active = active_project(channel_id);
    Json completed = Json::array();
    // Finished projects are listed newest completion first.
    auto q = app_.db.query("SELECT id FROM projects WHERE channel_id = ? AND status IN ('completed', 'failed', 'archived') "
                           "ORDER BY completed_at DESC",
                           channel_id);
    while (q.next()) completed.push_back(project_json(q.text(0)));
    return Json{{"activeProject", active["project"]}, {"activeTickets", active["tickets"]}, {"completedProjects", completed}};
}

// Throws not_found when the project is not in this channel and conflict when it is not awaiting
// approval. Otherwise the returned status is always "pending_approval".
std::string ProjectRunner::pending_project(const std::string& channel_id, const std::string& project_id) {
    const auto status = app_.db.scalar_text("SELECT status FROM projects WHERE id = ? AND channel_id = ?", project_id, channel_id);
    if (!status) not_found("project");
    if (*status != "pending_approval") conflict("the project is not waiting for approval");
    return *status;
}

// Order matters: the stored status becomes in_progress before the broadcast, and the first step
// runs kStepMs later; step stops on any other status.
void ProjectRunner::approve(const std::string& channel_id, const std::string& project_id) {
    pending_project(channel_id, project_id);
    app_.db.run("UPDATE projects SET status = 'in_progress' WHERE id = ?", project_id);
    publish_activity(project_id);
    agent_says(project_id, "Merci pour votre validation ! Je démarre le projet.");
    schedule(project_id, kStepMs);
}

void ProjectRunner::modify(const std::string& channel_id, const std::string& project_id) {
    pending_project(channel_id, project_id);
    // The revision is bumped in the database; 2 is used only if no row came back. The first modify
    // of a fresh project turns revision 1 into 2.
    const auto revision = app_.db.scalar_int("UPDATE projects SET revision = revision + 1 WHERE id = ? RETURNING revision",
                                             project_id).value_or(2);
    agent_says(project_id, "Entendu, je revois le plan. Dites-moi ce que vous souhaitez changer ; je propose déjà une version ajustée.");
    const std::string pid = project_id;
    app_.scheduler.after(std::chrono::milliseconds(kStepMs), [this, pid, revision] {
        auto q = app_.db.query("SELECT status, description FROM projects WHERE id = ?", pid);
        // The plan may have been approved or rejected during the wait; then the revision is
        // dropped.
        if (!q.next() || q.text(0) != "pending_approval") return;
        const auto tickets = plan_tickets(q.text(1), static_cast<int>(revision));
        app_.db.run("DELETE FROM tickets WHERE project_id = ?", pid);
        int position = 0;
        std::string text = "Voici le plan révisé :\n\n";
        for (const TicketSpec& t : tickets) {
            // Ticket ids include the revision, so each revised plan gets ids distinct from the
            // previous plan's.
            const std::string tid = uuid_from_name(pid + ":r" + std::to_string(revision) + ":" + std::to_string(position));
            app_.db.run("INSERT INTO tickets (id, project_id, title, status, assignee_type, position) VALUES (?, ?, ?, 'open', ?, ?)",
                        tid, pid, t.title, t.assignee_type, position);
            int sub = 0;
            for (const auto& s : t.subtasks) {
                app_.db.run("INSERT INTO tickets (id, project_id, parent_id, title, status, assignee_type, position) "
                            "VALUES (?, ?, ?, ?, 'open', ?, ?)",
                            uuid_from_name(tid + ":sub:" + std::to_string(sub)), pid, tid, s, t.assignee_type, sub);
                ++sub;
            }
            text += std::to_string(++position) + ". " + t.title + "\n";
        }
        agent_says(pid, text + "\nCela vous convient-il ?");
        publish_activity(pid);
    });
}

void ProjectRunner::reject(const std::string& channel_id, const std::string& project_id) {
    pending_project(channel_id, project_id);
    // Archiving sets completed_at, which places the plan among the finished projects in
    // projects().
    app_.db.run("UPDATE projects SET status = 'archived', completed_at = ? WHERE id = ?", now_iso(), project_id);
    // Live updates carry the stored status, so clients see the same value as in the listings.
    publish_activity(project_id);
    agent_says(project_id, "Compris, j'abandonne ce plan. N'hésitez pas à me décrire un nouveau besoin.");
}

// Acts only on project channels and only on senders of kind "User". If an in-progress project in
// the channel has a ticket awaiting a person, its next step is moved to one second from now.
void ProjectRunner::on_channel_message(const ChannelRow& c, const MessageRow& m) {
    if (c.channel_type != "project") return;
    const Actor* sender = app_.actors.find(m.sender_id);
    if (!sender || sender->kind != "User") return;
    auto q = app_.db.query("SELECT t.project_id FROM tickets t JOIN projects p ON p.id = t.project_id WHERE p.channel_id = ? "
                           "AND p.status = 'in_progress' AND t.status = 'awaiting_human' LIMIT 1",
                           c.id);
    // schedule cancels the pending 60-second wait, so the step that marks the ticket done runs
    // almost at once.
    if (q.next()) schedule(q.text(0), 1000);
}

// Clears the timer map and gives every project stored as in_progress a first step kStepMs from
// now. Ids are collected before scheduling so the query is finished first.
void ProjectRunner::resume_all() {
    timers_.clear();
    std::vector<std::string> running;
    {
        auto q = app_.db.query("SELECT id FROM projects WHERE status = 'in_progress'");
        while (q.next()) running.push_back(q.text(0));
    }
    for (const auto& id : running) schedule(id, kStepMs);
}

// Keeps one timer per project: an earlier pending timer is cancelled before the new one is stored.
void ProjectRunner::schedule(const std::string& project_id, int delay_ms) {
    if (auto it = timers_.find(project_id); it != timers_.end()) app_.scheduler.cancel(it->second);
    timers_[project_id] = app_.scheduler.after(std::chrono::milliseconds(delay_ms), [this, project_id] {
        // The entry is erased before step runs, because step usually calls schedule again for the
        // same project.
        timers_.erase(project_id);
        step(project_id);
    });
}

// Makes one transition per call on the first unfinished top-level ticket, then publishes and
// re-arms. Any status other than in_progress ends the loop without rescheduling.
void ProjectRunner::step(const std::string& project_id) {
    const auto status = app_.db.scalar_text("SELECT status FROM projects WHERE id = ?", project_id);
    if (!status || *status != "in_progress") return;
    auto q = app_.db.query("SELECT id, title, status, assignee_type FROM tickets WHERE project_id = ? AND parent_id IS NULL "
                           "AND status <> 'done' ORDER BY position LIMIT 1",
                           project_id);
    // With every top-level ticket done, the project becomes completed and no further step is
    // scheduled.
    if (!q.next()) {
        app_.db.run("UPDATE projects SET status = 'completed', completed_at = ? WHERE id = ?", now_iso(), project_id);
        publish_activity(project_id);
        agent_says(project_id, "🎉 Le projet est terminé : tous les tickets sont faits. Le récapitulatif est dans l'onglet Projets.");
        return;
    }
    const std::string id = q.text(0), title = q.text(1), ticket_status = q.text(2), assignee = q.text(3);
    int next_delay = kStepMs;
    // An open human ticket moves to awaiting_human, with a longer wait; an open agent ticket moves
    // to in_progress.
    if (ticket_status == "open") {
        if (assignee == "human") {
            app_.db.run("UPDATE tickets SET status = 'awaiting_human' WHERE id = ?", id);
            agent_says(project_id, "J'ai besoin de vous pour l'étape « " + title + " ». Répondez ici quand c'est fait.");
            next_delay = kHumanWaitMs;
        } else {
            app_.db.run("UPDATE tickets SET status = 'in_progress' WHERE id = ?", id);
        }
    } else if (ticket_status == "awaiting_human") {
        app_.db.run("UPDATE tickets SET status = 'done' WHERE id = ?", id);
        agent_says(project_id, "Merci, je continue.");
    } else {
        // An in-progress ticket advances its first unfinished subtask one stage, open to
        // in_progress, then to done. With none left, the ticket itself is done. An agent ticket
        // with two subtasks therefore takes six steps, 24 s at kStepMs.
        auto sub = app_.db.query("SELECT id, status FROM tickets WHERE parent_id = ? AND status <> 'done' ORDER BY position LIMIT 1", id);
        if (sub.next()) {
            app_.db.run("UPDATE tickets SET status = ? WHERE id = ?", sub.text(1) == "open" ? "in_progress" : "done", sub.text(0));
        } else {
            app_.db.run("UPDATE tickets SET status = 'done' WHERE id = ?", id);
        }
    }
    publish_activity(project_id);
    schedule(project_id, next_delay);
}

}  // namespace norvex::dev
