// A blocking HTTP GET for the updater, on libsoup 3. Call it from a worker thread: it runs its own
// session on a private main context. Bodies are read only for 2xx answers, never decoded
// (signatures cover the bytes as served), bounded by maxBytes, and checked against Content-Length so
// a cut-off transfer is an error, not a short file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "result.hpp"

namespace norvex::services {

struct HttpGetOptions {
  std::uint64_t maxBytes = 1024 * 1024;
  unsigned timeoutSeconds = 30;
  // Called once a 2xx answer's headers are in, with Content-Length when the server sent one.
  std::function<void(std::optional<std::uint64_t>)> onStart;
  // Called for every chunk of the body as it arrives.
  std::function<void(std::uint64_t)> onChunk;
};

struct HttpAnswer {
  int status = 0;
  std::vector<std::uint8_t> body;  // empty unless the status is 2xx
};

Result<HttpAnswer> httpGet(const std::string& url, const HttpGetOptions& options);

}  // namespace norvex::services
