// The REST operations over real HTTP: records, counters, access rules and hostile input.
#include <gtest/gtest.h>

#include "workspace_test.hpp"

using namespace norvex::dev;
using namespace norvex::dev::test;

namespace {

// Builds on the inherited http client, kApi, ch() name lookup and the camille and lucas tokens,
// and adds a third account.
class Rest : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        // The base SetUp must run first because it provides the http client used to sign in. The
        // tests below expect this account to be outside the produit channel.
        ines = sign_in(http, "ines@norvex.test").access;
    }
    // Returns the whole counts record. It holds unreadCounts and mentionCounts, each keyed by
    // channel id.
    Json unread(const std::string& token) { return http.get(kApi + "/unread_counts", token).json(); }
    Json post(const std::string& token, const std::string& channel, const Json& body) {
        const HttpResult r = http.send_json("POST", kApi + "/channels/" + channel + "/messages", body, token);
        EXPECT_EQ(r.status, 201) << r.body;
        return r.json();
    }
    // Counts top-level messages in a single page of up to 200. This is enough to detect any stored
    // message in these tests.
    std::int64_t message_count(const std::string& channel) {
        return static_cast<std::int64_t>(http.get(kApi + "/channels/" + channel + "/messages?limit=200", camille).json()["messages"].size());
    }

    std::string ines;
};
}  // namespace

TEST_F(Rest, ListsCarryTheRecordsTheClientReads) {
    const Json list = http.get(kApi + "/channels", camille).json()["channels"];
    ASSERT_FALSE(list.empty());
    for (const auto& c : list) {
        for (const char* key : {"id", "name", "channelType", "createdAt", "memberRole", "notificationPreference", "isFavorite"})
            EXPECT_TRUE(c.contains(key)) << key;
        // Direct conversations never appear in the channel list. They come only from the directs
        // endpoint, where the seed holds two, each naming the other member.
        EXPECT_NE(c["channelType"], "direct");
    }
    const Json directs = http.get(kApi + "/directs", camille).json()["channels"];
    ASSERT_EQ(directs.size(), 2u);
    for (const auto& d : directs) {
        EXPECT_EQ(d["channelType"], "direct");
        EXPECT_TRUE(d.contains("otherMemberId"));
    }
    const Json config = http.get(kApi + "/oauth_config").json();
    EXPECT_EQ(config["clientId"], "norvex-desktop");
    EXPECT_EQ(config["cableUrl"], "/cable");
}

TEST_F(Rest, SnapshotHoldsChannelHistoryReadCursorAndSequence) {
    const Json snap = http.get(kApi + "/channels/" + ch("général"), camille).json();
    EXPECT_EQ(snap["channel"]["id"], ch("général"));
    // Three top-level messages are returned. The first has one thread reply, which is fetched
    // separately through parent_id and points back to it.
    ASSERT_EQ(snap["messages"].size(), 3u) << "thread replies stay out of the main list";
    EXPECT_FALSE(snap["hasMore"]);
    EXPECT_TRUE(snap["lastReadMessageId"].is_string());
    EXPECT_TRUE(snap["eventsSeq"].is_number_integer());
    const Json first = snap["messages"][0];
    for (const char* key : {"id", "channelId", "senderId", "senderName", "senderType", "content", "messageType", "createdAt",
                            "threadRepliesCount", "reactions", "attachments"})
        EXPECT_TRUE(first.contains(key)) << key;
    EXPECT_EQ(first["threadRepliesCount"], 1);
    EXPECT_EQ(first["pinned"], true);
    EXPECT_EQ(first["reactions"][0]["count"], 2);
    EXPECT_EQ(snap["messages"][2]["attachments"][0]["contentType"], "image/png");
    const Json replies = http.get(kApi + "/channels/" + ch("général") + "/messages?parent_id=" + first["id"].get<std::string>(), camille).json();
    ASSERT_EQ(replies["messages"].size(), 1u);
    EXPECT_EQ(replies["messages"][0]["parentId"], first["id"]);
}

TEST_F(Rest, CountersFollowSendingAndMarkingRead) {
    const std::string general = ch("général");
    // The counts are read first because the seed decides the starting values. The assertions check
    // only the increase of one.
    const std::int64_t before = unread(camille)["unreadCounts"][general];
    const std::int64_t mentions_before = unread(camille)["mentionCounts"][general];
    // The @[name](id) form in the content records the id as a mention. The client_id is echoed
    // back on the stored message.
    const Json m = post(lucas, general, {{"content", "Question pour @[Camille Martin](" + camille_id + ") : on valide ?"},
                                         {"client_id", "0d6f2c64-97e4-4b8a-9f7c-3c1f1d2b8a11"}});
    EXPECT_EQ(m["clientId"], "0d6f2c64-97e4-4b8a-9f7c-3c1f1d2b8a11");
    EXPECT_EQ(m["mentionedActorIds"][0], camille_id);
    EXPECT_EQ(unread(camille)["unreadCounts"][general], before + 1);
    EXPECT_EQ(unread(camille)["mentionCounts"][general], mentions_before + 1);
    EXPECT_EQ(unread(lucas)["unreadCounts"][general], 0) << "the author has read up to their own message";

    // Marking m as read clears both counts and moves the channel's read cursor to m.
    const HttpResult read = http.send_json("POST", kApi + "/channels/" + general + "/mark_read", {{"message_id", m["id"]}}, camille);
    ASSERT_EQ(read.status, 200) << read.body;
    EXPECT_EQ(unread(camille)["unreadCounts"][general], 0);
    EXPECT_EQ(unread(camille)["mentionCounts"][general], 0);
    EXPECT_EQ(http.get(kApi + "/channels/" + general, camille).json()["lastReadMessageId"], m["id"]);
}

// Regression: a send retried with the same client id must not post twice.
TEST_F(Rest, RetriedSendWithTheSameClientIdIsStoredOnce) {
    const Json body{{"content", "Une seule fois"}, {"client_id", "5b7e9a52-0000-4000-8000-000000000001"}};
    const Json a = post(lucas, ch("général"), body);
    // The same body is sent again, client_id included. The reply must name the message already
    // stored, not a new one.
    const HttpResult again = http.send_json("POST", kApi + "/channels/" + ch("général") + "/messages", body, lucas);
    EXPECT_EQ(again.json()["id"], a["id"]);
}

TEST_F(Rest, MessagesPageBackwardsWithBeforeAndLimit) {
    for (int i = 0; i < 5; ++i) post(camille, ch("produit"), {{"content", "Note " + std::to_string(i)}});
    // After five notes, limit=2 returns the two newest in ascending order, Note 3 then Note 4,
    // with hasMore set. Asking before Note 3 returns four messages ending with Note 2, which are
    // Note 0 to Note 2 plus one earlier message, and hasMore is false.
    const Json newest = http.get(kApi + "/channels/" + ch("produit") + "/messages?limit=2", camille).json();
    ASSERT_EQ(newest["messages"].size(), 2u);
    EXPECT_TRUE(newest["hasMore"]);
    EXPECT_EQ(newest["messages"][1]["content"], "Note 4");
    const Json older = http.get(kApi + "/channels/" + ch("produit") + "/messages?limit=10&before=" +
                                    newest["messages"][0]["id"].get<std::string>(), camille).json();
    ASSERT_EQ(older["messages"].size(), 4u);
    EXPECT_FALSE(older["hasMore"]);
    EXPECT_EQ(older["messages"][3]["content"], "Note 2");
}

TEST_F(Rest, UnknownIdsAnswer404AndForeignPrivateChannels403) {
    const std::string unknown = "00000000-0000-4000-8000-000000000000";
    EXPECT_EQ(http.get(kApi + "/channels/" + unknown, camille).status, 404);
    // A malformed id answers 404 like an unknown one, so both shapes of bad id get the same
    // status.
    EXPECT_EQ(http.get(kApi + "/channels/not-an-id", camille).status, 404);
    EXPECT_EQ(http.get(kApi + "/missions/" + unknown, camille).status, 404);
    EXPECT_EQ(http.send_json("PATCH", kApi + "/channels/" + ch("général") + "/messages/" + unknown, {{"content", "x"}}, camille).status, 404);
    // A private channel the account does not belong to answers 403 with error forbidden, for
    // reading and for posting.
    const HttpResult foreign = http.get(kApi + "/channels/" + ch("produit"), ines);
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.json()["error"], "forbidden");
    EXPECT_EQ(http.send_json("POST", kApi + "/channels/" + ch("produit") + "/messages", {{"content", "intrus"}}, ines).status, 403);
}

TEST_F(Rest, WritingInAPublicChannelJoinsIt) {
    const std::string id = http.send_json("POST", kApi + "/channels", {{"name", "ouvert"}, {"channel_type", "public"}}, camille).json()["id"];
    // A public channel can be read without membership. Posting in it adds the writer, as the
    // channel list then shows.
    EXPECT_EQ(http.get(kApi + "/channels/" + id, ines).status, 200) << "public channels can be read by anyone";
    post(ines, id, {{"content", "Bonjour !"}});
    bool listed = false;
    // The list is copied into a Json so the loop iterates over a value it holds.
    for (const auto& c : Json(http.get(kApi + "/channels", ines).json()["channels"])) listed = listed || c["id"] == id;
    EXPECT_TRUE(listed);
}

TEST_F(Rest, MalformedInputIsRefusedWith400AndStoresNothing) {
    const std::string url = kApi + "/channels/" + ch("général") + "/messages";
    const std::int64_t before = message_count(ch("général"));
    // The bodies are: truncated JSON, an array, a numeric content, an empty content,
    // attachment_ids as a string, a parent_id that is not an id, and the remaining cases. Each
    // must answer 400 with an error field.
    const std::vector<std::string> bodies = {
        "{\"content\": ",           "[\"content\"]",          "{\"content\": 42}",
        "{\"content\": \"\"}",      "{\"content\": \"x\", \"attachment_ids\": \"abc\"}",
        "{\"content\": \"x\", \"parent_id\": \"1; DROP TABLE messages\"}",
        "{\"content\": \"\xff\xfe\"}", "null"};
    for (const auto& body : bodies) {
        const HttpResult r = http.request("POST", url, body, {{"Authorization", "Bearer " + camille}});
        EXPECT_EQ(r.status, 400) << body;
        EXPECT_TRUE(r.json().contains("error")) << body;
    }
    // The message count is unchanged, which shows none of the refused bodies stored anything.
    EXPECT_EQ(message_count(ch("général")), before);
    EXPECT_EQ(http.send_json("PATCH", kApi + "/settings", {{"dnd_enabled", "yes"}}, camille).status, 400);
    // The settings must reject a non-boolean flag and an hour outside 0 to 23. The events endpoint
    // answers 400 when called without a query, and a non-numeric limit is refused too.
    EXPECT_EQ(http.send_json("PATCH", kApi + "/settings", {{"dnd_start", "25:00"}}, camille).status, 400);
    EXPECT_EQ(http.get(kApi + "/channels/" + ch("général") + "/events", camille).status, 400);
    EXPECT_EQ(http.get(kApi + "/channels/" + ch("général") + "/messages?limit=abc", camille).status, 400);
}

TEST_F(Rest, SqlMetacharactersAreStoredAndSearchedAsPlainText) {
    // Quotes, a statement separator, a comment marker, %, _, and a backslash must all come back
    // exactly as sent, in the post reply and in the listing.
    const std::string nasty = "Robert'); DROP TABLE messages;-- 100% _sûr_ \"ok\" \\";
    const Json m = post(camille, ch("général"), {{"content", nasty}});
    EXPECT_EQ(m["content"], nasty);
    const Json again = http.get(kApi + "/channels/" + ch("général") + "/messages?limit=1", camille).json();
    EXPECT_EQ(again["messages"][0]["content"], nasty);
    const HttpResult created = http.send_json("POST", kApi + "/channels",
                                              {{"name", "o'neil\"; --"}, {"channel_type", "public"}}, camille);
    ASSERT_EQ(created.status, 201);
    EXPECT_EQ(created.json()["name"], "o'neil\"; --");
    // '%' is not a wildcard: only the message holding it matches.
    const Json hits = http.get(kApi + "/messages/search?q=100%25", camille).json();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["id"], m["id"]);
    // %25%25 decodes to "%%". If % acted as a wildcard this would match every message, so zero
    // hits shows it is taken literally.
    EXPECT_EQ(http.get(kApi + "/messages/search?q=%25%25", camille).json().size(), 0u);
}

TEST_F(Rest, OversizedBodiesAnswer413AndTheServerCarriesOn) {
    // The content is 1100 × 1024 = 1,126,400 bytes, just above the 1 MiB limit of 1,048,576 bytes.
    const std::string big = "{\"content\": \"" + std::string(1100 * 1024, 'a') + "\"}";
    const HttpResult r = http.request("POST", kApi + "/channels/" + ch("général") + "/messages", big,
                                      {{"Authorization", "Bearer " + camille}});
    EXPECT_EQ(r.status, 413);
    const HttpResult upload = http.multipart("POST", kApi + "/uploads", "file", "big.bin", "application/octet-stream",
                                             std::string(26 * 1024 * 1024, 'x'), camille);
    EXPECT_EQ(upload.status, 413);
    // After both refusals the same server still answers a normal request.
    EXPECT_EQ(http.get(kApi + "/me", camille).status, 200);
}

TEST_F(Rest, UploadedFilesAreAttachedAndServedToThoseWhoMaySeeThem) {
    // The uploaded name has leading ../ parts. The stored name keeps only the final part and
    // leaves the angle brackets as they are.
    const HttpResult up = http.multipart("POST", kApi + "/uploads", "file", "../../notes<1>.txt", "text/plain", "bonjour", camille);
    ASSERT_EQ(up.status, 201) << up.body;
    const std::string id = up.json()["id"];
    EXPECT_EQ(up.json()["name"], "notes<1>.txt") << "no directories in stored names";
    const Json m = post(camille, ch("produit"), {{"content", "Le fichier"}, {"attachment_ids", {id}}});
    ASSERT_EQ(m["attachments"].size(), 1u);
    EXPECT_EQ(m["attachments"][0]["attachableId"], id);

    // lucas can fetch the file through its attachment to produit. The reply carries nosniff.
    const HttpResult file = http.get("/documents/files/" + id, lucas);
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, "bonjour");
    EXPECT_EQ(file.headers.at("x-content-type-options"), "nosniff");
    EXPECT_EQ(http.get(m["attachments"][0]["url"]).status, 200) << "the signed link works without a token";
    // A signed-in account outside the channel gets 404, not 403.
    EXPECT_EQ(http.get("/documents/files/" + id, ines).status, 404) << "not a member of the channel";
    const HttpResult anonymous = http.get("/documents/files/" + id);
    // A request without credentials is redirected to the login page with return_to. So is one
    // carrying a signature that does not match.
    EXPECT_EQ(anonymous.status, 302);
    EXPECT_EQ(anonymous.headers.at("location").rfind("/login?return_to=", 0), 0u);
    EXPECT_EQ(http.get("/documents/files/" + id + "?sig=0000", "").status, 302);

    // Someone else's private upload cannot be attached.
    const std::string theirs = http.multipart("POST", kApi + "/uploads", "file", "x.txt", "text/plain", "x", ines).json()["id"];
    const HttpResult refused = http.send_json("POST", kApi + "/channels/" + ch("produit") + "/messages",
                                              {{"content", "vol"}, {"attachment_ids", {theirs}}}, camille);
    EXPECT_EQ(refused.status, 404);
}

TEST_F(Rest, AvatarMustBeARealPicture) {
    // A body that is not a picture is refused with 422 even when labelled image/png.
    EXPECT_EQ(http.multipart("PATCH", kApi + "/me", "user[avatar]", "a.png", "image/png", "<html>", camille).status, 422);
    // The length 16 is passed explicitly so the embedded zero bytes stay in the string. A plain
    // char* constructor would stop at the first one.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const HttpResult ok = http.multipart("PATCH", kApi + "/me", "user[avatar]", "a.png", "image/png", png, camille);
    ASSERT_EQ(ok.status, 200) << ok.body;
    const std::string url = ok.json()["avatarUrl"];
    // The returned avatar URL is fetched without a token.
    EXPECT_EQ(http.get(url).status, 200);
}

TEST_F(Rest, CreatingAnExistingDirectConversationReturnsIt) {
    const std::string lucas_id = http.get(kApi + "/me", lucas).json()["id"];
    // Asking for an existing direct conversation returns it with 200. A new one answers 201, is
    // named after the other participant, and asking again returns that same id.
    const HttpResult r = http.send_json("POST", kApi + "/directs", {{"participant_ids", {lucas_id}}}, camille);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.json()["id"], ch("Lucas Bernard"));
    const std::string ines_id = http.get(kApi + "/me", ines).json()["id"];
    const HttpResult created = http.send_json("POST", kApi + "/directs", {{"participant_ids", {ines_id}}}, camille);
    EXPECT_EQ(created.status, 201);
    EXPECT_EQ(created.json()["name"], "Inès Petit");
    EXPECT_EQ(http.send_json("POST", kApi + "/directs", {{"participant_ids", {ines_id}}}, camille).json()["id"], created.json()["id"]);
}

TEST_F(Rest, ReactionsAndPinsChangeOncePerPerson) {
    const Json m = post(lucas, ch("général"), {{"content", "Réagissez !"}});
    const std::string base = kApi + "/channels/" + ch("général") + "/messages/" + m["id"].get<std::string>();
    // camille reacts twice and ines once. The count of 2 shows a repeat by the same person changes
    // nothing. Removing camille's reaction then leaves one reaction with one actor.
    for (int i = 0; i < 2; ++i) http.send_json("POST", base + "/reactions", {{"emoji", "👍"}}, camille);
    http.send_json("POST", base + "/reactions", {{"emoji", "👍"}}, ines);
    Json after = http.get(kApi + "/channels/" + ch("général") + "/messages?limit=1", camille).json()["messages"][0];
    EXPECT_EQ(after["reactions"][0]["count"], 2);
    EXPECT_EQ(http.request("DELETE", base + "/reactions/%F0%9F%91%8D", std::nullopt, {{"Authorization", "Bearer " + camille}}).status, 200);
    after = http.get(kApi + "/channels/" + ch("général") + "/messages?limit=1", camille).json()["messages"][0];
    EXPECT_EQ(after["reactions"][0]["count"], 1);
    EXPECT_EQ(after["reactions"][0]["actorIds"].size(), 1u);

    // Pinning takes no body. The pinned message then heads the channel's pins list.
    ASSERT_EQ(http.send_json("POST", base + "/pin", nullptr, camille).status, 200);
    const Json pins = http.get(kApi + "/channels/" + ch("général") + "/pins", camille).json()["pins"];
    EXPECT_EQ(pins[0]["message"]["id"], m["id"]);
}

TEST_F(Rest, ChannelCreationValidatesAndNewMembersGetAccess) {
    // A blank name and the direct type are malformed and answer 400. A well-formed request whose
    // name clashes with an existing channel is refused with 422 instead.
    EXPECT_EQ(http.send_json("POST", kApi + "/channels", {{"name", "  "}, {"channel_type", "public"}}, camille).status, 400);
    EXPECT_EQ(http.send_json("POST", kApi + "/channels", {{"name", "x"}, {"channel_type", "direct"}}, camille).status, 400);
    EXPECT_EQ(http.send_json("POST", kApi + "/channels", {{"name", "Général"}, {"channel_type", "private"}}, camille).status, 422);
    const HttpResult created = http.send_json("POST", kApi + "/channels", {{"name", "secret"}, {"channel_type", "private"}}, camille);
    ASSERT_EQ(created.status, 201);
    const std::string id = created.json()["id"];
    EXPECT_EQ(created.json()["memberRole"], "owner");
    // The private channel stays closed to ines until the owner adds her. Removing the owner is
    // refused with 403.
    EXPECT_EQ(http.get(kApi + "/channels/" + id, ines).status, 403);
    const std::string ines_id = http.get(kApi + "/me", ines).json()["id"];
    const HttpResult added = http.send_json("POST", kApi + "/channels/" + id + "/add_member", {{"member_id", ines_id}}, camille);
    ASSERT_EQ(added.status, 200);
    EXPECT_EQ(added.json()["member"]["name"], "Inès Petit");
    EXPECT_EQ(http.get(kApi + "/channels/" + id, ines).status, 200);
    EXPECT_EQ(http.request("DELETE", kApi + "/channels/" + id + "/remove_member?member_id=" + camille_id, std::nullopt,
                           {{"Authorization", "Bearer " + camille}}).status, 403) << "the owner stays";
}

TEST_F(Rest, MembershipPreferencesAndFavoritesAreTheUsersOwn) {
    const std::string url = kApi + "/channels/" + ch("général") + "/membership";
    // Each PATCH returns the updated membership. An unknown preference answers 400, an empty
    // section becomes null, and each favorite call flips the flag.
    EXPECT_EQ(http.send_json("PATCH", url, {{"notification_preference", "muted"}}, camille).json()["notificationPreference"], "muted");
    EXPECT_EQ(http.send_json("PATCH", url, {{"notification_preference", "loud"}}, camille).status, 400);
    EXPECT_EQ(http.send_json("PATCH", url, {{"section", "Équipe"}}, camille).json()["section"], "Équipe");
    EXPECT_EQ(http.send_json("PATCH", url, {{"section", ""}}, camille).json()["section"], nullptr);
    EXPECT_EQ(http.send_json("POST", url + "/favorite", nullptr, camille).json()["isFavorite"], true);
    EXPECT_EQ(http.send_json("POST", url + "/favorite", nullptr, camille).json()["isFavorite"], false);
    Json lucas_view;
    for (const auto& c : Json(http.get(kApi + "/channels", lucas).json()["channels"]))
        if (c["id"] == ch("général")) lucas_view = c;
    // lucas still sees the default preference, so these changes belong only to camille's
    // membership.
    EXPECT_EQ(lucas_view["notificationPreference"], "all_messages");
}

TEST_F(Rest, SettingsAreReadAndChangedAsOneRecord) {
    const Json s = http.get(kApi + "/settings", camille).json();
    for (const char* key : {"dndEnabled", "dndStart", "dndEnd", "mentionsBypassDnd", "emailDigestEnabled",
                            "emailDigestInterval", "showMessagePreview"})
        EXPECT_TRUE(s.contains(key)) << key;
    // Keys are read in camelCase and written in snake_case. The later GET shows the interval
    // change was stored.
    const HttpResult r = http.send_json("PATCH", kApi + "/settings",
                                        {{"dnd_enabled", true}, {"dnd_start", "21:30"}, {"email_digest_interval", 240}}, camille);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.json()["dndEnabled"], true);
    EXPECT_EQ(r.json()["dndStart"], "21:30");
    EXPECT_EQ(http.get(kApi + "/settings", camille).json()["emailDigestInterval"], 240);
}

TEST_F(Rest, SearchFindsPeopleMessagesAndDocuments) {
    // include_agents=false leaves bots out of the results. Without it the same query returns the
    // bot.
    const Json people = http.get(kApi + "/actors/search?q=ines&include_agents=false", camille).json();
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0]["displayName"], "Inès Petit");
    EXPECT_EQ(http.get(kApi + "/actors/search?q=aria&include_agents=false", camille).json().size(), 0u);
    EXPECT_EQ(http.get(kApi + "/actors/search?q=aria", camille).json()[0]["actorType"], "bot");
    const Json messages = http.get(kApi + "/messages/search?q=reunion", camille).json();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["channelName"], "général");
    // Messages in a private channel the searcher cannot see are not returned.
    EXPECT_EQ(http.get(kApi + "/messages/search?q=feuille", ines).json().size(), 0u) << "private channel of others";
    const Json docs = http.get(kApi + "/documents/search?q=bail", camille).json();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]["path"], "Siège / Contrats");
}

TEST_F(Rest, DocumentsAreBrowsedFromWorkspacesToFiles) {
    // Browsing goes from the root to one workspace, then to one folder, whose breadcrumb has two
    // levels and which holds one file. An unknown folder id answers 404.
    const Json root = http.get(kApi + "/documents/browse", camille).json();
    ASSERT_EQ(root["entries"].size(), 1u);
    EXPECT_EQ(root["entries"][0]["kind"], "workspace");
    const Json ws = http.get(kApi + "/documents/browse?workspace_id=" + root["entries"][0]["id"].get<std::string>(), camille).json();
    ASSERT_EQ(ws["entries"].size(), 1u);
    const Json folder = http.get(kApi + "/documents/browse?folder_id=" + ws["entries"][0]["id"].get<std::string>(), camille).json();
    EXPECT_EQ(folder["breadcrumb"].size(), 2u);
    ASSERT_EQ(folder["files"].size(), 1u);
    EXPECT_EQ(folder["files"][0]["name"], "Modèle de bail.md");
    EXPECT_EQ(http.get(kApi + "/documents/browse?folder_id=00000000-0000-4000-8000-000000000000", camille).status, 404);
}

TEST_F(Rest, CorsIsAnsweredForTheApplicationAndTheDevelopmentOrigins) {
    // For each allowed origin, the preflight answers 204 and echoes the origin, and the real
    // request echoes it too. Any other origin gets no allow-origin header.
    for (const char* origin : {"app://localhost", "http://localhost:5173"}) {
        const HttpResult pre = http.request("OPTIONS", kApi + "/channels", std::nullopt,
                                            {{"Origin", origin}, {"Access-Control-Request-Method", "POST"},
                                             {"Access-Control-Request-Headers", "authorization, content-type"}});
        EXPECT_EQ(pre.status, 204);
        EXPECT_EQ(pre.headers.at("access-control-allow-origin"), origin);
        EXPECT_NE(pre.headers.at("access-control-allow-headers").find("Authorization"), std::string::npos);
        const HttpResult get = http.request("GET", kApi + "/me", std::nullopt, {{"Origin", origin}, {"Authorization", "Bearer " + camille}});
        EXPECT_EQ(get.headers.at("access-control-allow-origin"), origin);
    }
    const HttpResult other = http.request("GET", kApi + "/me", std::nullopt, {{"Origin", "https://evil.example"}, {"Authorization", "Bearer " + camille}});
    EXPECT_EQ(other.headers.count("access-control-allow-origin"), 0u);
}

TEST_F(Rest, TestControlsFailOrDelayTheNextRequests) {
    // The fault applies to the next count requests on that path. Two answers of 503 are followed
    // by a normal 200.
    ASSERT_EQ(http.send_json("POST", "/__test__/faults", {{"path", kApi + "/channels"}, {"count", 2}, {"status", 503}}).status, 201);
    EXPECT_EQ(http.get(kApi + "/channels", camille).status, 503);
    EXPECT_EQ(http.get(kApi + "/channels", camille).status, 503);
    EXPECT_EQ(http.get(kApi + "/channels", camille).status, 200);
    // A delay fault slows the answer but does not change it.
    ASSERT_EQ(http.send_json("POST", "/__test__/faults", {{"path", kApi + "/me"}, {"delay_ms", 300}}).status, 201);
    EXPECT_EQ(http.get(kApi + "/me", camille).status, 200) << "a late answer is still the right answer";
}

TEST_F(Rest, ResetToSeedForgetsChanges) {
    post(camille, ch("général"), {{"content", "éphémère"}});
    // A reset restores the seed and drops issued tokens. That is why a new token is needed, and
    // why the old one now answers 401.
    ASSERT_EQ(http.request("POST", "/__test__/reset").status, 204);
    const std::string token = sign_in(http, "camille@norvex.test").access;
    EXPECT_EQ(http.get(kApi + "/messages/search?q=ephemere", token).json().size(), 0u);
    EXPECT_EQ(http.get(kApi + "/me", camille).status, 401) << "tokens are data too";
}

TEST(RestOptions, TestControlsAreAbsentUnlessAsked) {
    // The second argument starts the server without test controls. Reset is then unknown, and
    // test_auto_approve is ignored, so the consent page is shown with 200.
    LiveServer server({}, false);
    HttpClient http(server.base_url());
    EXPECT_EQ(http.request("POST", "/__test__/reset").status, 404);
    EXPECT_EQ(http.get("/oauth/authorize?client_id=norvex-desktop&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2Fcallback"
                       "&response_type=code&code_challenge=" + challenge_of(make_verifier()) +
                       "&code_challenge_method=S256&test_auto_approve=camille%40norvex.test").status, 200)
        << "without test controls the page asks, it does not approve";
}

// A body without a length is counted as it arrives and refused past the limit.
TEST(RestLimits, ChunkedBodiesPastTheLimitAnswer413) {
    LiveServer server;
    HttpClient http(server.base_url());
    const std::string token = sign_in(http, "camille@norvex.test").access;
    // The body is sent over a raw socket so that it can carry Transfer-Encoding: chunked with no
    // Content-Length.
    GObjectPtr<GSocketClient> client = adopt(g_socket_client_new());
    // Keeps what follows the first seven characters of the base URL as host and port. In the
    // connect call, 80 is used only when that string names no port.
    const std::string host_port = server.base_url().substr(7);
    GObjectPtr<GSocketConnection> conn =
        adopt(g_socket_client_connect_to_host(client.get(), host_port.c_str(), 80, nullptr, nullptr));
    ASSERT_TRUE(conn);
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(conn.get()));
    const std::string head = "POST /norvex/api/v1/snippets HTTP/1.1\r\nHost: " + host_port +
                             "\r\nAuthorization: Bearer " + token +
                             "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    ASSERT_TRUE(g_output_stream_write_all(out, head.data(), head.size(), nullptr, nullptr, nullptr));
    const std::string piece(256 * 1024, 'a');
    char size_line[32];
    // Each chunk size line is the size in hex: 256 × 1024 = 262,144, written as "40000".
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
    for (int i = 0; i < 6; ++i) {  // 1.5 MiB against a 1 MiB limit
        g_output_stream_write_all(out, size_line, std::strlen(size_line), nullptr, nullptr, nullptr);
        g_output_stream_write_all(out, piece.data(), piece.size(), nullptr, nullptr, nullptr);
        g_output_stream_write_all(out, "\r\n", 2, nullptr, nullptr, nullptr);
    }
    // The zero-length chunk ends the body. The server should already have refused it after passing
    // 1 MiB.
    g_output_stream_write_all(out, "0\r\n\r\n", 5, nullptr, nullptr, nullptr);
    GObjectPtr<GDataInputStream> in = adopt(g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(conn.get()))));
    // Only the status line is read. Its first 12 characters must be HTTP/1.1 413.
    GCharPtr status(g_data_input_stream_read_line(in.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(status);
    EXPECT_EQ(std::string(status.get()).substr(0, 12), "HTTP/1.1 413");
    // A fresh request on the normal client shows the server kept running after the oversized
    // stream.
    EXPECT_EQ(http.get(kApi + "/me", token).status, 200);
}
