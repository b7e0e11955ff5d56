/*
 * Builds the update feed's address and turns its HTTP answer into an optional offer, with no
 * networking here. Settings start from the build values in configuredUpdateFeedSettings and are
 * overlaid by withRunTimeSettings from the environment. They then feed expandFeedUrl, which
 * substitutes percent-encoded values for the {{...}} markers, and readFeedAnswer. readFeedAnswer
 * checks the status, parses the JSON without exceptions and compares semantic versions before
 * reading anything else. Every helper reports a readable Error instead of throwing.
 */
#include "update_feed.hpp"

#include "build_settings.hpp"
#include "semver.hpp"

namespace norvex::services {
namespace {

using nlohmann::json;

// Marker values go into a URL: anything outside the unreserved set is percent-encoded.
std::string percentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Each escaped byte becomes three characters: '+' (0x2B) gives "%2B", so "1.0.0+build" is
      // sent as "1.0.0%2Bbuild". Iterating over unsigned char keeps c >> 4 within 0..15 for bytes
      // above 0x7F.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

void replaceAll(std::string& text, std::string_view marker, std::string_view value) {
  // The search resumes after the inserted value, so a value containing the marker is not expanded
  // again. Braces are percent-encoded, so they never reach a value anyway.
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
}

// `where` is appended so a failure inside a platform entry names it, e.g. "the update feed has no
// `url` for linux-x86_64".
Result<std::string> stringMember(const json& object, const char* name, std::string_view where) {
  auto it = object.find(name);
  if (it == object.end()) return makeError("the update feed has no `" + std::string(name) + "`" + std::string(where));
  if (!it->is_string())
    return makeError("the update feed's `" + std::string(name) + "` is not a text" + std::string(where));
  return it->get<std::string>();
}

// An absent member and a JSON null both give an empty text, which offerToJson turns back into
// null. Any other non-text type is an error.
Result<std::string> optionalStringMember(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::string();
  if (!it->is_string()) return makeError("the update feed's `" + std::string(name) + "` is not a text");
  return it->get<std::string>();
}

struct Package {
  std::string url;
  std::string signature;
};

Result<Package> packageFrom(const json& entry, std::string_view where) {
  if (!entry.is_object()) return makeError("the update feed's entry" + std::string(where) + " is not an object");
  auto url = stringMember(entry, "url", where);
  if (!url) return url.error();
  auto signature = stringMember(entry, "signature", where);
  if (!signature) return signature.error();
  if (url->rfind("https://", 0) != 0) {
    return makeError("the update feed's package address is not an https URL");
  }
  return Package{std::move(*url), std::move(*signature)};
}

Result<Package> choosePackage(const json& feed, const UpdateFeedSettings& settings) {
  auto platforms = feed.find("platforms");
  // A null `platforms` counts as absent and falls through to the top-level form.
  if (platforms != feed.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return makeError("the update feed's `platforms` is not an object");
    // The more specific "<target>-<bundle type>" key is tried before the bare target. The first
    // key found is used even when its entry is malformed; there is no fallback to the second.
    for (const std::string& key : {settings.target + "-" + settings.bundleType, settings.target}) {
      if (auto entry = platforms->find(key); entry != platforms->end()) {
        return packageFrom(*entry, " for " + key);
      }
    }
    return makeError("the update feed has no package for the platform " + settings.target);
  }
  // Either member alone selects the top-level form, so a feed with just one of them gets
  // packageFrom's specific missing-member error.
  if (feed.contains("url") || feed.contains("signature")) return packageFrom(feed, "");
  return makeError("the update feed has neither `platforms` nor a top-level `url` and `signature`");
}

}  // namespace

// Chosen at compile time from the architecture macros. 32-bit RISC-V and unlisted processors give
// "linux-unknown".
std::string defaultUpdateTarget() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#elif defined(__riscv) && __riscv_xlen == 64
  return "linux-riscv64";
#else
  return "linux-unknown";
#endif
}

UpdateFeedSettings configuredUpdateFeedSettings(std::string currentVersion, std::string bundleType) {
  return {.endpoint = std::string(build_settings::kUpdateEndpoint),
          .publicKey = std::string(build_settings::kUpdatePublicKey),
          .currentVersion = std::move(currentVersion),
          .target = defaultUpdateTarget(),
          .bundleType = std::move(bundleType)};
}

bool updateTestSwitchesBuiltIn() { return build_settings::kUpdateTestSwitches; }

// NORVEX_UPDATE_FEED is taken even when empty, leaving an endpoint that Updater::check treats as
// checks turned off. The two test variables are ignored when empty.
UpdateFeedSettings withRunTimeSettings(UpdateFeedSettings settings, const EnvironmentLookup& lookup) {
  if (const char* feed = lookup("NORVEX_UPDATE_FEED")) settings.endpoint = feed;
  if (build_settings::kUpdateTestSwitches) {
    if (const char* anchors = lookup("NORVEX_UPDATE_TRUST_ANCHORS"); anchors && *anchors) {
      settings.trustAnchorsFile = anchors;
    }
    if (const char* key = lookup("NORVEX_UPDATE_PUBLIC_KEY"); key && *key) settings.publicKey = key;
  }
  return settings;
}

std::string expandFeedUrl(std::string_view endpoint, const UpdateFeedSettings& settings) {
  std::string url(endpoint);
  replaceAll(url, "{{current_version}}", percentEncoded(settings.currentVersion));
  replaceAll(url, "{{target}}", percentEncoded(settings.target));
  replaceAll(url, "{{bundle_type}}", percentEncoded(settings.bundleType));
  return url;
}

Result<std::optional<UpdateOffer>> readFeedAnswer(int status, std::string_view body,
                                                  const UpdateFeedSettings& settings) {
  // 204 is tested before the 2xx range, so it alone means "no update" without a body.
  if (status == 204) return std::optional<UpdateOffer>{};
  if (status < 200 || status > 299) return makeError(std::string(kUnsuccessfulStatusText));

  const json feed = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (feed.is_discarded()) return makeError("the update feed is not valid JSON");
  if (!feed.is_object()) return makeError("the update feed is not a JSON object");

  auto version = stringMember(feed, "version", "");
  if (!version) return version.error();
  const auto offered = parseSemanticVersion(*version);
  if (!offered) return makeError("the update feed's version \"" + *version + "\" is not a semantic version");
  const auto running = parseSemanticVersion(settings.currentVersion);
  if (!running) {
    return makeError("the running version \"" + settings.currentVersion + "\" is not a semantic version");
  }
  // The comparison precedes reading notes, date and package, so a feed that is not newer yields
  // "no update" even if those members are malformed. An equal version also yields "no update".
  if (compareVersions(*offered, *running) <= 0) return std::optional<UpdateOffer>{};

  auto notes = optionalStringMember(feed, "notes");
  if (!notes) return notes.error();
  auto date = optionalStringMember(feed, "pub_date");
  if (!date) return date.error();
  auto package = choosePackage(feed, settings);
  if (!package) return package.error();
  return std::optional<UpdateOffer>(UpdateOffer{
      .version = std::move(*version),
      .currentVersion = settings.currentVersion,
      .date = std::move(*date),
      .body = std::move(*notes),
      .url = std::move(package->url),
      .signature = std::move(package->signature),
  });
}

// Only these four members are exposed; the package address and signature stay out.
nlohmann::json offerToJson(const UpdateOffer& offer) {
  // A release without a date or notes says so with null rather than an empty text.
  auto orNull = [](const std::string& text) { return text.empty() ? nlohmann::json() : nlohmann::json(text); };
  return {{"version", offer.version},
          {"currentVersion", offer.currentVersion},
          {"date", orNull(offer.date)},
          {"body", orNull(offer.body)}};
}

}  // namespace norvex::services
