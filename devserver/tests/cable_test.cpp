// The cable over a real WebSocket: frames, subscriptions, live events, actions and catch-up.
#include <gtest/gtest.h>

#include "workspace_test.hpp"

using namespace norvex::dev;
using namespace norvex::dev::test;

namespace {
// Identifier of the presence subscription; the stream's identifier comes from stream_of.
const Json kPresence{{"channel", "Norvex::PresenceChannel"}};

// The channel id is not checked here, so the rejection test can pass an id that does not exist.
Json stream_of(const std::string& channel_id) {
    return Json{{"channel", "Norvex::ChannelStreamChannel"}, {"channel_id", channel_id}};
}

class Cable : public WorkspaceTest {
protected:
    // The server keeps only six events, which the catch-up test overruns on purpose with nine
    // posts.
    Cable() : WorkspaceTest({"--event-retention", "6"}) {}
    // Returns after the welcome frame, so callers subscribe on a connection that is ready;
    // failures are recorded with EXPECT and the caller goes on.
    std::unique_ptr<CableClient> connect(const std::string& token) {
        auto c = std::make_unique<CableClient>(server.ws_url("/cable?token=" + token));
        EXPECT_TRUE(c->connected());
        EXPECT_TRUE(c->wait_for([](const Json& f) { return f.value("type", "") == "welcome"; }));
        return c;
    }
    void subscribe_confirmed(CableClient& c, const Json& identifier) {
        const std::string id = c.subscribe(identifier);
        // Waits for the first frame that echoes this identifier and has a type, then requires that
        // type to be a confirmation.
        const auto confirm = c.wait_for([&](const Json& f) { return f.value("identifier", "") == id && f.contains("type"); });
        ASSERT_TRUE(confirm);
        ASSERT_EQ((*confirm)["type"], "confirm_subscription");
    }
    // Returns the response body as JSON without checking its status.
    Json post(const std::string& token, const std::string& channel, const std::string& content) {
        return http.send_json("POST", kApi + "/channels/" + channel + "/messages", {{"content", content}}, token).json();
    }
};
}  // namespace

TEST_F(Cable, WelcomesThenPingsWithTheUsualFrames) {
    CableClient c(server.ws_url("/cable?token=" + camille));
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(spin_until([&] { return !c.raw_frames().empty(); }, std::chrono::seconds(10)));
    // The frame is compared as raw text, so key order and compact spacing are part of what is
    // checked.
    EXPECT_EQ(c.raw_frames().front(), R"({"type":"welcome"})");
    const auto ping = c.wait_for([](const Json& f) { return f.value("type", "") == "ping"; });
    ASSERT_TRUE(ping);
    EXPECT_TRUE((*ping)["message"].is_number_integer());
}

TEST_F(Cable, ConfirmsAndRejectsSubscriptionsEchoingTheIdentifier) {
    auto c = connect(camille);
    const std::string id = c->subscribe(kPresence);
    ASSERT_TRUE(spin_until([&] { return !c->raw_frames().empty(); }, std::chrono::seconds(10)));
    // The confirmation is checked byte for byte, with the identifier string before the type.
    EXPECT_EQ(c->raw_frames().front(), "{\"identifier\":" + Json(id).dump() + ",\"type\":\"confirm_subscription\"}");
    const auto snapshot = c->wait_message("presence_snapshot");
    ASSERT_TRUE(snapshot);
    bool lucas_online = false;
    for (const auto& u : (*snapshot)["message"]["users"])
        if (u["status"] == "online" && u.value("emoji", "") == "☕") lucas_online = true;
    EXPECT_TRUE(lucas_online);

    auto ines = connect(sign_in(http, "ines@norvex.test").access);
    // Refused cases: a private channel this user is not in, a well-formed unknown channel id, an
    // unknown channel class and an identifier with no channel.
    for (const Json& refused : {stream_of(channels["produit"]), stream_of("00000000-0000-4000-8000-000000000000"),
                                Json{{"channel", "Norvex::Unknown"}}, Json{{"channel_id", "x"}}}) {
        const std::string rid = ines->subscribe(refused);
        const auto reject = ines->wait_for([&](const Json& f) { return f.value("identifier", "") == rid; });
        ASSERT_TRUE(reject) << refused.dump();
        EXPECT_EQ((*reject)["type"], "reject_subscription") << refused.dump();
    }
}

TEST_F(Cable, UnsubscribingStopsTheStream) {
    auto c = connect(camille);
    subscribe_confirmed(*c, stream_of(ch("général")));
    c->send(Json{{"command", "unsubscribe"}, {"identifier", identifier_text(stream_of(ch("général")))}});
    // The post travels on another connection: only once a later command of this connection is
    // answered is the unsubscribe known to be handled (a busy machine posted before it otherwise).
    subscribe_confirmed(*c, kPresence);
    post(lucas, ch("général"), "Personne n'écoute ?");
    // No new_message may arrive within 800 ms of the post, because the stream was left first.
    EXPECT_FALSE(c->wait_message("new_message", std::chrono::milliseconds(800)));
}

TEST_F(Cable, BadOrMissingTokensGetAnUnauthorizedDisconnect) {
    // An invalid token and a missing token each get exactly this disconnect frame and then a
    // closed socket.
    for (const std::string path : {"/cable?token=nope", "/cable"}) {
        CableClient c(server.ws_url(path));
        ASSERT_TRUE(c.connected());
        ASSERT_TRUE(spin_until([&] { return !c.raw_frames().empty(); }, std::chrono::seconds(10)));
        EXPECT_EQ(c.raw_frames().front(), R"({"type":"disconnect","reason":"unauthorized","reconnect":false})");
        EXPECT_TRUE(c.wait_closed());
    }
}

TEST_F(Cable, ExpiringTokensDisconnectsSignedInClients) {
    auto c = connect(camille);
    // The test endpoint invalidates tokens, and a client that is already connected must then be
    // sent a disconnect that forbids reconnecting.
    ASSERT_EQ(http.request("POST", "/__test__/expire_tokens").status, 204);
    const auto frame = c->wait_for([](const Json& f) { return f.value("type", "") == "disconnect"; });
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)["reconnect"], false);
    EXPECT_TRUE(c->wait_closed());
}

TEST_F(Cable, BrowserOriginsOtherThanTheApplicationsAreRefused) {
    CableClient evil(server.ws_url("/cable?token=" + camille), "https://evil.example");
    EXPECT_FALSE(evil.connected());
    CableClient app(server.ws_url("/cable?token=" + camille), "app://localhost");
    EXPECT_TRUE(app.connected());
}

TEST_F(Cable, NewMessagesArriveSequencedWithUnreadUpdatesOnTheUserStream) {
    const std::string general = channels["général"];
    // Read before posting, so the new message's event must be exactly seq0 + 1.
    const std::int64_t seq0 = http.get(kApi + "/channels/" + general, camille).json()["eventsSeq"];
    auto c = connect(camille);
    subscribe_confirmed(*c, kPresence);
    subscribe_confirmed(*c, stream_of(general));
    // The mention of the subscriber makes the unread update count a mention and mark its
    // notification as mentioned.
    const Json sent = post(lucas, general, "Salut @[Camille Martin](" + camille_id + ") !");

    const auto event = c->wait_message("new_message");
    ASSERT_TRUE(event);
    const Json m = (*event)["message"];
    EXPECT_EQ(m["seq"], seq0 + 1);
    EXPECT_EQ(m["channelId"], general);
    EXPECT_EQ(m["message"]["id"], sent["id"]);

    const auto update = c->wait_message("unread_update");
    ASSERT_TRUE(update);
    const Json u = (*update)["message"];
    EXPECT_EQ(u["channelId"], general);
    EXPECT_GE(u["count"].get<int>(), 1);
    EXPECT_GE(u["mentions"].get<int>(), 1);
    EXPECT_EQ(u["muted"], false);
    EXPECT_EQ(u["lastMessage"]["senderName"], "Lucas Bernard");
    // The preview shows the mention token as its bare label.
    EXPECT_EQ(u["lastMessage"]["preview"], "Salut Camille Martin !");
    EXPECT_EQ(u["notification"]["senderId"], sent["senderId"]);
    EXPECT_EQ(u["notification"]["mentioned"], true);
}

TEST_F(Cable, MessagesForOneUserReachOnlyThatUser) {
    // Mentioning someone outside a channel makes a prompt that only the author sees.
    const std::string produit = channels["produit"];
    const std::string ines_id = http.get(kApi + "/me", sign_in(http, "ines@norvex.test").access).json()["id"];
    auto mine = connect(camille);
    auto theirs = connect(lucas);
    subscribe_confirmed(*mine, stream_of(produit));
    subscribe_confirmed(*theirs, stream_of(produit));
    // The sequence number is read just before posting, so the catch-up page below covers only this
    // post and what it caused.
    const std::int64_t seq0 = http.get(kApi + "/channels/" + produit, lucas).json()["eventsSeq"];
    post(camille, produit, "Il faudrait l'avis de @[Inès Petit](" + ines_id + ")");

    const auto prompt = mine->wait_for([](const Json& f) {
        return f.contains("message") && f["message"].value("type", "") == "new_message" &&
               f["message"]["message"]["messageType"] == "system";
    });
    ASSERT_TRUE(prompt);
    const Json block = (*prompt)["message"]["message"]["blocks"][0];
    EXPECT_EQ(block["type"], "mention_invite");
    EXPECT_EQ(block["actorName"], "Inès Petit");
    EXPECT_EQ((*prompt)["message"]["message"]["metadata"]["visibleTo"], camille_id);

    // The other member gets the post itself, then nothing more within 800 ms, and the system
    // prompt is also missing from their catch-up page.
    ASSERT_TRUE(theirs->wait_message("new_message"));
    EXPECT_FALSE(theirs->wait_message("new_message", std::chrono::milliseconds(800)));
    const Json page = http.get(kApi + "/channels/" + produit + "/events?since_seq=" + std::to_string(seq0), lucas).json();
    for (const auto& e : page["events"]) EXPECT_NE(e["message"].value("messageType", ""), "system");

    // Answering "add" brings the person in and removes the prompt.
    const std::string base = kApi + "/channels/" + produit + "/messages/" + (*prompt)["message"]["message"]["id"].get<std::string>();
    // Each step checks a status: an unknown block_id gives 404, the real one gives 200 and a
    // member_joined event, and repeating it gives 409.
    EXPECT_EQ(http.send_json("POST", base + "/interactions", {{"block_id", "nope"}, {"action_id", "add"}}, camille).status, 404);
    ASSERT_EQ(http.send_json("POST", base + "/interactions", {{"block_id", block["block_id"]}, {"action_id", "add"}}, camille).status, 200);
    EXPECT_TRUE(theirs->wait_message("member_joined"));
    EXPECT_EQ(http.send_json("POST", base + "/interactions", {{"block_id", block["block_id"]}, {"action_id", "add"}}, camille).status, 409);
}

TEST_F(Cable, TypingAndPresenceActionsReachOthers) {
    const std::string general = channels["général"];
    auto mine = connect(camille);
    auto theirs = connect(lucas);
    subscribe_confirmed(*theirs, kPresence);
    subscribe_confirmed(*theirs, stream_of(general));
    subscribe_confirmed(*mine, kPresence);
    // Actions are sent on a subscription's identifier text, so typing goes to the channel stream
    // and status changes go to presence.
    const std::string channel_id = identifier_text(stream_of(general));
    subscribe_confirmed(*mine, stream_of(general));

    mine->perform(channel_id, {{"action", "typing"}});
    const auto typing = theirs->wait_message("typing");
    ASSERT_TRUE(typing);
    EXPECT_EQ((*typing)["message"]["userId"], camille_id);
    EXPECT_EQ((*typing)["message"]["userName"], "Camille Martin");

    const std::string presence = identifier_text(kPresence);
    mine->perform(presence, {{"action", "set_away"}});
    auto away = theirs->wait_for([&](const Json& f) {
        return f.contains("message") && f["message"].value("type", "") == "presence_update" && f["message"]["userId"] == camille_id &&
               f["message"]["status"] == "away";
    });
    EXPECT_TRUE(away);
    mine->perform(presence, {{"action", "update_custom_status"}, {"emoji", "🏠"}, {"text", "Télétravail"}});
    const auto status = theirs->wait_message("status_update");
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["message"]["emoji"], "🏠");
    EXPECT_EQ((*status)["message"]["text"], "Télétravail");
    // The heartbeat alone changes nothing checked here; set_available must bring an online
    // presence_update.
    mine->perform(presence, {{"action", "heartbeat"}});
    mine->perform(presence, {{"action", "set_available"}});
    EXPECT_TRUE(theirs->wait_for([&](const Json& f) {
        return f.contains("message") && f["message"].value("type", "") == "presence_update" && f["message"]["status"] == "online";
    }));
}

TEST_F(Cable, CatchUpComesInPagesAndAsksForAResetWhenEventsAreGone) {
    const std::string general = channels["général"];
    const std::int64_t seq0 = http.get(kApi + "/channels/" + general, camille).json()["eventsSeq"];
    for (int i = 0; i < 3; ++i) post(camille, general, "m" + std::to_string(i));
    const std::string events = kApi + "/channels/" + general + "/events?since_seq=";
    // Pages start after since_seq: from seq0 with limit 2 they hold seq0 + 1 and seq0 + 2 with
    // hasMore, and from seq0 + 2 only the third post, "m2".
    const Json page1 = http.get(events + std::to_string(seq0) + "&limit=2", camille).json();
    ASSERT_EQ(page1["events"].size(), 2u);
    EXPECT_TRUE(page1["hasMore"]);
    EXPECT_FALSE(page1["resetRequired"]);
    EXPECT_EQ(page1["events"][0]["seq"], seq0 + 1);
    const Json page2 = http.get(events + std::to_string(seq0 + 2) + "&limit=2", camille).json();
    ASSERT_EQ(page2["events"].size(), 1u);
    EXPECT_FALSE(page2["hasMore"]);
    EXPECT_EQ(page2["events"][0]["message"]["content"], "m2");

    // Nine posts after seq0 with six kept means seq0 + 1 to seq0 + 3 are gone, so catching up from
    // seq0 requires a reset.
    for (int i = 0; i < 6; ++i) post(camille, general, "n" + std::to_string(i));
    EXPECT_TRUE(http.get(events + std::to_string(seq0), camille).json()["resetRequired"]) << "only 6 events are kept";
    EXPECT_TRUE(http.get(events + std::to_string(seq0 + 100), camille).json()["resetRequired"]) << "a number the server never gave";
    const std::int64_t now = http.get(kApi + "/channels/" + general, camille).json()["eventsSeq"];
    // Asking from the current sequence is valid and returns an empty page.
    const Json current = http.get(events + std::to_string(now), camille).json();
    EXPECT_FALSE(current["resetRequired"]);
    EXPECT_TRUE(current["events"].empty());
}

// Expects activity start, then the agent's reply containing a markdown table row "|---|" and a
// mention token of the author, then activity end.
TEST_F(Cable, AgentsAnswerDirectMessagesShowingTheirActivity) {
    const std::string dm = channels["Aria"];
    auto c = connect(camille);
    subscribe_confirmed(*c, stream_of(dm));
    post(camille, dm, "Peux-tu me faire un tableau comparatif des offres ?");
    const auto activity = c->wait_message("agent_activity");
    ASSERT_TRUE(activity);
    EXPECT_EQ((*activity)["message"]["agentName"], "Aria");
    const auto reply = c->wait_for([](const Json& f) {
        return f.contains("message") && f["message"].value("type", "") == "new_message" &&
               f["message"]["message"]["messageType"] == "agent_response";
    });
    ASSERT_TRUE(reply);
    const std::string content = (*reply)["message"]["message"]["content"];
    EXPECT_NE(content.find("|---|"), std::string::npos) << content;
    EXPECT_NE(content.find("@[Camille Martin](" + camille_id + ")"), std::string::npos);
    EXPECT_TRUE(c->wait_message("agent_activity_end"));
}

TEST_F(Cable, TestControlsInjectEventsAndDropConnections) {
    const std::string general = channels["général"];
    auto c = connect(camille);
    subscribe_confirmed(*c, stream_of(general));
    const HttpResult injected = http.send_json("POST", "/__test__/inject",
                                               {{"channel_id", general}, {"event", {{"type", "channel_updated"}, {"channel", {{"topic", "Injecté"}}}}}});
    ASSERT_EQ(injected.status, 200);
    const auto e = c->wait_message("channel_updated");
    ASSERT_TRUE(e);
    // The event arrives with the same sequence number the inject endpoint returned.
    EXPECT_EQ((*e)["message"]["seq"], injected.json()["seq"]);
    EXPECT_EQ(http.request("POST", "/__test__/drop_connections").status, 200);
    EXPECT_TRUE(c->wait_closed());
}
