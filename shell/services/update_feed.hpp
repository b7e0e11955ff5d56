// The update feed: where to ask and how to read the answer. No network here (see updater.hpp).
//
// expandFeedUrl(endpoint, settings) replaces {{current_version}}, {{target}} and {{bundle_type}}.
// readFeedAnswer(status, body, settings) turns an HTTP answer into: std::nullopt for "no update"
// (status 204, or a feed version that is not strictly newer than the running one by semantic-version
// precedence), an UpdateOffer, or an Error ("update endpoint did not respond with a successful status
// code" for any other status outside 200-299; clear texts for bodies that are not a usable feed).
// The feed is a JSON object with `version`, `notes`, `pub_date` and either `platforms` (keyed by
// "<target>-<bundle type>" or "<target>", each with `url` and `signature`) or top-level `url` and
// `signature`. offerToJson gives the handle the page sees (`version`, `currentVersion`, `date`, `body`;
// null for an absent date or notes).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace norvex::services {

struct UpdateFeedSettings {
  std::string endpoint;             // may carry the {{...}} markers
  std::string publicKey;            // minisign public key: base64 of the two-line key file
  std::string currentVersion;       // the running version, e.g. "0.6.23"
  std::string target;               // operating system and processor, e.g. "linux-x86_64"
  std::string bundleType;           // the package kind this build was shipped as
  std::string trustAnchorsFile{};   // PEM trust anchors for the feed's TLS; empty = the system's
  std::string downloadDirectory{};  // where packages are downloaded; empty = the data directory
};

// Run-time settings over the build settings. NORVEX_UPDATE_FEED replaces the endpoint when it is set
// (set but empty turns checks off). Builds made with NORVEX_UPDATE_TEST_SWITCHES (never release
// builds) also read NORVEX_UPDATE_TRUST_ANCHORS (a PEM file trusted instead of the system's anchors,
// for a loopback feed) and NORVEX_UPDATE_PUBLIC_KEY (the key a test signs with).
using EnvironmentLookup = std::function<const char*(const char*)>;
UpdateFeedSettings withRunTimeSettings(UpdateFeedSettings settings, const EnvironmentLookup& lookup);
bool updateTestSwitchesBuiltIn();

struct UpdateOffer {
  std::string version;
  std::string currentVersion;
  std::string date;       // `pub_date` as given, empty when absent
  std::string body;       // `notes`, empty when absent
  std::string url;        // package address (https only)
  std::string signature;  // base64 of the minisign signature file
};

inline constexpr std::string_view kUnsuccessfulStatusText =
    "update endpoint did not respond with a successful status code";

// "linux-" followed by the processor this program was built for, e.g. "linux-x86_64".
std::string defaultUpdateTarget();

// The settings this build ships with: endpoint and public key from the build settings
// (NORVEX_UPDATE_ENDPOINT, NORVEX_UPDATE_PUBKEY), the target of this processor.
UpdateFeedSettings configuredUpdateFeedSettings(std::string currentVersion, std::string bundleType);

std::string expandFeedUrl(std::string_view endpoint, const UpdateFeedSettings& settings);

Result<std::optional<UpdateOffer>> readFeedAnswer(int status, std::string_view body,
                                                  const UpdateFeedSettings& settings);

nlohmann::json offerToJson(const UpdateOffer& offer);

}  // namespace norvex::services
