// The mission resources: state, stream snapshot, answers, inputs, wake, cancel, deliverables.
#include "api/routes.hpp"
#include "app.hpp"
#include "sim/missions.hpp"
#include "util/text.hpp"

namespace norvex::dev {

// Registers the bearer-authenticated mission routes, all of which delegate to the app's
// MissionRunner with the mission id and caller id. Each lambda holds the runner by reference, so
// the runner must outlive the router. The only checks done here are on input text: it is trimmed,
// limited to 4000 characters and must not be empty. Wake text is optional with the same limit.
void register_mission_routes(App& app, Router& r) {
    const std::string p = "/norvex/api/v1/missions/{id}";
    MissionRunner& m = *app.missions;
    r.add("GET", p, Auth::Bearer, [&m](Request& q) { return Response::json(m.show(q.param(0), q.user_id)); });
    r.add("GET", p + "/stream", Auth::Bearer, [&m](Request& q) { return Response::json(m.stream(q.param(0), q.user_id)); });
    r.add("GET", p + "/deliverables", Auth::Bearer,
          [&m](Request& q) { return Response::json(m.deliverables(q.param(0), q.user_id)); });
    r.add("POST", p + "/interactions/{text}/respond", Auth::Bearer, [&m](Request& q) {
        return Response::json(m.respond(q.param(0), q.param(1), q.user_id, q.json_object()));
    });
    r.add("POST", p + "/inputs", Auth::Bearer, [&m](Request& q) {
        const std::string text = trim(body_string(q.json_object(), "text", 4000));
        if (text.empty()) bad_request("'text' must not be empty");
        return Response::json(m.input(q.param(0), q.user_id, text));
    });
    r.add("POST", p + "/wake", Auth::Bearer, [&m](Request& q) {
        return Response::json(m.wake(q.param(0), q.user_id, body_opt_string(q.json_object(), "text", 4000)));
    });
    r.add("POST", p + "/cancel", Auth::Bearer, [&m](Request& q) { return Response::json(m.cancel(q.param(0), q.user_id)); });
}

}  // namespace norvex::dev
