// Project statuses as the client sees them: every live update carries one of the project
// statuses the listings use, from the plan to its end (finished or rejected).
#include <gtest/gtest.h>

#include <set>

#include "live_server.hpp"

using namespace norvex::dev;
using namespace norvex::dev::test;

namespace {
const std::string kApi = "/norvex/api/v1";
// Every activity update read through next_update must carry one of these statuses, or the test
// records a failure.
const std::set<std::string> kProjectStatuses = {"pending_approval", "active", "open",   "in_progress",
                                                "paused",           "completed", "failed", "archived"};

class Projects : public ::testing::Test {
protected:
    // SetUp runs after every member is built, so cable has already signed in separately. Here
    // camille's token is kept and the first listed agent is chosen to run the projects.
    void SetUp() override {
        camille = sign_in(http, "camille@norvex.test").access;
        agent = http.get(kApi + "/actors/agents", camille).json()[0]["id"];
    }
    // Creates a project channel, follows its stream and returns the pending plan's project id.
    std::string create(const std::string& name) {
        const HttpResult created = http.send_json(
            "POST", kApi + "/project_channels",
            {{"name", name}, {"description", "Rédiger le bail du local"}, {"agent_id", agent}}, camille);
        EXPECT_EQ(created.status, 201) << created.body;
        channel = created.json()["id"];
        const std::string id = cable.subscribe(Json{{"channel", "Norvex::ChannelStreamChannel"}, {"channel_id", channel}});
        // Waiting for the subscription confirmation first makes the next activity_update the one
        // announcing the pending plan.
        EXPECT_TRUE(cable.wait_for([&](const Json& f) { return f.value("type", "") == "confirm_subscription"; }));
        const auto plan = next_update();
        EXPECT_TRUE(plan);
        // If no plan arrives, the test returns an empty id after recording the failure, so the
        // test goes on with that empty id.
        if (!plan) return "";
        EXPECT_EQ((*plan)["projectStatus"], "pending_approval");
        return (*plan)["projectId"];
    }
    std::optional<Json> next_update(std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        // Returns nullopt when no activity_update arrives within limit. That timeout is what ends
        // the loop in the completion test.
        auto f = cable.wait_message("activity_update", limit);
        if (!f) return std::nullopt;
        const Json activity = (*f)["message"]["activity"];
        EXPECT_TRUE(kProjectStatuses.count(activity["projectStatus"].get<std::string>())) << activity.dump();
        return activity;
    }
    void post(const std::string& action, const std::string& project) {
        const HttpResult r = http.send_json("POST", kApi + "/channels/" + channel + "/" + action, {{"project_id", project}}, camille);
        EXPECT_EQ(r.status, 200) << r.body;
    }

    LiveServer server;
    HttpClient http{server.base_url()};
    // The socket URL needs a token when the member is constructed, before SetUp runs, so it signs
    // in on its own.
    CableClient cable{server.ws_url("/cable?token=" + sign_in(http, "camille@norvex.test").access)};
    std::string camille, agent, channel;
};
}  // namespace

TEST_F(Projects, ARejectedPlanEndsArchivedOnTheStreamAndInTheHistory) {
    const std::string project = create("Bail refusé");
    // Rejecting the plan must produce one more update whose status is archived. The listing then
    // has no active project and one finished project with that status.
    post("reject_project", project);
    const auto update = next_update();
    ASSERT_TRUE(update);
    EXPECT_EQ((*update)["projectStatus"], "archived");
    const Json listing = http.get(kApi + "/channels/" + channel + "/projects", camille).json();
    EXPECT_TRUE(listing["activeProject"].is_null());
    ASSERT_EQ(listing["completedProjects"].size(), 1u);
    EXPECT_EQ(listing["completedProjects"][0]["status"], "archived");
}

TEST_F(Projects, AnApprovedPlanRunsToCompletedWithEveryTicketDone) {
    const std::string project = create("Bail terminé");
    post("approve_project", project);
    std::optional<Json> last;
    bool human_answered = false;
    // Reads updates until completed arrives or 20 seconds pass with none. The first ticket seen in
    // awaiting_human is answered exactly once by posting a channel message.
    while (auto update = next_update(std::chrono::seconds(20))) {
        last = update;
        if ((*update)["projectStatus"] == "completed") break;
        for (const auto& t : (*update)["tickets"])
            if (t["status"] == "awaiting_human" && !human_answered) {
                // The person's message in the channel ends the ticket that waits for them.
                human_answered = true;
                http.send_json("POST", kApi + "/channels/" + channel + "/messages", {{"content", "Voici les documents."}}, camille);
            }
    }
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)["projectStatus"], "completed");
    // Completion means the done count equals the total and every ticket is done. After that the
    // channel's active project is null.
    EXPECT_EQ((*last)["progress"]["done"], (*last)["progress"]["total"]);
    for (const auto& t : (*last)["tickets"]) EXPECT_EQ(t["status"], "done") << t.dump();
    const Json active = http.get(kApi + "/channels/" + channel + "/active_project", camille).json();
    EXPECT_TRUE(active["project"].is_null());
}
