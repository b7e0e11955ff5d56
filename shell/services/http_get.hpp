// A blocking HTTPS GET for the updater, on libsoup 3. Call it from a worker thread: it runs its own
// session on a private main context.
//
// Only https addresses are fetched, and redirects are followed by hand (at most kMaxRedirects) so a
// redirect to anything but https is refused before it is requested. Bodies are read only for 2xx
// answers, never decoded (signatures cover the bytes as served), bounded by maxBytes and by the
// declared Content-Length, and checked against it so a cut-off transfer is an error, not a short file.
// With onChunk set the body is handed over chunk by chunk and never held in memory; without it the
// answer carries the whole body (for small documents such as the feed).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "result.hpp"

namespace norvex::services {

inline constexpr int kMaxRedirects = 5;

struct HttpGetOptions {
  std::uint64_t maxBytes = 1024 * 1024;
  unsigned timeoutSeconds = 30;
  // PEM file of extra trust anchors replacing the system's; empty for the system's (the normal case).
  std::string trustAnchorsFile;
  // Called once a 2xx answer's headers are in, with Content-Length when the server sent one.
  std::function<void(std::optional<std::uint64_t>)> onStart;
  // Receives every chunk of the body as it arrives; an Error stops the transfer with that error.
  std::function<Result<void>(std::span<const std::uint8_t>)> onChunk;
};

struct HttpAnswer {
  int status = 0;
  std::uint64_t length = 0;        // bytes of body received
  std::vector<std::uint8_t> body;  // the body of a 2xx answer, unless onChunk took it
};

Result<HttpAnswer> httpGet(const std::string& url, const HttpGetOptions& options);

}  // namespace norvex::services
