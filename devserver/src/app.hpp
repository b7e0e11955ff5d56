// The running server: configuration, storage, the HTTP and cable endpoints, and the simulated
// workspace members. Everything runs on the one GLib main loop, so no state needs locking.
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "domain/actors.hpp"
#include "http/router.hpp"
#include "options.hpp"
#include "realtime/cable.hpp"
#include "sim/scheduler.hpp"
#include "util/glib_ptr.hpp"

namespace norvex::dev {

class Agents;
class MissionRunner;
class ProjectRunner;

// A fault the test controls asked for: the next `remaining` requests whose path starts with
// `path_prefix` fail with `status`, or (status 0) are answered after `delay_ms`.
struct FaultRule {
    std::string path_prefix;
    int remaining = 0;
    int status = 0;
    int delay_ms = 0;
};

class App : public CableDelegate {
public:
    explicit App(Options options);
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Opens the listener; returns the base URL.
    std::string start();

    // Wipes the database and seeds it again with the configured seed.
    void reset_to_seed();

    const Options opts;
    const std::string client_id = "norvex-desktop";
    std::string base_url;
    // Key for signed stream names and signed file links; new on every start.
    const std::string signing_key;

    Db db;
    ActorDirectory actors;
    Scheduler scheduler;
    CableHub cable;
    std::unique_ptr<Agents> agents;
    std::unique_ptr<MissionRunner> missions;
    std::unique_ptr<ProjectRunner> projects;

    // Presence chosen by connected users ("away" while set); seeded people use their own.
    std::set<std::string> away_users;
    std::vector<FaultRule> faults;
    // Consent pages shown and not yet answered: form nonce -> authorization request.
    std::map<std::string, Json> pending_consents;

    // Presence as others see it: "online", "away" or "offline".
    std::string presence_of(const std::string& actor_id);

    // CableDelegate
    std::optional<std::string> authenticate_cable(const std::string& token) override;
    SubscribeDecision decide_subscription(const CableConnection& conn, const std::string& channel,
                                          const Json& params) override;
    void on_subscribed(CableConnection& conn, const std::string& identifier, const std::string& stream) override;
    void on_action(CableConnection& conn, const std::string& stream, const std::string& action,
                   const Json& data) override;
    void on_user_connected(const std::string& user_id) override;
    void on_user_disconnected(const std::string& user_id) override;

private:
    static void on_http(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer self);
    static void on_early(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self);
    static void on_cable_check(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self);
    static void on_cable(SoupServer*, SoupServerMessage* msg, const char* path, SoupWebsocketConnection* ws,
                         gpointer self);
    static void on_mission_cable(SoupServer*, SoupServerMessage* msg, const char* path,
                                 SoupWebsocketConnection* ws, gpointer self);
    void handle(SoupServerMessage* msg);
    Response dispatch(Request& req);
    void register_routes();

    Router router_;
    GObjectPtr<SoupServer> server_;
    SourceId ping_timer_;
};

// Broadcasts a presence change of one user to every signed-in user.
void broadcast_presence(App& app, const std::string& user_id);

}  // namespace norvex::dev
