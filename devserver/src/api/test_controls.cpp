// Controls for tests, registered only with --test-controls: inject events, drop cable
// connections, fail or delay requests, expire tokens, reset to the seed.
#include "api/routes.hpp"
#include "app.hpp"
#include "domain/events.hpp"
#include "util/crypto.hpp"

namespace norvex::dev {

namespace {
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
        fields.erase("channelId");
        if (body_opt_bool(body, "transient").value_or(false)) {
            publish_transient_channel_event(app, *channel, type, fields);
            return Response::json(Json{{"seq", nullptr}});
        }
        return Response::json(Json{{"seq", publish_channel_event(app, *channel, type, fields)}});
    }
    if (auto user = body_opt_string(body, "user_id", 64)) {
        publish_user_event(app, *user, type, fields);
        return Response::json(Json{{"seq", nullptr}});
    }
    bad_request("give 'channel_id' or 'user_id'");
}

Response add_fault(App& app, Request& req) {
    const Json body = req.json_object();
    FaultRule f;
    f.path_prefix = body_string(body, "path", 500);
    f.remaining = static_cast<int>(body_opt_int(body, "count").value_or(1));
    f.status = static_cast<int>(body_opt_int(body, "status").value_or(0));
    f.delay_ms = static_cast<int>(body_opt_int(body, "delay_ms").value_or(0));
    if (f.remaining < 1 || f.remaining > 10000) bad_request("'count' must be 1 to 10000");
    if ((f.status == 0) == (f.delay_ms == 0)) bad_request("give either 'status' or 'delay_ms'");
    if (f.status != 0 && (f.status < 400 || f.status > 599)) bad_request("'status' must be 400 to 599");
    if (f.delay_ms < 0 || f.delay_ms > 600000) bad_request("'delay_ms' must be 0 to 600000");
    app.faults.push_back(f);
    return Response::json(Json{{"faults", app.faults.size()}}, 201);
}
}  // namespace

void register_test_control_routes(App& app, Router& r) {
    r.add("POST", "/__test__/inject", Auth::Anonymous, [&app](Request& q) { return inject(app, q); });
    r.add("POST", "/__test__/drop_connections", Auth::Anonymous, [&app](Request&) {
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
        app.db.run("UPDATE oauth_tokens SET expires_at = 0");
        app.cable.reject_all_authenticated();
        return Response::no_content();
    });
    r.add("POST", "/__test__/reset", Auth::Anonymous, [&app](Request&) {
        app.reset_to_seed();
        return Response::no_content();
    });
    r.add("GET", "/__test__/state", Auth::Anonymous, [&app](Request&) {
        return Response::json(Json{{"connections", app.cable.connection_count()}, {"pendingTasks", app.scheduler.pending()}});
    });
}

}  // namespace norvex::dev
