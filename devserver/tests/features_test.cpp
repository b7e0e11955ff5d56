// Workspace features beyond messaging: activity, snippets, mention pickers, agent forms,
// channel lifecycle events, the demo workspace and the process itself.
#include <gtest/gtest.h>

#include "workspace_test.hpp"

using namespace norvex::dev;
using namespace norvex::dev::test;

namespace {
// Uses the fixture's default command line, with no extra server options.
class Features : public WorkspaceTest {};
}  // namespace

TEST_F(Features, ActivityListsMentionsAndReactionsToMyMessagesNewestFirst) {
    const Json mine = http.send_json("POST", kApi + "/channels/" + channels["général"] + "/messages", {{"content", "À vous !"}}, camille).json();
    http.send_json("POST", kApi + "/channels/" + channels["général"] + "/messages/" + mine["id"].get<std::string>() + "/reactions",
                   {{"emoji", "🎉"}}, lucas);
    const Json items = http.get(kApi + "/activity?limit=50", camille).json()["items"];
    ASSERT_GE(items.size(), 2u);
    // The reaction comes after the seeded mention, so newest first puts it at index 0.
    EXPECT_EQ(items[0]["kind"], "reaction");
    EXPECT_EQ(items[0]["emoji"], "🎉");
    EXPECT_EQ(items[0]["actorName"], "Lucas Bernard");
    EXPECT_EQ(items[0]["channelName"], "général");
    bool mention = false;
    for (const auto& i : items) mention = mention || (i["kind"] == "mention" && i["actorName"] == "Inès Petit");
    EXPECT_TRUE(mention);
    EXPECT_EQ(http.get(kApi + "/activity?limit=1", camille).json()["items"].size(), 1u);
}

TEST_F(Features, SnippetsBecomeDocumentsTheirAuthorCanFind) {
    const HttpResult r = http.send_json("POST", kApi + "/snippets", {{"name", "Requête SQL"}, {"content", "SELECT 1;"}}, camille);
    ASSERT_EQ(r.status, 201);
    EXPECT_EQ(r.json()["name"], "Requête SQL");
    // The lower-case unaccented query finds the accented name, but only for the author; content
    // that is only spaces gives 400.
    EXPECT_EQ(http.get(kApi + "/documents/search?q=requete", camille).json()[0]["id"], r.json()["id"]);
    EXPECT_EQ(http.get(kApi + "/documents/search?q=requete", lucas).json().size(), 0u);
    EXPECT_EQ(http.send_json("POST", kApi + "/snippets", {{"content", "  "}}, camille).status, 400);
}

TEST_F(Features, MentionPickersMarkOutsidersAndStayWithinReach) {
    // An empty q lists every candidate; isMember marks those outside the channel, and norvexBot is
    // absent.
    const Json actors = http.get(kApi + "/channels/" + channels["produit"] + "/mentionable_actors?q=", camille).json();
    std::map<std::string, bool> member;
    for (const auto& a : actors) member[a["name"]] = a["isMember"];
    EXPECT_TRUE(member.at("Lucas Bernard"));
    EXPECT_FALSE(member.at("Inès Petit"));
    EXPECT_EQ(member.count("norvexBot"), 0u);
    const Json chans = http.get(kApi + "/channels/" + channels["général"] + "/mentionable_channels?q=pro", lucas).json();
    ASSERT_EQ(chans.size(), 1u);
    EXPECT_EQ(chans[0]["channelType"], "private");
    const std::string ines = sign_in(http, "ines@norvex.test").access;
    // The same query finds the private channel for its member but nothing for a non-member.
    EXPECT_EQ(http.get(kApi + "/channels/" + channels["général"] + "/mentionable_channels?q=pro", ines).json().size(), 0u)
        << "a private channel is offered only to its members";
    EXPECT_EQ(http.get(kApi + "/channels/" + channels["général"] + "/mentionable_documents?q=bail", camille).json().size(), 1u);
}

TEST_F(Features, AnAgentsFormIsAnsweredOnceAndTheAgentFollowsUp) {
    const std::string dm = channels["Aria"];
    CableClient c(server.ws_url("/cable?token=" + camille));
    const std::string id = c.subscribe(Json{{"channel", "Norvex::ChannelStreamChannel"}, {"channel_id", dm}});
    ASSERT_TRUE(c.wait_for([&](const Json& f) { return f.value("type", "") == "confirm_subscription"; }));
    http.send_json("POST", kApi + "/channels/" + dm + "/messages", {{"content", "Je prépare un cahier des charges"}}, camille);
    const auto prompt = c.wait_for([](const Json& f) {
        return f.contains("message") && f["message"].value("type", "") == "new_message" &&
               f["message"]["message"]["messageType"] == "system";
    });
    ASSERT_TRUE(prompt);
    const Json message = (*prompt)["message"]["message"];
    // The form is the prompt's second block.
    const Json form = message["blocks"][1];
    ASSERT_EQ(form["type"], "form");
    const std::string url = kApi + "/channels/" + dm + "/messages/" + message["id"].get<std::string>() + "/interactions";
    // Values that do not fit the form give 400; valid values give 200, delete the prompt, and
    // bring a follow-up that quotes the answer; a second submit gives 409.
    EXPECT_EQ(http.send_json("POST", url, {{"block_id", form["block_id"]}, {"action_id", "submit"}, {"values", {{"x", 1}}}}, camille).status, 400);
    ASSERT_EQ(http.send_json("POST", url, {{"block_id", form["block_id"]}, {"action_id", "submit"},
                                           {"values", {{"objectif", "Réduire les délais"}, {"notifier", true}}}}, camille).status, 200);
    EXPECT_TRUE(c.wait_message("message_deleted"));
    const auto follow_up = c.wait_for([](const Json& f) {
        return f.contains("message") && f["message"].value("type", "") == "new_message" &&
               f["message"]["message"]["content"].get<std::string>().find("Réduire les délais") != std::string::npos;
    });
    EXPECT_TRUE(follow_up);
    EXPECT_EQ(http.send_json("POST", url, {{"block_id", form["block_id"]}, {"action_id", "submit"}, {"values", Json::object()}}, camille).status, 409);
}

TEST_F(Features, ArchivingAndLeavingReachTheMembersUserStreams) {
    const std::string id = http.send_json("POST", kApi + "/channels", {{"name", "éphémère"}, {"channel_type", "public"}}, camille).json()["id"];
    CableClient c(server.ws_url("/cable?token=" + lucas));
    // Subscribed only to presence, yet channel_added, channel_updated, channel_archived and
    // channel_removed arrive, so they travel on the user's own stream.
    c.subscribe(Json{{"channel", "Norvex::PresenceChannel"}});
    ASSERT_TRUE(c.wait_for([](const Json& f) { return f.value("type", "") == "confirm_subscription"; }));
    ASSERT_EQ(http.send_json("POST", kApi + "/channels/" + id + "/join", nullptr, lucas).status, 200);
    const auto added = c.wait_message("channel_added");
    ASSERT_TRUE(added);
    EXPECT_EQ((*added)["message"]["channel"]["id"], id);
    ASSERT_EQ(http.send_json("PATCH", kApi + "/channels/" + id, {{"topic", "Nouveau sujet"}}, camille).status, 200);
    // The joined member may not change the topic.
    EXPECT_EQ(http.send_json("PATCH", kApi + "/channels/" + id, {{"topic", "Pas moi"}}, lucas).status, 403);
    const auto updated = c.wait_message("channel_updated");
    ASSERT_TRUE(updated);
    EXPECT_EQ((*updated)["message"]["channel"]["topic"], "Nouveau sujet");
    ASSERT_EQ(http.send_json("PATCH", kApi + "/channels/" + id + "/archive", nullptr, camille).status, 200);
    EXPECT_TRUE(c.wait_message("channel_archived"));
    // After archiving, posting is refused with 403 while leaving still works with 204.
    EXPECT_EQ(http.send_json("POST", kApi + "/channels/" + id + "/messages", {{"content", "trop tard"}}, lucas).status, 403);
    ASSERT_EQ(http.request("DELETE", kApi + "/channels/" + id + "/leave", std::nullopt, {{"Authorization", "Bearer " + lucas}}).status, 204);
    EXPECT_TRUE(c.wait_message("channel_removed"));
}

TEST(DemoWorkspace, HoldsEveryKindOfChannelPeopleAgentsMissionsAndAProjectToApprove) {
    LiveServer server({"--seed", "demo"});
    HttpClient http(server.base_url());
    const std::string token = sign_in(http, "camille.martin@norvex.demo").access;
    std::map<std::string, int> kinds;
    std::map<std::string, int> mission_status;
    for (const char* list : {"/channels", "/directs"})
        for (const auto& c : Json(http.get(kApi + list, token).json()["channels"])) {
            ++kinds[c["channelType"]];
            if (c["channelType"] == "mission") ++mission_status[c["metadata"]["mission"]["synapse_status"]];
        }
    // Both lists together hold 30 channels of the five kinds, with at least one of each kind.
    EXPECT_EQ(kinds["public"] + kinds["private"] + kinds["direct"] + kinds["project"] + kinds["mission"], 30);
    for (const char* kind : {"public", "private", "direct", "project", "mission"}) EXPECT_GT(kinds[kind], 0) << kind;
    EXPECT_EQ(mission_status["running"], 1);
    EXPECT_EQ(mission_status["needs_input"], 1);
    EXPECT_EQ(http.get(kApi + "/actors/agents", token).json().size(), 4u);
    EXPECT_EQ(http.get(kApi + "/actors/search?q=&include_agents=false", token).json().size(), 11u);
    int pending = 0;
    for (const auto& c : Json(http.get(kApi + "/channels", token).json()["channels"]))
        if (c["channelType"] == "project")
            pending += http.get(kApi + "/channels/" + c["id"].get<std::string>() + "/active_project", token).json()["project"].is_object();
    EXPECT_EQ(pending, 1);
    // Months of history: the general channel pages far back.
    std::string general;
    for (const auto& c : Json(http.get(kApi + "/channels", token).json()["channels"]))
        if (c["name"] == "général") general = c["id"];
    const Json page = http.get(kApi + "/channels/" + general + "/messages?limit=200", token).json();
    EXPECT_TRUE(page["hasMore"]);
    // ISO timestamps sort as text, so this compares the first and 200th message in time order.
    EXPECT_LT(page["messages"][0]["createdAt"].get<std::string>(), page["messages"][199]["createdAt"].get<std::string>());
}

// Regression: a SIGTERM sent right after the ready line used to kill the process before its
// handlers were installed.
TEST(Process, StopsCleanlyOnSigterm) {
    LiveServer server;
    // stop() must report exit status 0.
    EXPECT_EQ(server.stop(), 0);
}

TEST(Process, RefusesBadCommandLinesWithUsageStatus) {
    GError* err = nullptr;
    // An unknown --seed value must end the process with exit status 2; stderr is silenced and
    // ASSERT_TRUE checks that it started.
    GObjectPtr<GSubprocess> p = adopt(g_subprocess_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE, &err, NORVEX_DEVSERVER_PATH,
                                                       "--seed", "everything", nullptr));
    ASSERT_TRUE(p);
    g_subprocess_wait(p.get(), nullptr, nullptr);
    EXPECT_EQ(g_subprocess_get_exit_status(p.get()), 2);
}
