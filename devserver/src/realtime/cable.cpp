/*
 * Keeps the open WebSockets, routes their Action Cable frames, and sends to named streams. Each
 * socket is owned by a CableConnection keyed by an increasing id, and its libsoup signal handlers
 * carry a raw pointer to that connection. Subscriptions are recorded twice, as identifier to
 * stream on the connection and as stream to (connection id, identifier) in streams_, and
 * unsubscribe keeps the two in step. user_connections_ counts signed-in connections per user, so
 * the delegate hears about a user's first connection and last disconnection. Closing only asks
 * libsoup to close; the bookkeeping is dropped later in remove, when the closed signal arrives.
 */
#include "realtime/cable.hpp"

#include <algorithm>
#include <cstdio>

#include "util/crypto.hpp"
#include "util/time.hpp"

namespace norvex::dev {

CableHub::CableHub(CableDelegate& delegate) : delegate_(delegate) {}

// Handlers are disconnected before closing, so a close here cannot call back into a hub being
// destroyed. The delegate hears no disconnections.
CableHub::~CableHub() {
    for (auto& [id, conn] : connections_) {
        g_signal_handler_disconnect(conn->ws.get(), conn->message_handler);
        g_signal_handler_disconnect(conn->ws.get(), conn->closed_handler);
        if (soup_websocket_connection_get_state(conn->ws.get()) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(conn->ws.get(), SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    }
}

void CableHub::attach(SoupWebsocketConnection* ws, std::optional<std::string> token) {
    auto conn = std::make_unique<CableConnection>();
    conn->hub = this;
    // Ids are never reused. A Subscriber's id that no longer finds a connection is simply skipped.
    conn->id = next_id_++;
    conn->ws = retain(ws);
    CableConnection& c = *conn;
    // The handlers get the address of the connection object, which stays put because the map holds
    // it through a unique_ptr.
    c.message_handler = g_signal_connect(ws, "message", G_CALLBACK(&CableHub::on_message_cb), &c);
    c.closed_handler = g_signal_connect(ws, "closed", G_CALLBACK(&CableHub::on_closed_cb), &c);
    // The connection is registered before authentication, so a rejected connection is also cleaned
    // up when its closed signal arrives.
    connections_[c.id] = std::move(conn);

    if (token) {
        const auto user = delegate_.authenticate_cable(*token);
        if (!user) {
            // A rejected connection gets the disconnect frame and no welcome.
            send_disconnect_and_close(c);
            return;
        }
        c.user_id = *user;
        // Only the hash is kept; reject_tokens matches connections against it.
        c.token_hash = sha256_hex(*token);
        // Only the first connection of a user fires on_user_connected; later ones only raise the
        // count.
        if (++user_connections_[c.user_id] == 1) delegate_.on_user_connected(c.user_id);
    }
    send_text(c, R"({"type":"welcome"})");
}

void CableHub::on_message_cb(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
    auto* conn = static_cast<CableConnection*>(data);
    // Binary frames are ignored.
    if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
    conn->hub->on_message(*conn, message);
}

void CableHub::on_closed_cb(SoupWebsocketConnection*, gpointer data) {
    auto* conn = static_cast<CableConnection*>(data);
    conn->hub->remove(conn->id);
}

void CableHub::on_message(CableConnection& conn, GBytes* message) {
    gsize len = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &len));
    const Json frame = Json::parse(std::string_view(bytes != nullptr ? bytes : "", len), nullptr, false);
    if (!frame.is_object()) return;  // malformed frames are ignored, as the reference servers do
    try {
        handle_command(conn, frame);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norvex-devserver: cable command failed: %s\n", e.what());
    }
}

void CableHub::handle_command(CableConnection& conn, const Json& frame) {
    // A missing command reads as empty and matches no branch. The identifier is the channel
    // parameters as JSON text, kept as a string.
    const auto command = frame.value("command", std::string());
    const auto it = frame.find("identifier");
    if (it == frame.end() || !it->is_string()) return;
    const std::string identifier = it->get<std::string>();

    if (command == "subscribe") {
        // Duplicates are judged on the exact identifier text, so the same parameters with
        // different spacing count as a second subscription.
        if (conn.subscriptions.count(identifier) != 0) return;  // already subscribed: nothing to do
        const Json params = Json::parse(identifier, nullptr, false);
        std::optional<std::string> stream;
        if (params.is_object() && params.contains("channel") && params["channel"].is_string())
            stream = delegate_.decide_subscription(conn, params["channel"].get<std::string>(), params).stream;
        if (!stream) {
            send_text(conn, dump(Json{{"identifier", identifier}, {"type", "reject_subscription"}}));
            return;
        }
        // Both maps are filled before the confirmation goes out, and on_subscribed runs after it,
        // so a delegate transmitting there reaches a confirmed subscription.
        conn.subscriptions[identifier] = *stream;
        streams_[*stream].push_back(Subscriber{conn.id, identifier});
        send_text(conn, dump(Json{{"identifier", identifier}, {"type", "confirm_subscription"}}));
        delegate_.on_subscribed(conn, identifier, *stream);
    } else if (command == "unsubscribe") {
        unsubscribe(conn, identifier);
    } else if (command == "message") {
        const auto sub = conn.subscriptions.find(identifier);
        if (sub == conn.subscriptions.end()) return;
        const auto data_it = frame.find("data");
        if (data_it == frame.end() || !data_it->is_string()) return;
        // The action payload is JSON text nested inside the "data" string, so it is parsed a
        // second time.
        const Json data = Json::parse(data_it->get<std::string>(), nullptr, false);
        if (!data.is_object() || !data.contains("action") || !data["action"].is_string()) return;
        // The delegate gets the stream name, not the identifier.
        delegate_.on_action(conn, sub->second, data["action"].get<std::string>(), data);
    }
}

void CableHub::unsubscribe(CableConnection& conn, const std::string& identifier) {
    const auto sub = conn.subscriptions.find(identifier);
    if (sub == conn.subscriptions.end()) return;
    auto& list = streams_[sub->second];
    std::erase_if(list, [&](const Subscriber& s) { return s.conn == conn.id && s.identifier == identifier; });
    // Empty lists are erased, so subscriber_count reads 0 and broadcast returns early for streams
    // nobody listens to.
    if (list.empty()) streams_.erase(sub->second);
    conn.subscriptions.erase(sub);
}

void CableHub::remove(std::uint64_t id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    // Taking ownership before the erase keeps the connection alive through the cleanup below, and
    // makes a second call for the same id a no-op.
    std::unique_ptr<CableConnection> conn = std::move(it->second);
    connections_.erase(it);
    while (!conn->subscriptions.empty()) unsubscribe(*conn, conn->subscriptions.begin()->first);
    g_signal_handler_disconnect(conn->ws.get(), conn->message_handler);
    g_signal_handler_disconnect(conn->ws.get(), conn->closed_handler);
    if (!conn->user_id.empty()) {
        auto uc = user_connections_.find(conn->user_id);
        // The last connection of a user removes the count and tells the delegate.
        if (uc != user_connections_.end() && --uc->second <= 0) {
            user_connections_.erase(uc);
            delegate_.on_user_disconnected(conn->user_id);
        }
    }
}

void CableHub::send_text(CableConnection& conn, const std::string& text) {
    // Frames for sockets that are closing or closed are dropped silently.
    if (soup_websocket_connection_get_state(conn.ws.get()) != SOUP_WEBSOCKET_STATE_OPEN) return;
    soup_websocket_connection_send_text(conn.ws.get(), text.c_str());
}

void CableHub::send_disconnect_and_close(CableConnection& conn) {
    send_text(conn, R"({"type":"disconnect","reason":"unauthorized","reconnect":false})");
    if (soup_websocket_connection_get_state(conn.ws.get()) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(conn.ws.get(), SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
}

void CableHub::transmit(CableConnection& conn, const std::string& identifier, const Json& message) {
    // The identifier is dumped as a JSON string so its quotes are escaped. The message is spliced
    // in already serialized.
    send_text(conn, "{\"identifier\":" + dump(Json(identifier)) + ",\"message\":" + dump(message) + "}");
}

std::size_t CableHub::broadcast(const std::string& stream, const Json& message,
                                const std::optional<std::string>& only_user) {
    const auto it = streams_.find(stream);
    if (it == streams_.end()) return 0;
    // The message is serialized once and wrapped separately for each subscriber's identifier.
    const std::string body = dump(message);
    // Copy: a send can never re-enter the hub, but keep iteration independent of the list anyway.
    const std::vector<Subscriber> subscribers = it->second;
    std::size_t sent = 0;
    for (const Subscriber& s : subscribers) {
        const auto c = connections_.find(s.conn);
        if (c == connections_.end()) continue;
        // Anonymous connections have an empty user_id, so with only_user set they receive nothing.
        if (only_user && c->second->user_id != *only_user) continue;
        send_text(*c->second, "{\"identifier\":" + dump(Json(s.identifier)) + ",\"message\":" + body + "}");
        // The count includes frames that send_text dropped for a socket that was not open.
        ++sent;
    }
    return sent;
}

void CableHub::ping_all() {
    // The ping carries now_s() as its message.
    const std::string frame = "{\"type\":\"ping\",\"message\":" + std::to_string(now_s()) + "}";
    for (auto& [id, conn] : connections_) send_text(*conn, frame);
}

void CableHub::drop_all() {
    // Sockets are collected, each with its own reference, before any close. A close that leads to
    // remove() then neither disturbs this loop nor frees a socket still to be closed.
    std::vector<GObjectPtr<SoupWebsocketConnection>> sockets;
    for (auto& [id, conn] : connections_) sockets.push_back(retain(conn->ws.get()));
    for (auto& ws : sockets)
        if (soup_websocket_connection_get_state(ws.get()) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(ws.get(), SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
}

void CableHub::reject_all_authenticated() {
    std::vector<CableConnection*> targets;
    // Targets are gathered first for the same reason as in drop_all; the connections stay
    // registered until their closed signals arrive.
    for (auto& [id, conn] : connections_)
        if (!conn->user_id.empty()) targets.push_back(conn.get());
    for (CableConnection* c : targets) send_disconnect_and_close(*c);
}

void CableHub::reject_tokens(const std::set<std::string>& token_hashes) {
    std::vector<CableConnection*> targets;
    for (auto& [id, conn] : connections_)
        if (!conn->user_id.empty() && token_hashes.count(conn->token_hash) != 0) targets.push_back(conn.get());
    for (CableConnection* c : targets) send_disconnect_and_close(*c);
}

// This is true while the user has at least one signed-in connection that remove has not yet
// processed.
bool CableHub::user_connected(const std::string& user_id) const { return user_connections_.count(user_id) != 0; }

std::size_t CableHub::subscriber_count(const std::string& stream) const {
    const auto it = streams_.find(stream);
    return it == streams_.end() ? 0 : it->second.size();
}

}  // namespace norvex::dev
