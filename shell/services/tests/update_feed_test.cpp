/*
 * Tests the feed-handling functions directly, with no network involved. parseSemanticVersion and
 * compareVersions decide version order, and expandFeedUrl fills markers in the endpoint.
 * readFeedAnswer turns an HTTP status and body into one of three outcomes: an error, an empty
 * optional meaning nothing to install, or an UpdateOffer. offerToJson decides what the page sees,
 * and configuredUpdateFeedSettings builds the shipped settings. Every "newer" expectation is
 * measured against the fixed settings() helper: installed version 0.6.23, target linux-x86_64,
 * bundle type bin.
 */
#include "update_feed.hpp"

#include <gtest/gtest.h>

#include "build_settings.hpp"
#include "semver.hpp"

using namespace norvex::services;

namespace {

UpdateFeedSettings settings() {
  return {.endpoint = "https://releases.example/norvex/latest.json",
          .publicKey = "",
          .currentVersion = "0.6.23",
          .target = "linux-x86_64",
          .bundleType = "bin"};
}

// Builds a feed whose url and signature sit at the top level rather than under `platforms`, so
// readFeedAnswer uses the single-package form; only the version changes between calls.
std::string feedWithVersion(std::string_view version) {
  return R"({"version":")" + std::string(version) +
         R"(","notes":"Fixes","pub_date":"2025-05-01T10:00:00Z","url":"https://r.example/n","signature":"c2ln"})";
}

// Collapses compareVersions to -1, 0 or 1 so the tests depend only on the sign; a result of -7
// becomes -1.
int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each pair covers one precedence rule. A pre-release sorts below its release. Numeric
  // identifiers compare as numbers, so beta.2 < beta.11 and 0.6.9 < 0.6.10. A numeric identifier
  // sorts below an alphanumeric one (alpha.1 < alpha.beta). With an equal prefix, more identifiers
  // sort higher.
  const std::vector<std::pair<const char*, const char*>> ascending = {
      {"0.6.23", "0.6.24"},
      {"0.6.23", "0.7.0"},
      {"0.9.9", "1.0.0"},
      {"1.0.0-alpha", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-rc.1", "1.0.0"},
      {"0.6.9", "0.6.10"},
  };
  for (auto [lower, higher] : ascending) {
    SCOPED_TRACE(std::string(lower) + " < " + higher);
    auto a = parseSemanticVersion(lower), b = parseSemanticVersion(higher);
    ASSERT_TRUE(a && b);
    // Both directions are checked, so the comparison must be antisymmetric and not merely report
    // "different".
    EXPECT_EQ(sign(compareVersions(*a, *b)), -1);
    EXPECT_EQ(sign(compareVersions(*b, *a)), 1);
  }
  // Build metadata takes no part in precedence, so 1.2.3+build.7 compares equal to 1.2.3; both
  // texts are valid, so the optionals are dereferenced unchecked.
  EXPECT_EQ(compareVersions(*parseSemanticVersion("1.2.3+build.7"), *parseSemanticVersion("1.2.3")), 0);
}

TEST(SemanticVersion, RefusesAnythingNotStrictlySemantic) {
  // Rejected forms include missing or extra parts, a leading `v`, and leading zeros in a numeric
  // part or a numeric pre-release identifier. Also rejected: an empty pre-release or build
  // section, an empty identifier between dots, a trailing space, a non-numeric part, and a major
  // above the 64-bit unsigned range.
  for (const char* text : {"", "1", "1.2", "v1.2.3", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3+",
                           "1.2.3-a..b", "1.2.3 ", "1.2.x", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parseSemanticVersion(text)) << text;
  }
  EXPECT_TRUE(parseSemanticVersion("1.2.3-rc.1+exp.sha.5114f85"));
}

TEST(UpdateFeed, MarkersInTheEndpointAreReplaced) {
  auto s = settings();
  // Every occurrence of a marker is replaced, so current_version appears twice in the result.
  EXPECT_EQ(expandFeedUrl("https://r.example/{{target}}/{{bundle_type}}/{{current_version}}?v={{current_version}}", s),
            "https://r.example/linux-x86_64/bin/0.6.23?v=0.6.23");
  // An endpoint without markers comes back unchanged.
  EXPECT_EQ(expandFeedUrl("https://r.example/norvex/latest.json", s), "https://r.example/norvex/latest.json");
  s.currentVersion = "1.0.0+a b";
  // Substituted values are percent-encoded: `+` becomes %2B and the space becomes %20.
  EXPECT_EQ(expandFeedUrl("https://r.example/{{current_version}}", s), "https://r.example/1.0.0%2Ba%20b");
}

TEST(UpdateFeed, StatusCodesDecideBeforeTheBodyIsRead) {
  // 204 is a successful answer with no offer; the empty body is never parsed.
  EXPECT_FALSE(readFeedAnswer(204, "", settings())->has_value());
  // Any status outside 2xx fails, including 199 and the redirect 301, even though the body is a
  // valid feed offering 9.0.0. The status is therefore checked before the body.
  for (int status : {199, 301, 404, 500, 503}) {
    auto answer = readFeedAnswer(status, feedWithVersion("9.0.0"), settings());
    ASSERT_FALSE(answer) << status;
    EXPECT_EQ(answer.error().message, "update endpoint did not respond with a successful status code");
  }
}

TEST(UpdateFeed, OnlyAStrictlyNewerVersionIsOffered) {
  struct Case {
    const char* version;
    bool offered;
  };
  // Against 0.6.23: build metadata does not raise precedence, so 0.6.23+rebuild is not offered.
  // 0.6.24-beta.1 is offered because a pre-release only ranks below its own release. 0.6.23-rc.1
  // ranks below 0.6.23.
  for (auto [version, offered] :
       {Case{"0.6.24", true}, Case{"1.0.0", true}, Case{"0.6.23", false}, Case{"0.6.23+rebuild", false},
        Case{"0.6.22", false}, Case{"0.6.24-beta.1", true}, Case{"0.6.23-rc.1", false}}) {
    SCOPED_TRACE(version);
    auto answer = readFeedAnswer(200, feedWithVersion(version), settings());
    // Every case must succeed; "not offered" is an empty optional, never an error.
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->has_value(), offered);
  }
}

TEST(UpdateFeed, AnOfferCarriesTheReleaseDetailsAndThePageSeesNoPackageAddress) {
  auto answer = readFeedAnswer(200, feedWithVersion("0.7.0"), settings());
  ASSERT_TRUE(answer && answer->has_value());
  const UpdateOffer& offer = **answer;
  EXPECT_EQ(offer.version, "0.7.0");
  EXPECT_EQ(offer.currentVersion, "0.6.23");
  // pub_date becomes the offer's date, and notes becomes its body.
  EXPECT_EQ(offer.date, "2025-05-01T10:00:00Z");
  EXPECT_EQ(offer.body, "Fixes");
  EXPECT_EQ(offer.url, "https://r.example/n");
  EXPECT_EQ(offer.signature, "c2ln");
  // The offer keeps url and signature for the download, but offerToJson leaves them out, so the
  // page only gets version, currentVersion, date and body.
  EXPECT_EQ(
      offerToJson(offer),
      nlohmann::json(
          {{"version", "0.7.0"}, {"currentVersion", "0.6.23"}, {"date", "2025-05-01T10:00:00Z"}, {"body", "Fixes"}}));
  // Without a date or notes the page is told null, not an empty text.
  auto bare = readFeedAnswer(200, R"({"version":"0.7.0","url":"https://r.example/n","signature":"c2ln"})", settings());
  ASSERT_TRUE(bare && bare->has_value());
  EXPECT_EQ(offerToJson(**bare),
            nlohmann::json({{"version", "0.7.0"}, {"currentVersion", "0.6.23"}, {"date", nullptr}, {"body", nullptr}}));
}

TEST(UpdateFeed, PlatformsArePickedByTargetWithThePackageKindFirst) {
  // A platforms object is keyed by target, optionally with a `-bundleType` suffix.
  const std::string feed = R"({"version":"0.7.0","platforms":{
      "linux-aarch64":{"url":"https://r.example/arm","signature":"arm"},
      "linux-x86_64":{"url":"https://r.example/x64","signature":"x64"},
      "linux-x86_64-bin":{"url":"https://r.example/x64-bin","signature":"x64-bin"}}})";
  auto answer = readFeedAnswer(200, feed, settings());
  ASSERT_TRUE(answer && answer->has_value());
  // With bundle type bin, the entry "linux-x86_64-bin" is chosen over the plain "linux-x86_64".
  EXPECT_EQ((*answer)->url, "https://r.example/x64-bin");

  auto other = settings();
  other.bundleType = "deb";
  // There is no "linux-x86_64-deb" key, so the lookup falls back to the plain target entry.
  answer = readFeedAnswer(200, feed, other);
  ASSERT_TRUE(answer && answer->has_value());
  EXPECT_EQ((*answer)->signature, "x64");
  // This feed has no pub_date, so the offer's date stays empty.
  EXPECT_TRUE((*answer)->date.empty());

  other.target = "linux-riscv64";
  // No key matches the target, so the answer is an error whose message names that target.
  answer = readFeedAnswer(200, feed, other);
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().message.find("linux-riscv64"), std::string::npos);
}

TEST(UpdateFeed, BodiesThatAreNotAUsableFeedFailWithAReason) {
  struct Case {
    const char* body;
    const char* reason;
  };
  // The cases follow the order of the checks. JSON parsing comes first, then the object shape, the
  // version's presence, type and syntax, and the package location. Then come the signature, the
  // https scheme, the shape of platforms and its entries, and the type of notes. Each body
  // supplies everything before its failing check, e.g. "v0.7.0" has a url and signature so only
  // the version fails.
  const Case cases[] = {
      {"", "not valid JSON"},
      {"<html>oops</html>", "not valid JSON"},
      {R"({"version":"0.7.0",)", "not valid JSON"},
      {R"(["0.7.0"])", "not a JSON object"},
      {R"({"notes":"x"})", "no `version`"},
      {R"({"version":7})", "`version` is not a text"},
      {R"({"version":"v0.7.0","url":"https://r/x","signature":"s"})", "not a semantic version"},
      {R"({"version":"0.7.0"})", "neither `platforms` nor"},
      {R"({"version":"0.7.0","url":"https://r/x"})", "no `signature`"},
      {R"({"version":"0.7.0","url":"file:///etc/passwd","signature":"s"})", "not an https URL"},
      {R"({"version":"0.7.0","url":"http://r.example/n","signature":"s"})", "not an https URL"},
      {R"({"version":"0.7.0","platforms":[]})", "`platforms` is not an object"},
      {R"({"version":"0.7.0","platforms":{"linux-x86_64":"x"}})", "is not an object"},
      {R"({"version":"0.7.0","notes":5,"url":"https://r/x","signature":"s"})", "`notes` is not a text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto answer = readFeedAnswer(200, c.body, settings());
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().message.find(c.reason), std::string::npos) << answer.error().message;
  }
}

// Endpoint and public key come from build settings; version and bundle type pass through
// unchanged. rfind with position 0 is a prefix test, so the target must begin with "linux-".
TEST(UpdateFeed, TheShippedSettingsComeFromTheBuildSettings) {
  const auto shipped = configuredUpdateFeedSettings("0.6.23", "executable");
  EXPECT_EQ(shipped.endpoint, build_settings::kUpdateEndpoint);
  EXPECT_EQ(shipped.publicKey, build_settings::kUpdatePublicKey);
  EXPECT_EQ(shipped.currentVersion, "0.6.23");
  EXPECT_EQ(shipped.bundleType, "executable");
  EXPECT_EQ(shipped.target.rfind("linux-", 0), 0u);
}
