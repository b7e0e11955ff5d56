// Pure rules of the server: command line, text helpers, identifiers and path decoding.
#include <gtest/gtest.h>

#include "http/router.hpp"
#include "options.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

using namespace norvex::dev;

// std::get throws if parse_options returned an error or help instead of Options, so a wrong
// alternative fails the test rather than reading a bad value.
TEST(Options, DefaultsListenOnLoopbackWithTheDemoSeed) {
    const auto r = parse_options({});
    const Options& o = std::get<Options>(r);
    EXPECT_EQ(o.host, "127.0.0.1");
    EXPECT_EQ(o.seed, SeedKind::Demo);
    EXPECT_FALSE(o.test_controls);
}

// Mixes the "--name=value" and "--name value" forms, and shows that a port of 0 is accepted and
// that ":memory:" is taken as it stands.
TEST(Options, ReadsEveryOptionInBothSpellings) {
    const auto r = parse_options({"--host=0.0.0.0", "--port", "0", "--data", ":memory:", "--seed=minimal",
                                  "--token-lifetime", "60", "--test-controls", "--delay-scale", "0.5",
                                  "--event-retention=7"});
    const Options& o = std::get<Options>(r);
    EXPECT_EQ(o.host, "0.0.0.0");
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.data, ":memory:");
    EXPECT_EQ(o.seed, SeedKind::Minimal);
    EXPECT_EQ(o.token_lifetime_s, 60);
    EXPECT_TRUE(o.test_controls);
    EXPECT_DOUBLE_EQ(o.delay_scale, 0.5);
    EXPECT_EQ(o.event_retention, 7);
}

// Covers a port past range, a port with trailing junk (not read as 12), a zero lifetime, a value
// missing at the end, an unknown flag, a negative scale and a value given to a plain flag; args[0]
// names the failing case.
TEST(Options, RefusesBadValuesWithAMessage) {
    const std::vector<std::vector<std::string>> bad = {
        {"--port", "70000"}, {"--port", "12ab"}, {"--seed", "full"}, {"--token-lifetime", "0"},
        {"--data"},          {"--unknown"},      {"--delay-scale", "-1"}, {"--test-controls=yes"}};
    for (const auto& args : bad) {
        const auto r = parse_options(args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(r)) << args[0];
        EXPECT_FALSE(std::get<UsageError>(r).message.empty());
    }
    // Help is a third alternative, neither Options nor UsageError.
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse_options({"--help"})));
}

TEST(MessagePreview, ReplacesTokensByLabelsAndDropsMarkup) {
    // Each sigil[label](id) token becomes its label, and the "**", backtick and ">" markup is
    // dropped; the double space and the newline come out as single spaces.
    EXPECT_EQ(message_preview("**Bonjour** @[Camille Martin](0a1b-2c)  !\n> cité"), "Bonjour Camille Martin ! cité");
    EXPECT_EQ(message_preview("`code` #[général](abc-123) et +[Bail.pdf](ff00)"), "code général et Bail.pdf");
}

TEST(MessagePreview, CutsAtEightyCharactersWithAnEllipsis) {
    const std::string eighty(80, 'a');
    EXPECT_EQ(message_preview(eighty), eighty);
    // 81 characters are cut to 79 plus one ellipsis character, so the preview is still 80
    // characters long.
    EXPECT_EQ(message_preview(eighty + "b"), std::string(79, 'a') + "\u2026");
    // Counted in characters, not bytes.
    std::string accents;
    // Each "é" is two bytes in UTF-8, so this is 162 bytes; cutting by bytes would give a
    // different character count.
    for (int i = 0; i < 81; ++i) accents += "é";
    EXPECT_EQ(utf8_length(message_preview(accents)), 80u);
}

TEST(MentionTokens, FindsActorsDocumentsAndChannelsButNotLookAlikes) {
    // The upper-case id "XYZ", the token without a sigil and the one without a closing parenthesis
    // are all rejected; the three accepted tokens come back in text order.
    const auto t = mention_tokens("@[Léa](ab-12) +[Doc](cd34) #[tech](ef) @[x](XYZ) [y](12) @[z](12");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].sigil, '@');
    EXPECT_EQ(t[0].label, "Léa");
    EXPECT_EQ(t[0].id, "ab-12");
    EXPECT_EQ(t[1].sigil, '+');
    EXPECT_EQ(t[2].sigil, '#');
}

TEST(FoldForSearch, IgnoresCaseAndAccents) {
    // Compares two folded strings with each other, not with a fixed output, so the exact folded
    // form can change without breaking this test.
    EXPECT_EQ(fold_for_search("Été À Noël"), fold_for_search("ete a noel"));
    EXPECT_NE(fold_for_search("bail"), fold_for_search("ball"));
}

TEST(Crypto, PkceS256MatchesTheRfcExample) {
    EXPECT_EQ(pkce_s256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    EXPECT_TRUE(is_valid_pkce_verifier("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
    EXPECT_FALSE(is_valid_pkce_verifier("short"));
    EXPECT_FALSE(is_valid_pkce_verifier(std::string(43, '!')));
}

TEST(Crypto, IdentifiersAreLowerCaseUuids) {
    crypto_init();
    // crypto_init runs before uuid_v4 is used.
    EXPECT_TRUE(is_uuid(uuid_v4()));
    EXPECT_EQ(uuid_from_name("x"), uuid_from_name("x"));
    EXPECT_NE(uuid_from_name("x"), uuid_from_name("y"));
    // Upper-case hex is refused, and so is a last group one digit short.
    EXPECT_FALSE(is_uuid("6C92B1C0-88A2-870A-A281-A77051D1596D"));
    EXPECT_FALSE(is_uuid("6c92b1c0-88a2-870a-a281-a77051d1596"));
}

TEST(Instants, WriteMillisecondsWithZAndReadBack) {
    // Three fractional digits and a trailing Z are written even when they are zero.
    EXPECT_EQ(iso_from_ms(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(iso_from_ms(1700000000123), "2023-11-14T22:13:20.123Z");
    EXPECT_EQ(ms_from_iso("2023-11-14T22:13:20.123Z"), 1700000000123);
}

TEST(SplitPath, DecodesSegmentsAndRefusesBrokenOnes) {
    // The trailing slash yields no empty last segment, and each escape is decoded after the split.
    const auto ok = split_path("/a/%F0%9F%91%8D/c/");
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, (std::vector<std::string>{"a", "\xF0\x9F\x91\x8D", "c"}));
    // A single bad segment makes the whole path fail as an empty optional.
    EXPECT_FALSE(split_path("/a/%FF"));   // not UTF-8
    EXPECT_FALSE(split_path("/a/%00b"));  // NUL byte
    EXPECT_FALSE(split_path("/a/%zz"));   // bad escape
}

TEST(Router, MatchesIdentifiersOnlyWhenTheyAreUuids) {
    Router r;
    r.add("GET", "/channels/{id}", Auth::Bearer, [](Request&) { return Response::no_content(); });
    const std::string id = "6c92b1c0-88a2-870a-a281-a77051d1596d";
    EXPECT_NE(r.find("GET", {"channels", id}).route, nullptr);
    // {id} matches only UUID text, so an injected-looking segment finds no route.
    EXPECT_EQ(r.find("GET", {"channels", "1 OR 1=1"}).route, nullptr);
    const auto other = r.find("DELETE", {"channels", id});
    EXPECT_EQ(other.route, nullptr);
    // A path that matches only under another method still gives a null route, but other_method
    // lets the caller tell it apart from an unknown path.
    EXPECT_TRUE(other.other_method);
}
