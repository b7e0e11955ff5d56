#include "http/body_limit.hpp"

#include <memory>

#include "http/http.hpp"

namespace norvex::dev {

namespace {

struct BodyLimit {
    goffset limit = 0;
    goffset seen = 0;
    bool refused = false;
    std::string cors_origin;
};

constexpr const char* kBodyLimitKey = "norvex-body-limit";

std::string refusal_head(const std::string& body, const std::string& cors_origin) {
    std::string head = "HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json; charset=utf-8\r\n";
    if (!cors_origin.empty()) head += "Access-Control-Allow-Origin: " + cors_origin + "\r\nVary: Origin\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return head;
}

// Answers 413 directly on the connection and shuts it: libsoup would otherwise go on reading
// (and, without "Expect: 100-continue", only answer once the whole declared body had arrived).
// The server's next read then ends, and it drops the request and the connection.
void refuse_and_close(SoupServerMessage* msg, BodyLimit& state) {
    state.refused = true;
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    soup_message_body_set_accumulate(body, FALSE);
    soup_message_body_truncate(body);
    GSocket* socket = soup_server_message_get_socket(msg);
    if (socket == nullptr) return;
    const Response refusal = Response::error(413, "payload_too_large", "the request body is too large");
    const std::string bytes = refusal_head(refusal.body, state.cors_origin) + refusal.body;
    // A few hundred bytes into an idle socket's send buffer: this does not block in practice,
    // and a failure only means the client is gone already.
    g_socket_send(socket, bytes.data(), bytes.size(), nullptr, nullptr);
    g_socket_shutdown(socket, TRUE, TRUE, nullptr);
}

// A declared body at most this much over its limit is read and thrown away, so that a client
// that reads no answer before it has sent its whole body (most do) still sees a clean 413 rather
// than a broken connection; anything larger is refused at once.
constexpr goffset kDiscardAllowance = 4 * 1024 * 1024;

void discard_chunk(SoupServerMessage* msg, GBytes*, gpointer) {
    soup_message_body_truncate(soup_server_message_get_request_body(msg));
}

void on_body_chunk(SoupServerMessage* msg, GBytes* chunk, gpointer data) {
    auto* state = static_cast<BodyLimit*>(data);
    if (state->refused) return;
    state->seen += static_cast<goffset>(g_bytes_get_size(chunk));
    if (state->seen > state->limit) refuse_and_close(msg, *state);
}

}  // namespace

void limit_request_body(SoupServerMessage* msg, std::size_t limit, const std::string& cors_origin) {
    auto owned = std::make_unique<BodyLimit>();
    owned->limit = static_cast<goffset>(limit);
    owned->cors_origin = cors_origin;
    BodyLimit* state = owned.get();
    // The message owns the state from here on and frees it with itself.
    g_object_set_data_full(G_OBJECT(msg), kBodyLimitKey, owned.release(),
                           [](gpointer p) { std::unique_ptr<BodyLimit>(static_cast<BodyLimit*>(p)); });

    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        soup_message_headers_get_content_length(headers) > state->limit) {
        if (soup_message_headers_get_expectations(headers) & SOUP_EXPECTATION_CONTINUE) {
            // libsoup sends this answer instead of "100 Continue"; the body is never sent.
            state->refused = true;
            const Response r = Response::error(413, "payload_too_large", "the request body is too large");
            SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
            if (!cors_origin.empty()) {
                soup_message_headers_replace(out, "Access-Control-Allow-Origin", cors_origin.c_str());
                soup_message_headers_append(out, "Vary", "Origin");
            }
            soup_message_headers_replace(out, "Connection", "close");
            soup_server_message_set_response(msg, r.content_type.c_str(), SOUP_MEMORY_COPY, r.body.data(), r.body.size());
            soup_server_message_set_status(msg, 413, nullptr);
            return;
        }
        if (soup_message_headers_get_content_length(headers) - state->limit <= kDiscardAllowance) {
            state->refused = true;
            soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
            g_signal_connect(msg, "got-chunk", G_CALLBACK(discard_chunk), nullptr);
            return;
        }
        refuse_and_close(msg, *state);
        return;
    }
    g_signal_connect(msg, "got-chunk", G_CALLBACK(on_body_chunk), state);
}

bool request_body_refused(SoupServerMessage* msg) {
    const auto* state = static_cast<const BodyLimit*>(g_object_get_data(G_OBJECT(msg), kBodyLimitKey));
    return state != nullptr && state->refused;
}

}  // namespace norvex::dev
