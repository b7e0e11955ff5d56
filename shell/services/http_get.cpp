/*
 * Fetches one https address with libsoup on a private main context. Redirects are followed by
 * hand, so each hop can be required to be https and the number of hops capped. A non-2xx final
 * status comes back as an HttpAnswer holding only the status, not as an Error. A 2xx body is
 * either collected into the answer or handed chunk by chunk to options.onChunk. Its size is held
 * to the Content-Length when one is sent, and to options.maxBytes otherwise.
 */
#include "http_get.hpp"

#include <libsoup/soup.h>

#include "glib_handles.hpp"

namespace norvex::services {
namespace {

std::string describe(const GError* error) { return error != nullptr ? error->message : "unknown error"; }

bool isHttps(const std::string& url) { return g_ascii_strncasecmp(url.c_str(), "https://", 8) == 0; }

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void closeQuietly(GInputStream* stream) { g_input_stream_close(stream, nullptr, nullptr); }

}  // namespace

Result<HttpAnswer> httpGet(const std::string& startUrl, const HttpGetOptions& options) {
  if (!isHttps(startUrl)) return makeError("only https addresses are accepted: " + startUrl);
  // Declared first so it outlives the session, message and stream below, which are destroyed
  // before it.
  ThreadDefaultContext context;
  GObjectPtr<SoupSession> session(
      soup_session_new_with_options("timeout", options.timeoutSeconds, "user-agent", "norvex-updater", nullptr));
  // Without the content decoder, the bytes read are the body exactly as sent, which is what
  // Content-Length counts.
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
  if (!options.trustAnchorsFile.empty()) {
    GError* rawError = nullptr;
    GObjectPtr<GTlsDatabase> database(g_tls_file_database_new(options.trustAnchorsFile.c_str(), &rawError));
    GErrorPtr error(rawError);
    if (!database)
      return makeError("cannot read the trust anchors " + options.trustAnchorsFile + ": " + describe(error.get()));
    soup_session_set_tls_database(session.get(), database.get());
  }

  std::string url = startUrl;
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GInputStream> stream;
  int status = 0;
  for (int hops = 0;; ++hops) {
    message.reset(soup_message_new("GET", url.c_str()));
    if (!message) return makeError("not a valid URL: " + url);
    // libsoup does not follow redirects, so the loop can inspect each Location itself.
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    GError* rawError = nullptr;
    stream.reset(soup_session_send(session.get(), message.get(), nullptr, &rawError));
    GErrorPtr error(rawError);
    if (!stream) return makeError("cannot reach " + url + ": " + describe(error.get()));
    status = static_cast<int>(soup_message_get_status(message.get()));
    if (!isRedirect(status)) break;
    closeQuietly(stream.get());
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
    if (location == nullptr) return makeError("the redirect from " + url + " names no address");
    // hops counts the redirects already followed. If kMaxRedirects were 3, the fourth redirect
    // would arrive with hops 3 and fail, since 4 > 3.
    if (hops + 1 > kMaxRedirects) return makeError("too many redirects from " + startUrl);
    // A relative Location such as /v2/file resolves against the current URL.
    GCharPtr next(g_uri_resolve_relative(url.c_str(), location, G_URI_FLAGS_NONE, nullptr));
    if (!next) return makeError("the redirect from " + url + " names no valid address");
    if (!isHttps(next.get())) {
      return makeError("refusing the redirect from " + url + " to " + next.get() +
                       ": only https addresses are accepted");
    }
    url = next.get();
  }

  HttpAnswer answer;
  answer.status = status;
  // Any non-2xx final status is returned, not turned into an Error; the caller reads answer.status
  // and finds an empty body.
  if (answer.status < 200 || answer.status > 299) {
    closeQuietly(stream.get());
    return answer;
  }

  SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());
  std::optional<std::uint64_t> declared;
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    declared = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
  }
  if (declared && *declared > options.maxBytes) {
    closeQuietly(stream.get());
    return makeError("the answer from " + url + " is too large (" + std::to_string(*declared) + " bytes, at most " +
                     std::to_string(options.maxBytes) + " accepted)");
  }
  // With a Content-Length, that exact size is the ceiling; without one, maxBytes is.
  const std::uint64_t limit = declared.value_or(options.maxBytes);
  if (options.onStart) options.onStart(declared);
  // Reserving only when collecting avoids allocating for bodies that go to onChunk.
  if (declared && !options.onChunk) answer.body.reserve(static_cast<std::size_t>(*declared));

  std::uint8_t chunk[64 * 1024];
  for (;;) {
    GError* rawError = nullptr;
    gssize got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, &rawError);
    GErrorPtr error(rawError);
    if (got < 0) {
      return makeError("the transfer from " + url + " failed after " + std::to_string(answer.length) +
                       " bytes: " + describe(error.get()));
    }
    if (got == 0) break;
    // Checked before the chunk is counted or passed on, so no byte past the limit reaches the
    // caller. For example, with a limit of 100 and 90 bytes already read, a 20-byte chunk fails.
    if (answer.length + static_cast<std::uint64_t>(got) > limit) {
      closeQuietly(stream.get());
      return makeError("the answer from " + url + " is larger than the " + std::to_string(limit) + " bytes " +
                       (declared ? "declared" : "accepted"));
    }
    answer.length += static_cast<std::uint64_t>(got);
    const std::span<const std::uint8_t> bytes(chunk, static_cast<std::size_t>(got));
    if (options.onChunk) {
      // An Error from onChunk stops the transfer and is returned unchanged.
      if (auto taken = options.onChunk(bytes); !taken) {
        closeQuietly(stream.get());
        return taken.error();
      }
    } else {
      answer.body.insert(answer.body.end(), bytes.begin(), bytes.end());
    }
  }
  closeQuietly(stream.get());
  // A body shorter than its Content-Length counts as a failed transfer, for example 900 of 1000
  // bytes.
  if (declared && answer.length != *declared) {
    return makeError("the transfer from " + url + " was cut short (" + std::to_string(answer.length) + " of " +
                     std::to_string(*declared) + " bytes)");
  }
  return answer;
}

}  // namespace norvex::services
