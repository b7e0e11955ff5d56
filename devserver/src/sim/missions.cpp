/*
 * Runs scripted missions step by step on timers and persists their progress. create writes the
 * channel, memberships, mission and first run in one transaction; launch, resume_all and start_run
 * put a run on a timer. Each tick of advance plays one entry of mission_steps, selected by the
 * phase and step stored on the run. Events get a per-mission sequence number, are stored, and are
 * broadcast on a stream whose name is HMAC-signed for clients. An interaction pauses a run in
 * needs_input. respond, input, wake and on_channel_message then start a new run, and advance drops
 * ticks of any run that is no longer current.
 */
#include "sim/missions.hpp"

#include "app.hpp"
#include "domain/documents.hpp"
#include "domain/events.hpp"
#include "domain/messaging.hpp"
#include "http/http.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace norvex::dev {

namespace {
// The cable stream of a run. signed_stream_name signs this exact string, and verify_stream_name
// requires its prefix.
std::string run_stream(const std::string& run_id) { return "mission-run:" + run_id; }

// A run keeps playing its script while under way and while it is wrapping up ("harvested").
bool is_live_status(const std::string& s) { return s != "done" && s != "failed" && s != "cancelled" && s != "needs_input"; }

// Decodes unpadded base64url, consuming six bits per character and emitting a byte whenever eight
// or more are pending. Leftover bits short of a byte are dropped, and any other character,
// including '=', yields nullopt. Example "TQ": T = 19 and Q = 16, so buffer = 19·64 + 16 = 1232
// with 12 bits. Twelve bits leaves 4 pending and emits (1232 >> 4) & 0xff = 77, the byte 'M'.
std::optional<std::string> base64url_decode(const std::string& text) {
    std::string out;
    int buffer = 0, bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '-') v = 62;
        else if (c == '_') v = 63;
        else return std::nullopt;
        buffer = (buffer << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    return out;
}
}  // namespace

// The phase the next run plays after an answer: first leads to after-answer, and after-answer
// leads to deliver. Every other phase, including deliver and the follow-up phases, leads to
// kPhaseFollowUpAnswered.
int phase_after_answer(int phase) {
    if (phase == kPhaseFirst) return kPhaseAfterAnswer;
    if (phase == kPhaseAfterAnswer) return kPhaseDeliver;
    return kPhaseFollowUpAnswered;
}

// "harvested" is settled here but live for is_live_status. A harvested run still plays its
// remaining steps, yet it gets an ended_at and new messages start a follow-up run instead of
// joining it.
bool is_settled_status(const std::string& s) {
    return s == "harvested" || s == "done" || s == "failed" || s == "cancelled";
}

// Creates every row in one transaction and commits only at the end. The first run's id is derived
// from the mission id, so the same spec always gives the same run id. That run stays queued at
// phase 0, step 0 until launch schedules it. The agent is the channel's creator and a member, and
// its name falls back to "Agent" when the actor is unknown.
void MissionRunner::create(const MissionSpec& spec) {
    const Actor* agent = app_.actors.find(spec.agent_id);
    Json script{{"title", spec.title}, {"theme", spec.theme}, {"work_steps", spec.work_steps}, {"gap_ms", spec.gap_ms}};
    Json mission_info{{"mission_id", spec.id},
                      {"agent_name", agent ? agent->display_name : std::string("Agent")},
                      {"synapse_status", "queued"}};
    if (spec.site_url) mission_info["site_url"] = *spec.site_url;
    Transaction tx(app_.db);
    app_.db.run("INSERT INTO channels (id, name, channel_type, description, creator_id, created_at, metadata, "
                "mission_context) VALUES (?, ?, 'mission', ?, ?, ?, ?, ?)",
                spec.channel_id, spec.title, spec.brief, spec.agent_id, spec.created_at,
                dump(Json{{"mission", mission_info}}),
                spec.mission_context.is_null() ? std::nullopt : std::optional<std::string>(dump(spec.mission_context)));
    app_.db.run("INSERT INTO memberships (channel_id, actor_id, role, joined_at) VALUES (?, ?, 'owner', ?)",
                spec.channel_id, spec.owner_id, spec.created_at);
    app_.db.run("INSERT INTO memberships (channel_id, actor_id, role, joined_at) VALUES (?, ?, 'member', ?)",
                spec.channel_id, spec.agent_id, spec.created_at);
    // Extra members use INSERT OR IGNORE, so ids already inserted for this channel are skipped.
    for (const auto& id : spec.member_ids)
        app_.db.run("INSERT OR IGNORE INTO memberships (channel_id, actor_id, role, joined_at) VALUES (?, ?, 'member', ?)",
                    spec.channel_id, id, spec.created_at);
    app_.db.run("INSERT INTO missions (id, channel_id, agent_id, title, brief, script, status, site_url, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, 'queued', ?, ?)",
                spec.id, spec.channel_id, spec.agent_id, spec.title, spec.brief, dump(script), spec.site_url,
                spec.created_at);
    const std::string run_id = uuid_from_name("run:" + spec.id + ":1");
    app_.db.run("INSERT INTO mission_runs (id, mission_id, ordinal, status, phase, step, started_at) "
                "VALUES (?, ?, 1, 'queued', 0, 0, ?)",
                run_id, spec.id, spec.created_at);
    app_.db.run("UPDATE missions SET current_run_id = ? WHERE id = ?", run_id, spec.id);
    tx.commit();
}

// Starts the current run immediately. Does nothing when the mission or its current run is missing.
void MissionRunner::launch(const std::string& mission_id) {
    const auto m = find(mission_id);
    if (m && m->current_run_id) schedule(mission_id, *m->current_run_id, 0);
}

// Rebuilds the timer map: every mission whose current run has a live status is scheduled at once
// and picks up at the run's stored step. The rows are collected first, so the query is finished
// before any scheduling happens.
void MissionRunner::resume_all() {
    timers_.clear();
    std::vector<std::pair<std::string, std::string>> live;
    {
        auto q = app_.db.query("SELECT r.mission_id, r.id, r.status FROM mission_runs r JOIN missions m ON "
                               "m.current_run_id = r.id");
        while (q.next())
            if (is_live_status(q.text(2))) live.emplace_back(q.text(0), q.text(1));
    }
    for (const auto& [mission, run] : live) schedule(mission, run, 0);
}

// The signed name is base64url(name), then "--", then the hex HMAC-SHA256 of the name under the
// app's signing key.
std::string MissionRunner::signed_stream_name(const std::string& run_id) const {
    const std::string name = run_stream(run_id);
    return base64url(name) + "--" + hmac_sha256_hex(app_.signing_key, name);
}

// The base64url part may itself contain "--", so the split is taken at the last occurrence; the
// hex MAC never contains '-'. A name is rejected if it is over 512 characters, does not decode,
// lacks the "mission-run:" prefix, or carries a MAC that differs. The MAC is compared in constant
// time. The decoded stream name is returned, not the run id.
std::optional<std::string> MissionRunner::verify_stream_name(const std::string& signed_name) const {
    const auto sep = signed_name.rfind("--");
    if (sep == std::string::npos || signed_name.size() > 512) return std::nullopt;
    const auto name = base64url_decode(signed_name.substr(0, sep));
    if (!name || name->rfind("mission-run:", 0) != 0) return std::nullopt;
    if (!constant_time_equal(hmac_sha256_hex(app_.signing_key, *name), signed_name.substr(sep + 2))) return std::nullopt;
    return name;
}

std::optional<MissionRunner::MissionRow> MissionRunner::find(const std::string& mission_id) {
    auto q = app_.db.query("SELECT id, channel_id, agent_id, title, status, script, current_run_id, site_url FROM missions "
                           "WHERE id = ?",
                           mission_id);
    if (!q.next()) return std::nullopt;
    MissionRow m;
    m.id = q.text(0);
    m.channel_id = q.text(1);
    m.agent_id = q.text(2);
    m.title = q.text(3);
    m.status = q.text(4);
    m.script = parse_stored(q.text(5));
    m.current_run_id = q.opt_text(6);
    m.site_url = q.opt_text(7);
    return m;
}

// The gate for user-facing calls: the mission must exist and the user must be a member of its
// channel. The dereference below relies on not_found and forbidden not returning.
MissionRunner::MissionRow MissionRunner::load(const std::string& mission_id, const std::string& user) {
    auto m = find(mission_id);
    if (!m) not_found("mission");
    if (!find_membership(app_, m->channel_id, user)) forbidden("you are not a member of this mission's channel");
    return *m;
}

// At most one timer per mission: scheduling cancels any pending one, so only the latest run keeps
// ticking. The callback removes its own map entry before advance, so the next schedule made inside
// advance does not cancel the timer that is running.
void MissionRunner::schedule(const std::string& mission_id, const std::string& run_id, int delay_ms) {
    if (auto it = timers_.find(mission_id); it != timers_.end()) app_.scheduler.cancel(it->second);
    timers_[mission_id] = app_.scheduler.after(std::chrono::milliseconds(delay_ms), [this, mission_id, run_id] {
        timers_.erase(mission_id);
        advance(mission_id, run_id);
    });
}

// Plays exactly one step. It returns without effect when the mission is gone, the run is no longer
// the mission's current run (a stale timer), or the run's status is not live.
void MissionRunner::advance(const std::string& mission_id, const std::string& run_id) {
    const auto m = find(mission_id);
    if (!m || m->current_run_id != run_id) return;
    auto q = app_.db.query("SELECT status, phase, step, COALESCE(prompt, '') FROM mission_runs WHERE id = ?", run_id);
    if (!q.next() || !is_live_status(q.text(0))) return;
    const int phase = static_cast<int>(q.integer(1));
    const auto step = static_cast<std::size_t>(q.integer(2));
    const std::string prompt = q.text(3);
    const auto steps = mission_steps(m->script, phase, prompt);
    // A step index past the end plays nothing. fast_forward detects the end of a script through
    // this unchanged step.
    if (step >= steps.size()) return;
    // The step counter is advanced before the event is played, so the next call plays the
    // following entry.
    app_.db.run("UPDATE mission_runs SET step = step + 1 WHERE id = ?", run_id);
    Json event = steps[step].event;
    const std::string type = event.value("type", "");
    // An interaction gets a new id, a pending status and its run id. It is stored, emitted, and
    // its prompt is posted as an agent message. The run then goes to needs_input with no next step
    // scheduled; needs_input is not live, so any later tick of this run returns early.
    if (type == "interaction") {
        Json interaction = event["interaction"];
        interaction["id"] = uuid_v4();
        interaction["status"] = "pending";
        interaction["run_id"] = run_id;
        app_.db.run("INSERT INTO mission_interactions (id, mission_id, run_id, payload) VALUES (?, ?, ?, ?)",
                    interaction["id"].get<std::string>(), mission_id, run_id, dump(interaction));
        event["interaction"] = interaction;
        emit(mission_id, run_id, event);
        post_as_agent(*m, interaction["prompt"].get<std::string>());
        set_status(mission_id, run_id, "needs_input");
        return;
    }
    // Status steps go through set_status, which emits the status event itself, so they are not
    // emitted a second time here.
    if (type == "status") {
        set_status(mission_id, run_id, event["status"].get<std::string>());
    } else {
        // The flag is removed before emitting, so clients never see it. The file name uses the
        // first 8 characters of the mission id, or the whole id if it is shorter.
        if (event.value("deliverable", false)) {
            event.erase("deliverable");
            StoredFile f;
            f.kind = "deliverable";
            f.name = "rapport-" + mission_id.substr(0, 8) + ".md";
            f.content_type = "text/markdown";
            f.data = "# " + m->title + "\n\n## Contexte\n\n" + m->title + "\n\n## Constats\n\n- Point 1\n- Point 2\n\n"
                     "## Recommandations\n\n1. Prioriser les corrections\n2. Mesurer à nouveau dans un mois\n";
            f.mission_id = mission_id;
            f.path = "Livrables/" + f.name;
            store_file(app_, f);
        }
        emit(mission_id, run_id, event);
        if (type == "message" || type == "result") post_as_agent(*m, event["message"].get<std::string>());
        show_activity(*m, run_id, event);
    }
    // The next step waits for its own delay. The last step schedules nothing.
    if (step + 1 < steps.size()) schedule(mission_id, run_id, steps[step + 1].delay_ms);
}

// The sequence number comes from an atomic increment on the mission row, and is 0 if the row is
// missing. The stored event is rebuilt with type, seq, run_id and at, then copies every other key.
// A key named seq, run_id or at in the event therefore replaces the computed one. The event is
// persisted before it is broadcast, so stream() can replay it.
void MissionRunner::emit(const std::string& mission_id, const std::string& run_id, Json event) {
    const auto seq = app_.db.scalar_int("UPDATE missions SET event_seq = event_seq + 1 WHERE id = ? RETURNING event_seq",
                                        mission_id);
    Json e;
    e["type"] = event["type"];
    e["seq"] = seq.value_or(0);
    e["run_id"] = run_id;
    e["at"] = now_iso();
    for (auto& [k, v] : event.items())
        if (k != "type") e[k] = v;
    app_.db.run("INSERT INTO mission_events (mission_id, seq, run_id, payload) VALUES (?, ?, ?, ?)", mission_id,
                seq.value_or(0), run_id, dump(e));
    app_.cable.broadcast(run_stream(run_id), e);
}

// Updates the run and the mission, emits a status event, and for needs_input or a settled status
// ends the agent's activity indicator. It then mirrors the status into the channel's metadata
// under mission.synapse_status and publishes channel_updated both in the channel and to each
// member. Metadata that is not an object is replaced by a new object.
void MissionRunner::set_status(const std::string& mission_id, const std::string& run_id, const std::string& status) {
    const auto m = find(mission_id);
    if (!m) return;
    // ended_at is stamped only for settled statuses and otherwise kept as it was.
    app_.db.run("UPDATE mission_runs SET status = ?, ended_at = CASE WHEN ? THEN ? ELSE ended_at END WHERE id = ?", status,
                is_settled_status(status), now_iso(), run_id);
    app_.db.run("UPDATE missions SET status = ? WHERE id = ?", status, mission_id);
    emit(mission_id, run_id, Json{{"type", "status"}, {"status", status}});
    if (status == "needs_input" || is_settled_status(status))
        publish_transient_channel_event(app_, m->channel_id, "agent_activity_end",
                                        Json{{"agentId", m->agent_id}, {"missionId", mission_id}, {"runId", run_id}});
    auto channel = find_channel(app_, m->channel_id);
    if (!channel) return;
    Json metadata = channel->metadata.is_object() ? channel->metadata : Json::object();
    metadata["mission"]["synapse_status"] = status;
    app_.db.run("UPDATE channels SET metadata = ? WHERE id = ?", dump(metadata), channel->id);
    const Json partial{{"metadata", metadata}};
    publish_channel_event(app_, channel->id, "channel_updated", Json{{"channel", partial}});
    publish_to_members(app_, channel->id, "channel_updated", Json{{"channelId", channel->id}, {"channel", partial}});
}

void MissionRunner::show_activity(const MissionRow& m, const std::string& run_id, const Json& event) {
    const std::string type = event.value("type", "");
    const char* status = type == "tool" || type == "subagent" ? "using_tools"
                         : type == "thinking"                  ? "thinking"
                         : type == "todos"                     ? "working"
                                                               : nullptr;
    if (status == nullptr) return;
    const Actor* agent = app_.actors.find(m.agent_id);
    if (!agent) return;
    Json fields{{"agentId", agent->id}, {"agentName", agent->display_name}, {"status", status},
                {"missionId", m.id}, {"runId", run_id}};
    if (type == "tool") fields["note"] = event.value("title", event.value("name", "Outil"));
    publish_transient_channel_event(app_, m.channel_id, "agent_activity", std::move(fields));
}

void MissionRunner::post_as_agent(const MissionRow& m, const std::string& text) {
    NewMessage msg;
    msg.channel_id = m.channel_id;
    msg.sender_id = m.agent_id;
    msg.content = text;
    msg.message_type = "agent_response";
    post_message(app_, msg);
}

// Records a person's words on the run stream only, not in the channel. The author is the actor's
// display name, or "Vous" when the actor is unknown.
void MissionRunner::user_message_event(const MissionRow& m, const std::string& run_id, const std::string& user,
                                       const std::string& text) {
    const Actor* a = app_.actors.find(user);
    emit(m.id, run_id, Json{{"type", "message"}, {"role", "user"}, {"by", a ? a->display_name : "Vous"}, {"message", text}});
}

// The ordinal is one above the mission's highest so far: 1 for the first run, 3 when runs 1 and 2
// exist. The new run becomes current and the mission goes back to queued. schedule cancels the
// previous run's pending timer.
std::string MissionRunner::start_run(const MissionRow& m, int phase, const std::string& prompt) {
    const std::string run_id = uuid_v4();
    const auto ordinal = app_.db.scalar_int("SELECT COALESCE(MAX(ordinal), 0) + 1 FROM mission_runs WHERE mission_id = ?", m.id);
    app_.db.run("INSERT INTO mission_runs (id, mission_id, ordinal, status, phase, step, prompt, started_at) "
                "VALUES (?, ?, ?, 'queued', ?, 0, ?, ?)",
                run_id, m.id, ordinal.value_or(1), phase, prompt, now_iso());
    app_.db.run("UPDATE missions SET current_run_id = ?, status = 'queued' WHERE id = ?", run_id, m.id);
    schedule(m.id, run_id, 0);
    return run_id;
}

// Reacts only to top-level messages from User actors in mission channels. On a settled mission the
// plain text starts a follow-up run. On a running one it is only recorded on the current run, and
// no acknowledgement is scheduled, unlike input().
void MissionRunner::on_channel_message(const ChannelRow& c, const MessageRow& m) {
    if (c.channel_type != "mission" || m.parent_id) return;
    const Actor* sender = app_.actors.find(m.sender_id);
    if (!sender || sender->kind != "User") return;
    auto q = app_.db.query("SELECT id FROM missions WHERE channel_id = ?", c.id);
    if (!q.next()) return;
    const std::string mission_id = q.text(0);
    const std::string text = plain_text(m.content);
    const auto mission = find(mission_id);
    if (!mission) return;
    if (is_settled_status(mission->status)) {
        start_run(*mission, kPhaseFollowUp, text);
    } else if (mission->current_run_id) {
        user_message_event(*mission, *mission->current_run_id, m.sender_id, text);
    }
}

Json MissionRunner::show(const std::string& mission_id, const std::string& user) {
    const MissionRow m = load(mission_id, user);
    return Json{{"id", m.id},
                {"title", m.title},
                {"channel_id", m.channel_id},
                {"run_id", m.current_run_id ? Json(*m.current_run_id) : Json(nullptr)},
                {"synapse_status", m.status}};
}

// Returns at most the last 1000 events, in ascending seq order.
Json MissionRunner::stream(const std::string& mission_id, const std::string& user) {
    const MissionRow m = load(mission_id, user);
    Json events = Json::array();
    {
        auto q = app_.db.query("SELECT payload FROM (SELECT seq, payload FROM mission_events WHERE mission_id = ? "
                               "ORDER BY seq DESC LIMIT 1000) ORDER BY seq",
                               mission_id);
        while (q.next()) events.push_back(parse_stored(q.text(0)));
    }
    std::string ws = app_.base_url;
    ws.replace(0, 4, "ws");
    Json j;
    j["run_id"] = m.current_run_id ? Json(*m.current_run_id) : Json(nullptr);
    j["status"] = m.status;
    j["events"] = events;
    if (m.current_run_id) {
        j["ws_url"] = ws + "/mission-cable";
        j["signed_stream_name"] = signed_stream_name(*m.current_run_id);
    }
    return j;
}

// Only the pending interaction of the current run, while the mission is in needs_input, can be
// answered; anything else is a conflict. After validation the interaction is stored as answered,
// the waiting run is harvested, and a new run in the next phase continues with the shown answer as
// its prompt.
Json MissionRunner::respond(const std::string& mission_id, const std::string& interaction_id, const std::string& user,
                            const Json& answer) {
    const MissionRow m = load(mission_id, user);
    auto q = app_.db.query("SELECT run_id, payload, status FROM mission_interactions WHERE mission_id = ? AND id = ?",
                           mission_id, interaction_id);
    if (!q.next()) not_found("interaction");
    const std::string run_id = q.text(0);
    const Json interaction = parse_stored(q.text(1));
    if (q.text(2) != "pending" || m.current_run_id != run_id || m.status != "needs_input")
        conflict("this request is no longer open");

    const std::string kind = interaction.value("kind", "question");
    std::vector<std::string> selected;
    // A null or absent "selected" means no selection. Anything else must be a list of strings.
    if (answer.contains("selected") && !answer["selected"].is_null()) {
        if (!answer["selected"].is_array()) bad_request("'selected' must be a list of values");
        for (const auto& v : answer["selected"]) {
            if (!v.is_string()) bad_request("'selected' must be a list of values");
            selected.push_back(v.get<std::string>());
        }
    }
    const std::string text = trim(body_opt_string(answer, "text", 4000).value_or(""));
    std::string shown;
    // A confirmation needs exactly one value, "yes" or "no", shown as oui or non. Any text sent
    // with it is ignored.
    if (kind == "confirm") {
        if (selected.size() != 1 || (selected[0] != "yes" && selected[0] != "no"))
            unprocessable("a confirmation is answered with \"yes\" or \"no\"");
        shown = selected[0] == "yes" ? "oui" : "non";
    } else if (kind == "choice") {
        if (selected.empty()) unprocessable("choose at least one option");
        if (selected.size() > 1 && !interaction.value("multi", false)) unprocessable("choose one option");
        for (const auto& s : selected) {
            bool known = false;
            for (const auto& o : interaction.value("options", Json::array()))
                if (o.value("value", "") == s) {
                    known = true;
                    shown += (shown.empty() ? "" : ", ") + o.value("label", s);
                }
            if (!known) unprocessable("unknown option " + s);
        }
    } else {
        if (text.empty()) unprocessable("the answer text must not be empty");
        shown = text;
    }
    app_.db.run("UPDATE mission_interactions SET status = 'answered', answer = ? WHERE mission_id = ? AND id = ?",
                dump(answer), mission_id, interaction_id);
    user_message_event(m, run_id, user, shown);
    emit(mission_id, run_id, Json{{"type", "interaction_resolved"}, {"id", interaction_id}});
    // The waiting run hands over to a new one that continues with the answer.
    set_status(mission_id, run_id, "harvested");
    // The phase is read from the answered run before the next run is chosen; a missing row counts
    // as phase 0. The mission is read again because set_status has just changed its status.
    auto phase = app_.db.scalar_int("SELECT phase FROM mission_runs WHERE id = ?", run_id).value_or(0);
    const std::string next = start_run(*find(mission_id), phase_after_answer(static_cast<int>(phase)), shown);
    return Json{{"run_id", next}, {"status", "queued"}, {"resumed", true}};
}

// With no current run or a settled mission, the text starts a follow-up run and is recorded on
// that new run. During a live run it is recorded on the current run.
Json MissionRunner::input(const std::string& mission_id, const std::string& user, const std::string& text) {
    const MissionRow m = load(mission_id, user);
    if (is_settled_status(m.status) || !m.current_run_id) {
        const std::string run = start_run(m, kPhaseFollowUp, text);
        user_message_event(*find(mission_id), run, user, text);
        return Json{{"run_id", run}, {"status", "queued"}, {"resumed", true}};
    }
    user_message_event(m, *m.current_run_id, user, text);
    if (m.status == "needs_input") {
        // A free text answers an open question or link request; other kinds wait for their own answer.
        auto q = app_.db.query("SELECT id, payload FROM mission_interactions WHERE mission_id = ? AND run_id = ? AND "
                               "status = 'pending'",
                               mission_id, *m.current_run_id);
        // Only the first pending interaction of the run is looked at. Confirm and choice questions
        // ignore free text and leave the run waiting.
        const std::string kind = q.next() ? parse_stored(q.text(1)).value("kind", "") : std::string();
        if (kind == "question" || kind == "link") {
            const std::string id = q.text(0);
            return respond(mission_id, id, user, Json{{"text", text}});
        }
        return Json{{"run_id", *m.current_run_id}, {"status", m.status}, {"resumed", false}};
    }
    const std::string run = *m.current_run_id;
    // A running run gets an acknowledgement after 3 seconds, but only if it is still the current
    // run by then.
    app_.scheduler.after(std::chrono::milliseconds(3000), [this, mission_id, run, text] {
        const auto fresh = find(mission_id);
        if (!fresh || fresh->current_run_id != run) return;
        const std::string reply = "Bien noté : « " + message_preview(text) + " ». J'en tiens compte pour la suite.";
        emit(mission_id, run, Json{{"type", "message"}, {"role", "assistant"}, {"message", reply}});
        post_as_agent(*fresh, reply);
    });
    return Json{{"run_id", run}, {"status", m.status}, {"resumed", false}};
}

// A run that is still going is not restarted; non-blank text is only recorded on it. Otherwise a
// follow-up run starts with the trimmed text, and blank or missing text gives an empty prompt and
// the script's "back again" message.
Json MissionRunner::wake(const std::string& mission_id, const std::string& user, const std::optional<std::string>& text) {
    const MissionRow m = load(mission_id, user);
    if (m.current_run_id && !is_settled_status(m.status)) {
        if (text && !trim(*text).empty()) user_message_event(m, *m.current_run_id, user, *text);
        return Json{{"woken", false}, {"run_id", *m.current_run_id}, {"status", m.status}};
    }
    const std::string prompt = text ? trim(*text) : std::string();
    const std::string run = start_run(m, kPhaseFollowUp, prompt);
    if (!prompt.empty()) user_message_event(*find(mission_id), run, user, prompt);
    return Json{{"woken", true}, {"run_id", run}, {"status", "queued"}};
}

// A waiting run (needs_input) is not settled, so it can be cancelled too. Pending interactions of
// every run of the mission are closed, not only those of the current run.
Json MissionRunner::cancel(const std::string& mission_id, const std::string& user) {
    const MissionRow m = load(mission_id, user);
    if (!m.current_run_id || is_settled_status(m.status)) conflict("the mission is not running");
    if (auto it = timers_.find(mission_id); it != timers_.end()) {
        app_.scheduler.cancel(it->second);
        timers_.erase(it);
    }
    app_.db.run("UPDATE mission_interactions SET status = 'cancelled' WHERE mission_id = ? AND status = 'pending'",
                mission_id);
    set_status(mission_id, *m.current_run_id, "cancelled");
    return Json{{"run_id", *m.current_run_id}, {"status", "cancelled"}};
}

// Unlike the user-facing calls, this does not check membership. The reason is emitted as an error
// log before the run is marked failed.
Json MissionRunner::fail(const std::string& mission_id, const std::string& reason) {
    const auto m = find(mission_id);
    if (!m) not_found("mission");
    if (!m->current_run_id || is_settled_status(m->status)) conflict("the mission is not running");
    const std::string run_id = *m->current_run_id;
    if (auto it = timers_.find(mission_id); it != timers_.end()) {
        app_.scheduler.cancel(it->second);
        timers_.erase(it);
    }
    emit(mission_id, run_id, Json{{"type", "log"}, {"level", "error"}, {"message", reason}});
    // A question the failed run asked can no longer be answered: it is re-published closed, so
    // no client keeps offering answers that the server would refuse.
    std::vector<Json> withdrawn;
    {
        auto q = app_.db.query("SELECT payload FROM mission_interactions WHERE mission_id = ? AND run_id = ? AND "
                               "status = 'pending'",
                               mission_id, run_id);
        while (q.next()) withdrawn.push_back(parse_stored(q.text(0)));
    }
    app_.db.run("UPDATE mission_interactions SET status = 'expired' WHERE mission_id = ? AND run_id = ? AND "
                "status = 'pending'",
                mission_id, run_id);
    // Each withdrawn interaction is re-emitted with its original id and an expired status.
    for (Json interaction : withdrawn) {
        interaction["status"] = "expired";
        emit(mission_id, run_id, Json{{"type", "interaction"}, {"interaction", interaction}});
    }
    set_status(mission_id, run_id, "failed");
    return Json{{"run_id", run_id}, {"status", "failed"}};
}

// Lists the mission's stored documents oldest first. path is included only when set, and site_url
// only when the mission has one.
Json MissionRunner::deliverables(const std::string& mission_id, const std::string& user) {
    const MissionRow m = load(mission_id, user);
    Json files = Json::array();
    auto q = app_.db.query("SELECT id, name, path, size, content_type FROM documents WHERE mission_id = ? ORDER BY created_at",
                           mission_id);
    while (q.next()) {
        Json f{{"id", q.text(0)}, {"name", q.text(1)}};
        if (!q.is_null(2)) f["path"] = q.text(2);
        f["byte_size"] = q.integer(3);
        f["content_type"] = q.text(4);
        files.push_back(f);
    }
    Json j{{"files", files}};
    if (m.site_url) j["site_url"] = *m.site_url;
    return j;
}

// Plays steps synchronously until max_steps is reached, the mission reaches until_status, or the
// current run stops being live. A step count that does not move on the same run means the script
// is exhausted. A new current run, for example one started by respond, keeps the loop going. Any
// timer left by advance is cancelled at the end, so nothing replays later.
void MissionRunner::fast_forward(const std::string& mission_id, const std::string& until_status, int max_steps) {
    for (int i = 0; i < max_steps; ++i) {
        const auto m = find(mission_id);
        if (!m || !m->current_run_id || m->status == until_status || !is_live_status(m->status)) break;
        const auto before = app_.db.scalar_int("SELECT step FROM mission_runs WHERE id = ?", *m->current_run_id);
        advance(mission_id, *m->current_run_id);
        const auto after = app_.db.scalar_int("SELECT step FROM mission_runs WHERE id = ?", *m->current_run_id);
        if (before == after && find(mission_id)->current_run_id == m->current_run_id) break;  // nothing left to play
    }
    if (auto it = timers_.find(mission_id); it != timers_.end()) {
        app_.scheduler.cancel(it->second);
        timers_.erase(it);
    }
}

// Answers the first pending interaction the query returns with a canned answer for its kind: yes
// for a confirmation, the first option for a choice, a sample link, or a sample rent amount. It
// goes through respond, so the same validation and membership check apply. Does nothing when no
// interaction is pending.
void MissionRunner::answer_first_pending(const std::string& mission_id, const std::string& user) {
    auto q = app_.db.query("SELECT id, payload FROM mission_interactions WHERE mission_id = ? AND status = 'pending' LIMIT 1",
                           mission_id);
    if (!q.next()) return;
    const std::string id = q.text(0);
    const Json interaction = parse_stored(q.text(1));
    const std::string kind = interaction.value("kind", "question");
    Json answer;
    if (kind == "confirm")
        answer = Json{{"selected", Json::array({"yes"})}, {"text", "oui"}};
    else if (kind == "choice")
        answer = Json{{"selected", Json::array({interaction["options"][0].value("value", "")})}};
    else if (kind == "link")
        answer = Json{{"text", "https://partage.exemple.fr/dossiers/livrables"}};
    else
        answer = Json{{"text", "29 400 € HT par an, payables trimestriellement"}};
    respond(mission_id, id, user, answer);
}

}  // namespace norvex::dev
