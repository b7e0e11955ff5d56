// Project channels and the approval of their plans.
#include "api/routes.hpp"
#include "app.hpp"
#include "domain/records.hpp"
#include "sim/projects.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace norvex::dev {

// The lambdas capture runner, a reference into app.projects, so that object must stay alive as
// long as the router can call them.
void register_project_routes(App& app, Router& r) {
    const std::string p = "/norvex/api/v1";
    ProjectRunner& runner = *app.projects;
    r.add("POST", p + "/project_channels", Auth::Bearer, [&runner](Request& q) {
        const Json body = q.json_object();
        const std::string name = trim(body_string(body, "name", 80));
        const std::string description = trim(body_string(body, "description", 4000));
        // The check runs after trimming, so a whitespace-only name or description is a 400.
        if (name.empty() || description.empty()) bad_request("'name' and 'description' must not be empty");
        const std::string agent = body_uuid(body, "agent_id");
        // project_type_id is only checked to be an identifier when present and not null; its value
        // is not passed to create_channel.
        if (body.contains("project_type_id") && !body["project_type_id"].is_null()) body_uuid(body, "project_type_id");
        return Response::json(runner.create_channel(q.user_id, name, description, agent), 201);
    });
    r.add("GET", p + "/channels/{id}/active_project", Auth::Bearer, [&app, &runner](Request& q) {
        channel_visible_to(app, q.param(0), q.user_id);
        return Response::json(runner.active_project(q.param(0)));
    });
    r.add("GET", p + "/channels/{id}/projects", Auth::Bearer, [&app, &runner](Request& q) {
        channel_visible_to(app, q.param(0), q.user_id);
        return Response::json(runner.projects(q.param(0)));
    });
    using Action = void (ProjectRunner::*)(const std::string&, const std::string&);
    // The three decision routes differ only in the ProjectRunner member they call. Each reads
    // project_id from the body, applies the action to that channel, and returns the project's JSON
    // as it stands afterwards.
    for (auto [path, action] : {std::pair<const char*, Action>{"/approve_project", &ProjectRunner::approve},
                                std::pair<const char*, Action>{"/modify_project", &ProjectRunner::modify},
                                std::pair<const char*, Action>{"/reject_project", &ProjectRunner::reject}}) {
        r.add("POST", p + "/channels/{id}" + path, Auth::Bearer, [&app, &runner, action](Request& q) {
            // Reading projects above needs only visibility, while deciding needs membership of the
            // channel.
            channel_for_member(app, q.param(0), q.user_id);
            const std::string project = body_uuid(q.json_object(), "project_id");
            (runner.*action)(q.param(0), project);
            return Response::json(runner.project_json(project));
        });
    }
}

}  // namespace norvex::dev
