// The mission test controls over real HTTP and WebSocket: a run made to fail as an executor
// would report it, and a mission created while the server runs.
#include <gtest/gtest.h>

#include "live_server.hpp"

using namespace norvex::dev;
using namespace norvex::dev::test;

namespace {
// Prefix of every API path used below. The /__test__ routes sit outside it.
const std::string kApi = "/norvex/api/v1";

class MissionControls : public ::testing::Test {
protected:
    // Each test starts with a fresh sign-in and keeps only the access token for the requests that
    // follow.
    void SetUp() override { camille = sign_in(http, "camille@norvex.test").access; }

    Json channels() { return http.get(kApi + "/channels", camille).json()["channels"]; }

    // Re-fetches the mission with a 50 ms pause between fetches, for at most 60 seconds. On
    // timeout it returns the last state, so the caller's check shows what was actually seen.
    Json wait_status(const std::string& mission, const std::string& status) {
        Json state;
        spin_until(
            [&] {
                state = http.get(kApi + "/missions/" + mission, camille).json();
                if (state["synapse_status"] == status) return true;
                g_usleep(50000);
                return false;
            },
            std::chrono::seconds(60));
        return state;
    }

    // Subscribes to the run's signed stream, then waits for the server's typed reply with the same
    // identifier. Later waits therefore cannot race the subscription.
    std::unique_ptr<CableClient> follow(const Json& snapshot) {
        auto c = std::make_unique<CableClient>(snapshot["ws_url"].get<std::string>());
        EXPECT_TRUE(c->connected());
        const std::string id = c->subscribe(Json{{"channel", "$pubsub"}, {"signed_stream_name", snapshot["signed_stream_name"]}});
        EXPECT_TRUE(c->wait_for([&](const Json& f) { return f.value("identifier", "") == id && f.contains("type"); }));
        return c;
    }

    LiveServer server;
    HttpClient http{server.base_url()};
    std::string camille;
};

// The next live mission event of `type` (the cable frame's message).
std::optional<Json> next_event(CableClient& c, const std::string& type) {
    // Frames of other types are skipped. An empty result means no matching event arrived before
    // wait_for gave up.
    const auto frame = c.wait_for([&](const Json& f) { return f.contains("message") && f["message"].value("type", "") == type; });
    if (!frame) return std::nullopt;
    return (*frame)["message"];
}
}  // namespace

TEST_F(MissionControls, AFailedRunReportsItsErrorWithdrawsItsQuestionAndCanBeWoken) {
    std::string mission, channel;
    // If several mission channels are listed, the last one wins.
    for (const auto& c : channels())
        if (c["channelType"] == "mission") {
            mission = c["metadata"]["mission"]["mission_id"];
            channel = c["id"];
        }
    ASSERT_FALSE(mission.empty());
    // The run must reach needs_input so that a pending question exists to be withdrawn.
    wait_status(mission, "needs_input");
    const Json snap = http.get(kApi + "/missions/" + mission + "/stream", camille).json();
    Json question;
    for (const auto& e : snap["events"])
        if (e["type"] == "interaction") question = e["interaction"];
    ASSERT_EQ(question["status"], "pending");
    // The stream is followed before the failure is triggered, so the live events it causes are not
    // missed.
    auto stream = follow(snap);

    const HttpResult failed =
        http.send_json("POST", "/__test__/missions/fail", {{"mission_id", mission}, {"error", "Quota de calcul épuisé"}});
    ASSERT_EQ(failed.status, 200) << failed.body;
    EXPECT_EQ(failed.json()["status"], "failed");

    // Live, in this order: the error line, the question closed, the status.
    const auto error = next_event(*stream, "log");
    ASSERT_TRUE(error);
    EXPECT_EQ((*error)["level"], "error");
    EXPECT_EQ((*error)["message"], "Quota de calcul épuisé");
    const auto withdrawn = next_event(*stream, "interaction");
    ASSERT_TRUE(withdrawn);
    EXPECT_EQ((*withdrawn)["interaction"]["id"], question["id"]);
    EXPECT_EQ((*withdrawn)["interaction"]["status"], "expired");
    const auto status = next_event(*stream, "status");
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["status"], "failed");

    // The failure must show in three places: the mission record, the stream backlog, and the
    // channel metadata.
    EXPECT_EQ(http.get(kApi + "/missions/" + mission, camille).json()["synapse_status"], "failed");
    const Json after = http.get(kApi + "/missions/" + mission + "/stream", camille).json();
    EXPECT_EQ(after["status"], "failed");
    EXPECT_EQ(after["events"].back()["type"], "status") << "the backlog ends on the failure too";
    for (const auto& c : channels())
        if (c["id"] == channel) {
            EXPECT_EQ(c["metadata"]["mission"]["synapse_status"], "failed");
        }

    // The withdrawn question is closed for good; the failed run cannot fail twice.
    const std::string respond =
        kApi + "/missions/" + mission + "/interactions/" + question["id"].get<std::string>() + "/respond";
    // 409 because the question was expired by the failure, even though the answer itself is valid.
    EXPECT_EQ(http.send_json("POST", respond, {{"selected", {"performances"}}}, camille).status, 409);
    EXPECT_EQ(http.send_json("POST", "/__test__/missions/fail", {{"mission_id", mission}}).status, 409);
    // An unknown mission id is a 404, which is distinct from the 409 for a mission that already
    // failed.
    EXPECT_EQ(http.send_json("POST", "/__test__/missions/fail", {{"mission_id", "nope"}}).status, 404);

    // A failed mission is dormant: waking it starts a new run.
    const Json woken = http.send_json("POST", kApi + "/missions/" + mission + "/wake", nullptr, camille).json();
    EXPECT_EQ(woken["woken"], true);
    EXPECT_NE(woken["run_id"], snap["run_id"]);
}

TEST_F(MissionControls, AMissionCreatedWhileRunningIsListedForItsOwnerAndPlaysItsScript) {
    const std::string owner = http.get(kApi + "/me", camille).json()["id"];
    const std::string title =
        "Analyse comparative des conditions générales de vente de tous les fournisseurs de la région";
    const HttpResult created = http.send_json(
        "POST", "/__test__/missions", {{"owner_id", owner}, {"title", title}, {"theme", "veille"}, {"gap_ms", 100}});
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string mission = created.json()["mission_id"];
    bool listed = false;
    for (const auto& c : channels())
        if (c["id"] == created.json()["channel_id"]) {
            listed = true;
            EXPECT_EQ(c["name"], title);
            EXPECT_EQ(c["channelType"], "mission");
            EXPECT_EQ(c["metadata"]["mission"]["mission_id"], mission);
        }
    EXPECT_TRUE(listed);
    // The new mission plays its script up to the first question, just like the seeded one.
    EXPECT_EQ(wait_status(mission, "needs_input")["synapse_status"], "needs_input");

    // Refused: an unknown owner, an unknown theme, a missing title.
    EXPECT_EQ(http.send_json("POST", "/__test__/missions", {{"owner_id", "nobody"}, {"title", "x"}}).status, 404);
    EXPECT_EQ(http.send_json("POST", "/__test__/missions", {{"owner_id", owner}, {"title", "x"}, {"theme", "poésie"}}).status, 400);
    EXPECT_EQ(http.send_json("POST", "/__test__/missions", {{"owner_id", owner}}).status, 400);
}
