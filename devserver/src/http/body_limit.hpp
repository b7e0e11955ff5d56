// Request bodies beyond a size limit: refused from their declared length, or counted as they
// arrive when no length is declared, and never read past the limit.
#pragma once

#include <libsoup/soup.h>

#include <cstddef>
#include <string>

namespace norvex::dev {

// To be called from the server's early handler, once the request headers are in.
// A body declared a little longer than `limit` (up to 4 MiB more) is read without being kept and
// answered 413. One declared longer still is answered 413 at once and its connection closed without
// reading any of it (unless the client waits for "100 Continue", which libsoup answers itself
// with the 413). A chunked body is counted as it arrives; past the limit the same happens.
// `cors_origin`, when not empty, is the origin to name in the refusal's CORS header.
void limit_request_body(SoupServerMessage* msg, std::size_t limit, const std::string& cors_origin);

// Whether the request's body went over its limit (its answer is then already decided).
bool request_body_refused(SoupServerMessage* msg);

}  // namespace norvex::dev
