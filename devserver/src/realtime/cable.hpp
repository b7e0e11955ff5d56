// The cable: WebSocket connections speaking the Action Cable framing, their subscriptions, and
// delivery of messages to named streams.
#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/glib_ptr.hpp"
#include "util/json.hpp"

namespace norvex::dev {

class CableHub;

struct CableConnection {
    CableHub* hub = nullptr;
    std::uint64_t id = 0;
    GObjectPtr<SoupWebsocketConnection> ws;
    std::string user_id;  // empty on the anonymous endpoint
    std::string token_hash;
    std::map<std::string, std::string> subscriptions;  // identifier text -> stream name
    gulong message_handler = 0;
    gulong closed_handler = 0;
};

struct SubscribeDecision {
    std::optional<std::string> stream;  // nullopt: reject
};

// What the cable asks of the rest of the server.
class CableDelegate {
public:
    virtual ~CableDelegate() = default;
    // The user a main-endpoint token belongs to, or nullopt when unknown or expired.
    virtual std::optional<std::string> authenticate_cable(const std::string& token) = 0;
    virtual SubscribeDecision decide_subscription(const CableConnection& conn, const std::string& channel,
                                                  const Json& params) = 0;
    // Called after the confirmation frame went out.
    virtual void on_subscribed(CableConnection& conn, const std::string& identifier, const std::string& stream) = 0;
    virtual void on_action(CableConnection& conn, const std::string& stream, const std::string& action,
                           const Json& data) = 0;
    virtual void on_user_connected(const std::string& user_id) = 0;
    virtual void on_user_disconnected(const std::string& user_id) = 0;
};

class CableHub {
public:
    explicit CableHub(CableDelegate& delegate);
    ~CableHub();
    CableHub(const CableHub&) = delete;
    CableHub& operator=(const CableHub&) = delete;

    // A newly upgraded connection. `token` is the query token of the main endpoint; the
    // anonymous endpoint passes nullopt.
    void attach(SoupWebsocketConnection* ws, std::optional<std::string> token);

    // Sends `message` to every subscriber of `stream`; with `only_user`, to that user's only.
    std::size_t broadcast(const std::string& stream, const Json& message,
                          const std::optional<std::string>& only_user = std::nullopt);
    // Sends on one subscription of one connection.
    void transmit(CableConnection& conn, const std::string& identifier, const Json& message);

    void ping_all();
    // Closes every connection as a network loss would (test control).
    void drop_all();
    // Tells every signed-in connection its credentials are no longer valid, then closes it.
    void reject_all_authenticated();
    // The same for the connections opened with one of these token hashes.
    void reject_tokens(const std::set<std::string>& token_hashes);

    bool user_connected(const std::string& user_id) const;
    std::size_t connection_count() const { return connections_.size(); }
    std::size_t subscriber_count(const std::string& stream) const;

private:
    void on_message(CableConnection& conn, GBytes* message);
    void handle_command(CableConnection& conn, const Json& frame);
    void send_text(CableConnection& conn, const std::string& text);
    void send_disconnect_and_close(CableConnection& conn);
    void remove(std::uint64_t id);
    void unsubscribe(CableConnection& conn, const std::string& identifier);

    static void on_message_cb(SoupWebsocketConnection* ws, gint type, GBytes* message, gpointer data);
    static void on_closed_cb(SoupWebsocketConnection* ws, gpointer data);

    struct Subscriber {
        std::uint64_t conn;
        std::string identifier;
    };
    CableDelegate& delegate_;
    std::uint64_t next_id_ = 1;
    std::unordered_map<std::uint64_t, std::unique_ptr<CableConnection>> connections_;
    std::unordered_map<std::string, std::vector<Subscriber>> streams_;
    std::unordered_map<std::string, int> user_connections_;
};

}  // namespace norvex::dev
