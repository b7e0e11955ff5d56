// Missions and projects over real HTTP and WebSocket: runs, signed streams, answers, new runs.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "live_server.hpp"

using namespace norvex::dev;
using namespace norvex::dev::test;

namespace {
// Prefix of every API path used below.
const std::string kApi = "/norvex/api/v1";

class Missions : public ::testing::Test {
protected:
    // Finds the seeded mission channel and its mission id; with several, the last one wins. The
    // ASSERT ends the test before its body if none is found.
    void SetUp() override {
        camille = sign_in(http, "camille@norvex.test").access;
        for (const auto& c : Json(http.get(kApi + "/channels", camille).json()["channels"]))
            if (c["channelType"] == "mission") {
                mission_channel = c["id"];
                mission = c["metadata"]["mission"]["mission_id"];
            }
        ASSERT_FALSE(mission.empty());
    }
    // Polls the mission record (as the client's waitForNewRun does) until `pred` holds.
    Json wait_mission(const std::function<bool(const Json&)>& pred) {
        Json state;
        spin_until(
            [&] {
                state = http.get(kApi + "/missions/" + mission, camille).json();
                if (pred(state)) return true;
                g_usleep(50000);
                return false;
            },
            std::chrono::seconds(60));
        return state;
    }
    // Unlike follow in MissionControls, this one also requires the reply to be
    // confirm_subscription rather than a rejection.
    std::unique_ptr<CableClient> follow(const Json& snapshot) {
        auto c = std::make_unique<CableClient>(snapshot["ws_url"].get<std::string>());
        EXPECT_TRUE(c->connected());
        const std::string id = c->subscribe(Json{{"channel", "$pubsub"}, {"signed_stream_name", snapshot["signed_stream_name"]}});
        const auto confirm = c->wait_for([&](const Json& f) { return f.value("identifier", "") == id && f.contains("type"); });
        EXPECT_TRUE(confirm && (*confirm)["type"] == "confirm_subscription");
        return c;
    }
    // Returns the last interaction in the backlog, or a null Json when there is none.
    Json interaction_of(const Json& snapshot) {
        Json found;
        for (const auto& e : snapshot["events"])
            if (e["type"] == "interaction") found = e["interaction"];
        return found;
    }

    LiveServer server;
    HttpClient http{server.base_url()};
    std::string camille, mission, mission_channel;
};
}  // namespace

TEST_F(Missions, ARunReachesNeedsInputAndAnAnswerResumesItInANewRun) {
    const Json waiting = wait_mission([](const Json& m) { return m["synapse_status"] == "needs_input"; });
    ASSERT_EQ(waiting["synapse_status"], "needs_input");
    const Json snap = http.get(kApi + "/missions/" + mission + "/stream", camille).json();
    const std::string first_run = snap["run_id"];
    EXPECT_EQ(snap["status"], "needs_input");
    EXPECT_EQ(first_run, waiting["run_id"]);
    // The first run's backlog must contain each of these event types at least once.
    for (const char* type : {"status", "thinking", "tool", "tool_result", "todos", "message", "metrics", "interaction", "session", "log"}) {
        bool seen = false;
        for (const auto& e : snap["events"]) seen = seen || e["type"] == type;
        EXPECT_TRUE(seen) << type;
    }
    const Json question = interaction_of(snap);
    ASSERT_EQ(question["kind"], "choice");
    EXPECT_EQ(question["status"], "pending");
    // The old run's stream is followed before answering, because the resolution is announced
    // there.
    auto old_stream = follow(snap);

    const std::string respond = kApi + "/missions/" + mission + "/interactions/" + question["id"].get<std::string>() + "/respond";
    // An option that is not offered gives 422. The question stays pending, which is why the valid
    // answer on the next line succeeds.
    EXPECT_EQ(http.send_json("POST", respond, {{"selected", {"nonexistent"}}}, camille).status, 422);
    const HttpResult answered = http.send_json("POST", respond, {{"selected", {"performances", "liens"}}}, camille);
    ASSERT_EQ(answered.status, 200) << answered.body;
    const Json result = answered.json();
    EXPECT_EQ(result["resumed"], true);
    const std::string second_run = result["run_id"];
    EXPECT_NE(second_run, first_run);
    // The resolution is published on the stream of the run that asked, matched by the question id.
    EXPECT_TRUE(old_stream->wait_for([&](const Json& f) {
        return f.contains("message") && f["message"].value("type", "") == "interaction_resolved" &&
               f["message"]["id"] == question["id"];
    }));
    // A second answer to the same question gives 409.
    EXPECT_EQ(http.send_json("POST", respond, {{"selected", {"performances"}}}, camille).status, 409) << "already answered";

    const Json next = http.get(kApi + "/missions/" + mission + "/stream", camille).json();
    EXPECT_EQ(next["run_id"], second_run);
    // Each run has its own signed stream name, so subscribers of the old run do not see the new
    // one.
    EXPECT_NE(next["signed_stream_name"], snap["signed_stream_name"]);
    auto new_stream = follow(next);
    // Live frames tagged with the new run id prove the resumed run is publishing.
    const auto live = new_stream->wait_for([&](const Json& f) {
        return f.contains("message") && f["message"].value("run_id", "") == second_run;
    });
    ASSERT_TRUE(live);

    const Json done = wait_mission([](const Json& m) { return m["synapse_status"] == "done"; });
    EXPECT_EQ(done["synapse_status"], "done");
    // The delivering run sends the prepared reply by email and posts on the ticket.
    const Json finished = http.get(kApi + "/missions/" + mission + "/stream", camille).json();
    std::map<std::string, Json> delivered;
    for (const auto& e : finished["events"])
        if (e["run_id"] == second_run) delivered[e["type"].get<std::string>()] = e;
    for (const char* type : {"result", "email", "pulse_reply", "log", "session"})
        EXPECT_TRUE(delivered.count(type)) << type;
    if (delivered.count("email") && delivered.count("result")) {
        EXPECT_EQ(delivered["email"]["to"], "client@exemple.fr");
        const std::string result = delivered["result"]["message"];
        const std::string reply = delivered["email"]["message"];
        // The result text must embed the emailed reply between <reponse> tags.
        EXPECT_NE(result.find("<reponse>" + reply + "</reponse>"), std::string::npos) << "the email carries the prepared reply";
    }
    const Json deliverables = http.get(kApi + "/missions/" + mission + "/deliverables", camille).json();
    // Exactly one deliverable, and it must be downloadable through the documents route.
    ASSERT_EQ(deliverables["files"].size(), 1u);
    EXPECT_EQ(http.get("/documents/files/" + deliverables["files"][0]["id"].get<std::string>(), camille).status, 200);
    // The channel tells its members about the status, for the sidebar and notifications.
    for (const auto& c : Json(http.get(kApi + "/channels", camille).json()["channels"])) {
        if (c["id"] == mission_channel) {
            EXPECT_EQ(c["metadata"]["mission"]["synapse_status"], "done");
        }
    }
}

TEST_F(Missions, StreamNamesAreSignedAndCheckedAtSubscription) {
    const Json snap = http.get(kApi + "/missions/" + mission + "/stream", camille).json();
    std::string forged = snap["signed_stream_name"];
    // Changes only the last character, so the name keeps its shape but its signature no longer
    // matches.
    forged.back() = forged.back() == '0' ? '1' : '0';
    CableClient c(snap["ws_url"].get<std::string>());
    ASSERT_TRUE(c.connected());
    // Three names the server never issued: the altered one, a made-up one, and a bare word. Each
    // must be rejected.
    for (const std::string& name : {forged, std::string("bWlzc2lvbi1ydW46eA--abc"), std::string("plain")}) {
        const std::string id = c.subscribe(Json{{"channel", "$pubsub"}, {"signed_stream_name", name}});
        const auto answer = c.wait_for([&](const Json& f) { return f.value("identifier", "") == id; });
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)["type"], "reject_subscription") << name;
    }
    // The mission cable URL carries no token, so an authenticated channel is refused on it.
    const std::string id = c.subscribe(Json{{"channel", "Norvex::PresenceChannel"}});
    const auto refused = c.wait_for([&](const Json& f) { return f.value("identifier", "") == id; });
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["type"], "reject_subscription") << "the mission endpoint is anonymous";
}

TEST_F(Missions, WakeCancelAndInputsFollowTheRunsState) {
    wait_mission([](const Json& m) { return m["synapse_status"] == "needs_input"; });
    const std::string base = kApi + "/missions/" + mission;
    // A run waiting for an answer is not woken; the reply says so instead of failing.
    const Json busy = http.send_json("POST", base + "/wake", nullptr, camille).json();
    EXPECT_EQ(busy["woken"], false) << "a waiting run is not asleep";
    ASSERT_EQ(http.send_json("POST", base + "/cancel", nullptr, camille).status, 200);
    EXPECT_EQ(http.get(base, camille).json()["synapse_status"], "cancelled");
    // Cancelling an already cancelled mission gives 409, and whitespace-only input gives 400.
    EXPECT_EQ(http.send_json("POST", base + "/cancel", nullptr, camille).status, 409);
    EXPECT_EQ(http.send_json("POST", base + "/inputs", {{"text", "  "}}, camille).status, 400);

    // Waking with text queues a new run, which becomes the mission's current run and reaches done.
    const Json woken = http.send_json("POST", base + "/wake", {{"text", "Reprends avec la page contact"}}, camille).json();
    EXPECT_EQ(woken["woken"], true);
    EXPECT_EQ(woken["status"], "queued");
    const Json state = http.get(base, camille).json();
    EXPECT_EQ(state["run_id"], woken["run_id"]);
    const Json done = wait_mission([](const Json& m) { return m["synapse_status"] == "done"; });
    EXPECT_EQ(done["run_id"], woken["run_id"]);

    // A message in the channel of a finished mission starts a new run too.
    http.send_json("POST", kApi + "/channels/" + mission_channel + "/messages", {{"content", "Encore une chose"}}, camille);
    const Json again = wait_mission([&](const Json& m) { return m["run_id"] != woken["run_id"]; });
    EXPECT_NE(again["run_id"], woken["run_id"]);
}

TEST_F(Missions, OnlyMembersOfTheMissionChannelMaySeeIt) {
    // A second user who is not a member of the mission channel gets 403 on both the record and the
    // stream.
    const std::string lucas = sign_in(http, "lucas@norvex.test").access;
    EXPECT_EQ(http.get(kApi + "/missions/" + mission, lucas).status, 403);
    EXPECT_EQ(http.get(kApi + "/missions/" + mission + "/stream", lucas).status, 403);
}

TEST_F(Missions, ProjectPlansWaitForApprovalThenReportProgress) {
    const Json agents = http.get(kApi + "/actors/agents", camille).json();
    // The workspace must list exactly one agent, and the project is assigned to it.
    ASSERT_EQ(agents.size(), 1u);
    EXPECT_EQ(agents[0]["presentation"]["jobTitle"], "Assistante juridique");
    const HttpResult created = http.send_json("POST", kApi + "/project_channels",
                                              {{"name", "Bail Lyon"}, {"description", "Rédiger le bail du local de Lyon"},
                                               {"agent_id", agents[0]["id"]}}, camille);
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string channel = created.json()["id"];
    EXPECT_EQ(created.json()["channelType"], "project");

    // The channel stream is authenticated through the token in the query string.
    CableClient c(server.ws_url("/cable?token=" + camille));
    const std::string id = c.subscribe(Json{{"channel", "Norvex::ChannelStreamChannel"}, {"channel_id", channel}});
    ASSERT_TRUE(c.wait_for([&](const Json& f) { return f.value("type", "") == "confirm_subscription"; }));
    // The plan arrives as an activity_update in pending_approval, carrying the project id used to
    // approve it.
    const auto plan = c.wait_message("activity_update");
    ASSERT_TRUE(plan);
    EXPECT_EQ((*plan)["message"]["activity"]["projectStatus"], "pending_approval");
    const std::string project = (*plan)["message"]["activity"]["projectId"];

    const Json active = http.get(kApi + "/channels/" + channel + "/active_project", camille).json();
    EXPECT_EQ(active["project"]["status"], "pending_approval");
    // The plan holds at least four tickets and is also posted in the channel as a project_plan
    // message.
    EXPECT_GE(active["tickets"].size(), 4u);
    bool plan_message = false;
    for (const auto& m : Json(http.get(kApi + "/channels/" + channel + "/messages", camille).json()["messages"]))
        plan_message = plan_message || (m.contains("metadata") && m["metadata"].value("type", "") == "project_plan");
    EXPECT_TRUE(plan_message);

    ASSERT_EQ(http.send_json("POST", kApi + "/channels/" + channel + "/approve_project", {{"project_id", project}}, camille).status, 200);
    // Once the project is approved it is no longer pending, so rejecting it gives 409.
    EXPECT_EQ(http.send_json("POST", kApi + "/channels/" + channel + "/reject_project", {{"project_id", project}}, camille).status, 409);
    // Waits for progress: the project in_progress and its first ticket moved past open.
    const auto progress = c.wait_for([](const Json& f) {
        return f.contains("message") && f["message"].value("type", "") == "activity_update" &&
               f["message"]["activity"]["projectStatus"] == "in_progress" &&
               f["message"]["activity"]["tickets"][0]["status"] != "open";
    });
    ASSERT_TRUE(progress);
    const Json listing = http.get(kApi + "/channels/" + channel + "/projects", camille).json();
    // The approved project is the active one, and no project is completed yet.
    EXPECT_EQ(listing["activeProject"]["id"], project);
    EXPECT_TRUE(listing["completedProjects"].empty());
}
