// Sign-in over real HTTP: authorization page, PKCE code exchange, refresh rotation, bearer rules.
#include <gtest/gtest.h>

#include <regex>

#include "live_server.hpp"

using namespace norvex::dev;
using namespace norvex::dev::test;

namespace {
// Used unencoded as the redirect_uri in token requests and as the expected Location prefix. The
// authorize URLs below spell the same address percent-encoded by hand, so changing it means
// changing those strings too.
const std::string kRedirect = "http://127.0.0.1:53682/callback";

// Posts an authorization_code grant as JSON and returns the parsed body whatever the status, since
// error answers also carry a JSON body. Callers pass status to see the HTTP code. The defaults let
// a test change only the redirect or only the client.
Json exchange(HttpClient& http, const std::string& code, const std::string& verifier,
              const std::string& redirect = kRedirect, const std::string& client = "norvex-desktop", int* status = nullptr) {
    const HttpResult r = http.send_json("POST", "/oauth/token",
                                        Json{{"grant_type", "authorization_code"}, {"code", code}, {"client_id", client},
                                             {"redirect_uri", redirect}, {"code_verifier", verifier}});
    if (status != nullptr) *status = r.status;
    return r.json();
}

// Returns the raw HttpResult rather than JSON so a test can check the status before it reads the
// body.
HttpResult refresh(HttpClient& http, const std::string& token) {
    return http.send_json("POST", "/oauth/token",
                          Json{{"grant_type", "refresh_token"}, {"refresh_token", token}, {"client_id", "norvex-desktop"}});
}

// Finds a hidden field's value on the consent page, but only when the markup has name="..."
// immediately followed by value="...". The name goes into the pattern unescaped, so it must
// contain no regex metacharacters. Returns an empty string when nothing matches, which the ASSERT
// on consent catches.
std::string form_field(const std::string& html, const std::string& name) {
    const std::regex re("name=\"" + name + "\" value=\"([^\"]+)\"");
    std::smatch m;
    return std::regex_search(html, m, re) ? m[1].str() : std::string();
}

// Each test gets its own server. server is declared before http, so it is constructed first and
// base_url() is ready when http is initialised.
class OAuth : public ::testing::Test {
protected:
    LiveServer server;
    HttpClient http{server.base_url()};
};
}  // namespace

TEST_F(OAuth, ConsentPageApprovalRedirectsWithACodeThatSignsIn) {
    const std::string verifier = make_verifier();
    // The challenge sent here is derived from verifier. Only the verifier goes to the token
    // endpoint later. state=xyz must come back unchanged in the redirect.
    const HttpResult page = http.get("/oauth/authorize?client_id=norvex-desktop&redirect_uri=" +
                                     std::string("http%3A%2F%2F127.0.0.1%3A53682%2Fcallback") +
                                     "&response_type=code&scope=read+write&code_challenge=" + challenge_of(verifier) +
                                     "&code_challenge_method=S256&state=xyz");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Autoriser"), std::string::npos);
    EXPECT_NE(page.body.find("Camille Martin"), std::string::npos);
    // The consent token and the user id come from the page's hidden fields and are posted back as
    // the form the page would submit.
    const std::string consent = form_field(page.body, "consent");
    const std::string user = form_field(page.body, "user_id");
    ASSERT_FALSE(consent.empty());

    const HttpResult approved = http.request("POST", "/oauth/authorize",
                                             "consent=" + consent + "&user_id=" + user + "&decision=approve",
                                             {{"Content-Type", "application/x-www-form-urlencoded"}});
    ASSERT_EQ(approved.status, 302);
    const std::string location = approved.headers.at("location");
    // rfind(prefix, 0) == 0 is a starts-with test: the Location must begin with the callback
    // followed directly by ?code=.
    EXPECT_EQ(location.rfind(kRedirect + "?code=", 0), 0u) << location;
    EXPECT_NE(location.find("state=xyz"), std::string::npos);
    EXPECT_NE(approved.headers.at("set-cookie").find("HttpOnly"), std::string::npos);
    // Takes the text between "code=" and the first '&'. For "...callback?code=abc&state=xyz" the
    // start is just after "code=" and the length runs to '&', giving "abc". This relies on code
    // coming before state, which the prefix check above already requires.
    const std::string code = location.substr(location.find("code=") + 5, location.find('&') - location.find("code=") - 5);

    int status = 0;
    // The plain verifier is sent here, not the challenge. The exchange succeeds only if it matches
    // the challenge given at authorization.
    const Json tokens = exchange(http, code, verifier, kRedirect, "norvex-desktop", &status);
    ASSERT_EQ(status, 200) << tokens.dump();
    for (const char* key : {"access_token", "refresh_token", "token_type", "scope", "created_at", "expires_in"})
        EXPECT_TRUE(tokens.contains(key)) << key;
    EXPECT_EQ(tokens["token_type"], "Bearer");
    EXPECT_EQ(tokens["scope"], "read write");
    const HttpResult me = http.get("/norvex/api/v1/me", tokens["access_token"]);
    EXPECT_EQ(me.status, 200);
    // The token's owner must be the account named in the approved form, which ties the code to
    // that consent.
    EXPECT_EQ(me.json()["id"], user);

    // The consent form cannot be replayed.
    const HttpResult again = http.request("POST", "/oauth/authorize", "consent=" + consent + "&user_id=" + user + "&decision=approve",
                                          {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(again.status, 400);
}

TEST_F(OAuth, RefusingConsentRedirectsWithAccessDenied) {
    const HttpResult page = http.get("/oauth/authorize?client_id=norvex-desktop&redirect_uri=http%3A%2F%2F127.0.0.1%3A53682%2Fcallback"
                                     "&response_type=code&code_challenge=" + challenge_of(make_verifier()) +
                                     "&code_challenge_method=S256&state=s1");
    // A refusal needs no user_id. The redirect carries error and the original state but no code.
    const HttpResult denied = http.request("POST", "/oauth/authorize", "consent=" + form_field(page.body, "consent") + "&decision=deny",
                                           {{"Content-Type", "application/x-www-form-urlencoded"}});
    ASSERT_EQ(denied.status, 302);
    EXPECT_EQ(denied.headers.at("location"), kRedirect + "?error=access_denied&state=s1");
}

TEST_F(OAuth, WrongVerifierIsRefusedAndSpendsTheCode) {
    const std::string verifier = make_verifier();
    // authorize is the helper that obtains a code for the given account, bound to this verifier's
    // challenge.
    const std::string code = authorize(http, "camille@norvex.test", verifier);
    int status = 0;
    // A freshly made verifier does not match the challenge, so this attempt must fail.
    const Json refused = exchange(http, code, make_verifier(), kRedirect, "norvex-desktop", &status);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(refused["error"], "invalid_grant");
    // The correct verifier is now refused too, which shows the earlier failed attempt consumed the
    // code.
    exchange(http, code, verifier, kRedirect, "norvex-desktop", &status);
    EXPECT_EQ(status, 400) << "a code must not survive a failed attempt";
}

TEST_F(OAuth, ReusedCodeIsRefusedAndWithdrawsWhatItGave) {
    const std::string verifier = make_verifier();
    const std::string code = authorize(http, "camille@norvex.test", verifier);
    int status = 0;
    const Json first = exchange(http, code, verifier, kRedirect, "norvex-desktop", &status);
    ASSERT_EQ(status, 200);
    const Json second = exchange(http, code, verifier, kRedirect, "norvex-desktop", &status);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(second["error"], "invalid_grant");
    // Reusing a code also revokes the access token from the first, successful exchange.
    EXPECT_EQ(http.get("/norvex/api/v1/me", first["access_token"]).status, 401);
}

TEST_F(OAuth, CodeIsBoundToItsRedirectUriAndClient) {
    const std::string verifier = make_verifier();
    int status = 0;
    // Each exchange asks for a fresh code, so the first failure cannot spend the code the second
    // case uses. A redirect that differs only in port gives invalid_grant with 400, while an
    // unknown client gives invalid_client with 401.
    Json r = exchange(http, authorize(http, "camille@norvex.test", verifier), verifier, "http://127.0.0.1:9999/callback",
                      "norvex-desktop", &status);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(r["error"], "invalid_grant");
    r = exchange(http, authorize(http, "camille@norvex.test", verifier), verifier, kRedirect, "someone-else", &status);
    EXPECT_EQ(status, 401);
    EXPECT_EQ(r["error"], "invalid_client");
}

TEST_F(OAuth, RefreshRotatesAndAReplayedRefreshTokenEndsTheSession) {
    const Tokens t1 = sign_in(http, "camille@norvex.test");
    const HttpResult r2 = refresh(http, t1.refresh);
    ASSERT_EQ(r2.status, 200) << r2.body;
    const Json t2 = r2.json();
    EXPECT_NE(t2["access_token"], t1.access);
    EXPECT_NE(t2["refresh_token"], t1.refresh);
    EXPECT_EQ(http.get("/norvex/api/v1/me", t2["access_token"]).status, 200);

    const HttpResult r3 = refresh(http, t2["refresh_token"]);
    ASSERT_EQ(r3.status, 200);
    const Json t3 = r3.json();

    // t1's refresh token was already rotated away twice. Presenting it again must fail and also
    // revoke the newest pair, so t3's access token answers 401 and its refresh token answers 400.
    const HttpResult replay = refresh(http, t1.refresh);
    EXPECT_EQ(replay.status, 400);
    EXPECT_EQ(replay.json()["error"], "invalid_grant");
    EXPECT_EQ(http.get("/norvex/api/v1/me", t3["access_token"]).status, 401);
    EXPECT_EQ(refresh(http, t3["refresh_token"]).status, 400);
}

TEST_F(OAuth, OnlyLoopbackCallbackRedirectsAreAccepted) {
    const std::vector<std::string> refused = {
        "http%3A%2F%2Fevil.example%2Fcallback", "http%3A%2F%2F127.0.0.1%2Fcallback",
        "https%3A%2F%2F127.0.0.1%3A5000%2Fcallback", "http%3A%2F%2F127.0.0.1%3A5000%2Fother",
        "http%3A%2F%2Flocalhost%3A5000%2Fcallback", "http%3A%2F%2F127.0.0.1%3A5000%2Fcallback%3Fx%3D1"};
    for (const auto& uri : refused) {
        const HttpResult r = http.get("/oauth/authorize?client_id=norvex-desktop&redirect_uri=" + uri +
                                      "&response_type=code&code_challenge=" + challenge_of(make_verifier()) +
                                      "&code_challenge_method=S256&test_auto_approve=camille%40norvex.test");
        EXPECT_EQ(r.status, 400) << uri;
        EXPECT_EQ(r.headers.count("location"), 0u) << uri;
    }
}

// Unlike the case above, the redirect here is valid, so each fault is sent back to the client as a
// 302 carrying error and state=q. The cases are: a token response type, the plain method, a
// missing challenge, and an unknown scope.
TEST_F(OAuth, MalformedAuthorizationRequestsAreReportedToTheClient) {
    const std::string base = "/oauth/authorize?client_id=norvex-desktop&redirect_uri=http%3A%2F%2F127.0.0.1%3A53682%2Fcallback&state=q";
    const std::string challenge = "&code_challenge=" + challenge_of(make_verifier());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {base + "&response_type=token" + challenge + "&code_challenge_method=S256", "unsupported_response_type"},
        {base + "&response_type=code" + challenge + "&code_challenge_method=plain", "invalid_request"},
        {base + "&response_type=code&code_challenge_method=S256", "invalid_request"},
        {base + "&response_type=code" + challenge + "&code_challenge_method=S256&scope=admin", "invalid_scope"}};
    for (const auto& [path, error] : cases) {
        const HttpResult r = http.get(path);
        ASSERT_EQ(r.status, 302) << path;
        EXPECT_EQ(r.headers.at("location"), kRedirect + "?error=" + error + "&state=q");
    }
}

TEST_F(OAuth, TokenEndpointErrorsFollowTheStandard) {
    // The cases are: an unsupported grant, a code grant with no code, an unknown refresh token, a
    // numeric client_id, truncated JSON, and an array at the top level. Every one answers 400 with
    // the matching error field.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"grant_type":"password","client_id":"norvex-desktop"})", "unsupported_grant_type"},
        {R"({"grant_type":"authorization_code","client_id":"norvex-desktop"})", "invalid_request"},
        {R"({"grant_type":"refresh_token","client_id":"norvex-desktop","refresh_token":"nope"})", "invalid_grant"},
        {R"({"grant_type":"refresh_token","client_id":42})", "invalid_request"},
        {R"({"grant_type": )", "invalid_request"},
        {R"([1,2])", "invalid_request"}};
    for (const auto& [body, error] : cases) {
        const HttpResult r = http.request("POST", "/oauth/token", body, {{"Content-Type", "application/json"}});
        EXPECT_EQ(r.status, 400) << body;
        EXPECT_EQ(r.json()["error"], error) << body;
    }
}

TEST_F(OAuth, BearerIsRequiredKnownAndUnexpired) {
    EXPECT_EQ(http.get("/norvex/api/v1/channels").status, 401);
    EXPECT_EQ(http.get("/norvex/api/v1/channels", "not-a-token").status, 401);
    const Tokens t = sign_in(http, "lucas@norvex.test");
    EXPECT_EQ(http.get("/norvex/api/v1/channels", t.access).status, 200);
    // Uses a test-only control that expires issued tokens. After it, the token that just worked
    // must answer 401 with error unauthorized.
    ASSERT_EQ(http.request("POST", "/__test__/expire_tokens").status, 204);
    const HttpResult expired = http.get("/norvex/api/v1/channels", t.access);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.json()["error"], "unauthorized");
}

TEST(OAuthLifetime, TokenLifetimeOptionSetsExpiresIn) {
    // The lifetime option sets expires_in directly. created_at is checked against the wall clock
    // in seconds: g_get_real_time gives microseconds, divided by 1000000, with 60 seconds of
    // slack.
    LiveServer server({"--token-lifetime", "90"});
    HttpClient http(server.base_url());
    const Tokens t = sign_in(http, "camille@norvex.test");
    EXPECT_EQ(t.expires_in, 90);
    EXPECT_NEAR(static_cast<double>(t.created_at), static_cast<double>(g_get_real_time() / 1000000), 60.0);
}
