/*
 * Serves the embedded asset table under the application scheme. Each request must name the
 * application host; its path is looked up in the table and the asset decompressed. The answer is a
 * 200 response whose content type also appears as a header, with no-cache. An unknown host, a
 * missing path or an asset that fails to decompress all finish with a G_IO_ERROR_NOT_FOUND error.
 * Registration also marks the scheme as secure and CORS-enabled.
 */
#include "scheme_handler.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "../core/app_identity.h"
#include "norvex/glib_ptr.h"

namespace norvex {
namespace {

// Only the span is stored, so the table it views must outlive the web context; the struct itself
// is freed by the destroy callback given at registration.
struct SchemeData {
  std::span<const Asset> table;
};

void fail(WebKitURISchemeRequest* request, const char* message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const SchemeData*>(data);
  // G_URI_FLAGS_ENCODED leaves percent escapes in the path, so "/a%20b.js" is looked up exactly as
  // written.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  const bool right_host = uri && g_uri_get_host(uri) && std::string_view(g_uri_get_host(uri)) == kAppHost;
  // The path is copied into a std::string before the unref, because g_uri_get_path points into the
  // GUri.
  const std::string path = uri ? g_uri_get_path(uri) : "";
  if (uri) g_uri_unref(uri);
  if (!right_host) {
    fail(request, "unknown host");
    return;
  }

  const Asset* asset = find_asset(scheme->table, path);
  if (asset == nullptr) {
    fail(request, "not found");
    return;
  }
  auto body = decompress_asset(*asset);
  if (!body) {
    fail(request, "damaged asset");
    return;
  }
  const gsize size = body->size();
  // The body is moved to the heap and handed to GBytes, whose free function deletes it. The stream
  // reads it without another copy; the data pointer is taken before release() gives up ownership.
  auto owned = std::make_unique<std::string>(std::move(*body));
  const char* bytes_start = owned->data();
  GBytesPtr bytes(g_bytes_new_with_free_func(
      bytes_start, size, [](gpointer p) { delete static_cast<std::string*>(p); }, owned.release()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  const std::string content_type(asset->content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // fetch() only sees a content type that is also among the HTTP headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, std::span<const Asset> table) {
  auto data = std::make_unique<SchemeData>(SchemeData{table});
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), serve, data.release(),
                                         [](gpointer p) { delete static_cast<SchemeData*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
}

}  // namespace norvex
