#include "http_get.hpp"

#include <libsoup/soup.h>

#include "glib_handles.hpp"

namespace norvex::services {
namespace {

std::string describe(const GError* error) { return error != nullptr ? error->message : "unknown error"; }

}  // namespace

Result<HttpAnswer> httpGet(const std::string& url, const HttpGetOptions& options) {
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
    return makeError("not an http or https URL: " + url);
  }
  ThreadDefaultContext context;
  GObjectPtr<SoupSession> session(
      soup_session_new_with_options("timeout", options.timeoutSeconds, "user-agent", "norvex-updater", nullptr));
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
  GObjectPtr<SoupMessage> message(soup_message_new("GET", url.c_str()));
  if (!message) return makeError("not a valid URL: " + url);

  GError* rawError = nullptr;
  GObjectPtr<GInputStream> stream(soup_session_send(session.get(), message.get(), nullptr, &rawError));
  GErrorPtr error(rawError);
  if (!stream) return makeError("cannot reach " + url + ": " + describe(error.get()));

  HttpAnswer answer;
  answer.status = static_cast<int>(soup_message_get_status(message.get()));
  if (answer.status < 200 || answer.status > 299) {
    g_input_stream_close(stream.get(), nullptr, nullptr);
    return answer;
  }

  SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());
  std::optional<std::uint64_t> declared;
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    declared = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
  }
  if (declared && *declared > options.maxBytes) {
    g_input_stream_close(stream.get(), nullptr, nullptr);
    return makeError("the answer from " + url + " is too large (" + std::to_string(*declared) + " bytes, at most " +
                     std::to_string(options.maxBytes) + " accepted)");
  }
  if (options.onStart) options.onStart(declared);
  if (declared) answer.body.reserve(static_cast<std::size_t>(*declared));

  std::uint8_t chunk[64 * 1024];
  for (;;) {
    rawError = nullptr;
    gssize got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, &rawError);
    error.reset(rawError);
    if (got < 0) {
      return makeError("the transfer from " + url + " failed after " + std::to_string(answer.body.size()) +
                       " bytes: " + describe(error.get()));
    }
    if (got == 0) break;
    if (answer.body.size() + static_cast<std::uint64_t>(got) > options.maxBytes) {
      return makeError("the answer from " + url + " is larger than the " + std::to_string(options.maxBytes) +
                       " bytes accepted");
    }
    answer.body.insert(answer.body.end(), chunk, chunk + got);
    if (options.onChunk) options.onChunk(static_cast<std::uint64_t>(got));
  }
  g_input_stream_close(stream.get(), nullptr, nullptr);
  if (declared && answer.body.size() != *declared) {
    return makeError("the transfer from " + url + " was cut short (" + std::to_string(answer.body.size()) + " of " +
                     std::to_string(*declared) + " bytes)");
  }
  return answer;
}

}  // namespace norvex::services
