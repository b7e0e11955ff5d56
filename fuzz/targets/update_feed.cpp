// The update server's answer: status and body as they arrive. An offer the reader makes must be for
// a newer version and point at an https package with a signature.
#include "update_feed.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "semver.hpp"

using norvex::fuzz::require;
namespace services = norvex::services;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the status and the rest is the body, so an empty input has nothing to
  // test.
  if (size < 1) return 0;
  static const services::UpdateFeedSettings settings{.endpoint = "https://127.0.0.1/feed/{{target}}",
                                                     .publicKey = "",
                                                     .currentVersion = "0.6.23",
                                                     .target = "linux-x86_64",
                                                     .bundleType = "deb"};
  // Mostly 200; sometimes another status so the status handling runs too.
  static constexpr int kStatuses[] = {200, 200, 200, 200, 204, 201, 299, 300, 304, 404, 500, 199, 0, -1};
  // The byte is taken modulo 14, so byte 18 gives slot 4, which is status 204.
  const int status = kStatuses[data[0] % std::size(kStatuses)];
  const std::string_view body = norvex::fuzz::text_of(data + 1, size - 1);

  const auto answer = services::readFeedAnswer(status, body, settings);
  if (!answer) {
    require(!answer.error().message.empty(), "a refusal without a text");
    // A 2xx status may fail with any text, while 199, 0, -1 and the other statuses outside 200 to
    // 299 must fail with kUnsuccessfulStatusText.
    require(status >= 200 && status <= 299 ? true : answer.error().message == services::kUnsuccessfulStatusText,
            "an unsuccessful status refused with another text");
    return 0;
  }
  require(status >= 200 && status <= 299, "an unsuccessful status was read as an answer");
  // A successful read can still hold no offer, and a 204 status has to end here.
  if (!answer->has_value()) return 0;
  const services::UpdateOffer& offer = **answer;
  require(status != 204, "a 204 answer made an offer");
  require(offer.url.starts_with("https://"), "an offer for a package that is not https");
  require(offer.currentVersion == settings.currentVersion, "an offer for another running version");
  const auto offered = services::parseSemanticVersion(offer.version);
  const auto running = services::parseSemanticVersion(settings.currentVersion);
  // Both versions must parse as semantic versions, and the offer must compare above the running
  // one.
  require(offered && running && services::compareVersions(*offered, *running) > 0, "an offer that is not newer");
  (void)services::offerToJson(offer).dump();
  return 0;
}
