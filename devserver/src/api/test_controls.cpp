// Controls for tests, registered only with --test-controls: inject events, drop cable
// connections, fail or delay requests, expire tokens, reset to the seed.
#include "api/routes.hpp"
#include "app.hpp"
#include "domain/events.hpp"
#include "domain/records.hpp"
#include "sim/missions.hpp"
#include "util/time.hpp"
#include "util/crypto.hpp"

namespace norvex::dev {

namespace {
// Publishes an event built from body.event. The type field becomes the event type, and type and
// seq are removed from the fields. With channel_id the event goes to that channel, either stored
// (its seq is returned) or transient (seq null). Otherwise it goes to user_id; with neither, the
// answer is a 400.
Response inject(App& app, Request& req) {
    const Json body = req.json_object();
    if (!body.contains("event") || !body["event"].is_object() || !body["event"].contains("type") ||
        !body["event"]["type"].is_string())
        bad_request("'event' must be an object with a 'type'");
    Json fields = body["event"];
    const std::string type = fields["type"].get<std::string>();
    fields.erase("type");
    fields.erase("seq");
    if (auto channel = body_opt_string(body, "channel_id", 64)) {
        if (!find_channel(app, *channel)) not_found("channel");
        // The target channel is always channel_id from the body; any channelId inside the event is
        // discarded.
        fields.erase("channelId");
        if (body_opt_bool(body, "transient").value_or(false)) {
            publish_transient_channel_event(app, *channel, type, fields);
            return Response::json(Json{{"seq", nullptr}});
        }
        return Response::json(Json{{"seq", publish_channel_event(app, *channel, type, fields)}});
    }
    if (auto user = body_opt_string(body, "user_id", 64)) {
        // Unlike the channel branch, the user id is not looked up before publishing.
        publish_user_event(app, *user, type, fields);
        return Response::json(Json{{"seq", nullptr}});
    }
    bad_request("give 'channel_id' or 'user_id'");
}

// Adds a FaultRule that App::handle matches by path prefix. It needs a count of 1..10000 and
// exactly one of status (400..599) or a positive delay_ms (up to 600000).
Response add_fault(App& app, Request& req) {
    const Json body = req.json_object();
    FaultRule f;
    f.path_prefix = body_string(body, "path", 500);
    f.remaining = static_cast<int>(body_opt_int(body, "count").value_or(1));
    f.status = static_cast<int>(body_opt_int(body, "status").value_or(0));
    f.delay_ms = static_cast<int>(body_opt_int(body, "delay_ms").value_or(0));
    if (f.remaining < 1 || f.remaining > 10000) bad_request("'count' must be 1 to 10000");
    // The test is true when both or neither are zero: status 503 alone passes, while both set or
    // both missing is a 400.
    if ((f.status == 0) == (f.delay_ms == 0)) bad_request("give either 'status' or 'delay_ms'");
    if (f.status != 0 && (f.status < 400 || f.status > 599)) bad_request("'status' must be 400 to 599");
    if (f.delay_ms < 0 || f.delay_ms > 600000) bad_request("'delay_ms' must be 0 to 600000");
    app.faults.push_back(f);
    // The count includes rules already used up; App::handle skips those but only DELETE removes
    // them.
    return Response::json(Json{{"faults", app.faults.size()}}, 201);
}
// A mission created while the server runs, for tests that need one of their own (a long
// title, a run to fail): announced to its owner like any channel they were added to.
Response create_mission(App& app, Request& req) {
    const Json body = req.json_object();
    const std::string owner = body_string(body, "owner_id", 64);
    const Actor* person = app.actors.find(owner);
    // The owner must be a person; an agent id is answered as an unknown owner.
    if (!person || person->is_agent()) not_found("owner");
    std::string agent = body_opt_string(body, "agent_id", 64).value_or("");
    // With no agent_id, the first agent by display name is taken. With no agents at all, the empty
    // id fails the lookup below with 404.
    if (agent.empty()) agent = app.db.scalar_text("SELECT id FROM actors WHERE kind = 'Agents::Agent' ORDER BY "
                                                  "display_name LIMIT 1")
                                   .value_or("");
    const Actor* agent_actor = app.actors.find(agent);
    if (!agent_actor || !agent_actor->is_agent()) not_found("agent");
    MissionSpec spec;
    spec.id = uuid_v4();
    spec.channel_id = uuid_v4();
    spec.agent_id = agent;
    spec.owner_id = owner;
    spec.title = body_string(body, "title", 300);
    // Without a brief, the title is reused as the brief.
    spec.brief = body_opt_string(body, "brief", 2000).value_or(spec.title);
    spec.theme = body_opt_string(body, "theme", 20).value_or("audit");
    // theme defaults to audit, and any value outside the three listed is a 400.
    if (spec.theme != "audit" && spec.theme != "veille" && spec.theme != "redaction")
        bad_request("'theme' must be audit, veille or redaction");
    spec.work_steps = static_cast<int>(body_opt_int(body, "work_steps").value_or(3));
    spec.gap_ms = static_cast<int>(body_opt_int(body, "gap_ms").value_or(2500));
    if (spec.work_steps < 1 || spec.work_steps > 200) bad_request("'work_steps' must be 1 to 200");
    if (spec.gap_ms < 0 || spec.gap_ms > 600000) bad_request("'gap_ms' must be 0 to 600000");
    spec.created_at = now_iso();
    app.missions->create(spec);
    // launch takes only the id, so create must store the spec first.
    app.missions->launch(spec.id);
    // The owner receives channel_added with an unread count of 0 only when the mission's channel
    // can be found after launch.
    if (const auto channel = find_channel(app, spec.channel_id))
        publish_user_event(app, owner, "channel_added",
                           Json{{"channel", channel_json(app, *channel, owner)}, {"unreadCount", 0}});
    return Response::json(Json{{"mission_id", spec.id}, {"channel_id", spec.channel_id}}, 201);
}

Response fail_mission(App& app, Request& req) {
    const Json body = req.json_object();
    const std::string mission = body_string(body, "mission_id", 64);
    // When error is absent, a fixed French message is used as the failure reason.
    const std::string reason =
        body_opt_string(body, "error", 2000).value_or("L'exécuteur de la mission s'est arrêté de façon inattendue.");
    return Response::json(app.missions->fail(mission, reason));
}
}  // namespace

// Each route here is Anonymous; App::register_routes adds them only when opts.test_controls is
// set.
void register_test_control_routes(App& app, Router& r) {
    r.add("POST", "/__test__/inject", Auth::Anonymous, [&app](Request& q) { return inject(app, q); });
    r.add("POST", "/__test__/drop_connections", Auth::Anonymous, [&app](Request&) {
        // The count is read before drop_all, so the reply reports how many connections were cut.
        const std::size_t n = app.cable.connection_count();
        app.cable.drop_all();
        return Response::json(Json{{"dropped", n}});
    });
    r.add("POST", "/__test__/faults", Auth::Anonymous, [&app](Request& q) { return add_fault(app, q); });
    r.add("DELETE", "/__test__/faults", Auth::Anonymous, [&app](Request&) {
        app.faults.clear();
        return Response::no_content();
    });
    r.add("POST", "/__test__/expire_tokens", Auth::Anonymous, [&app](Request&) {
        // expires_at = 0 makes every stored token expired at once. Cable connections already
        // authenticated with those tokens are rejected too.
        app.db.run("UPDATE oauth_tokens SET expires_at = 0");
        app.cable.reject_all_authenticated();
        return Response::no_content();
    });
    r.add("POST", "/__test__/reset", Auth::Anonymous, [&app](Request&) {
        app.reset_to_seed();
        return Response::no_content();
    });
    r.add("POST", "/__test__/missions", Auth::Anonymous, [&app](Request& q) { return create_mission(app, q); });
    r.add("POST", "/__test__/missions/fail", Auth::Anonymous, [&app](Request& q) { return fail_mission(app, q); });
    // Reports the open cable connections and pending scheduler tasks.
    r.add("GET", "/__test__/state", Auth::Anonymous, [&app](Request&) {
        return Response::json(Json{{"connections", app.cable.connection_count()}, {"pendingTasks", app.scheduler.pending()}});
    });
}

}  // namespace norvex::dev
