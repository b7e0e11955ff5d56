// Figures for norvex-devserver on this machine: requests per second for listing and posting
// messages, and the time to fan one message out to 200 connected cable clients. Printed, never
// asserted. The server is the real executable with the demo workspace, on loopback.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "live_server.hpp"

using namespace norvex::dev;
using namespace norvex::dev::test;
using Clock = std::chrono::steady_clock;

namespace {
// Measures the dev server on loopback in three stages: it signs one user in and resolves two
// channel ids by name, then times sequential message listings and postings over one HTTP client,
// then times delivery of a posted message to many subscribed cable clients. Figures are only
// printed, and the process exits with 1 when a client fails to confirm its subscription or to
// receive a message.
const std::string kApi = "/norvex/api/v1";

// Wall time since `start` as fractional seconds, so 1000 requests taking 0.25 s print as 4000
// requests/s.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Scans the caller's channel list and returns the id of the first channel whose name matches
// exactly, or a default-constructed string when none matches.
std::string channel_named(HttpClient& http, const std::string& token, const std::string& name) {
    for (const auto& c : Json(http.get(kApi + "/channels", token).json()["channels"]))
        if (c["name"] == name) return c["id"];
    return {};
}
}  // namespace

int main() {
    LiveServer server({"--seed", "demo"});
    HttpClient http(server.base_url());
    const std::string token = sign_in(http, "camille.martin@norvex.demo").access;
    const std::string general = channel_named(http, token, "général");
    const std::string announcements = channel_named(http, token, "annonces");

    // Both timed loops send kRequests requests one after another on the same client, so each rate
    // is kRequests divided by the whole loop's elapsed time.
    constexpr int kRequests = 1000;
    auto start = Clock::now();
    for (int i = 0; i < kRequests; ++i) http.get(kApi + "/channels/" + general + "/messages?limit=50", token);
    std::printf("list 50 messages:   %8.0f requests/s (%d sequential requests, one keep-alive client)\n",
                kRequests / seconds_since(start), kRequests);

    start = Clock::now();
    for (int i = 0; i < kRequests; ++i)
        http.send_json("POST", kApi + "/channels/" + announcements + "/messages", {{"content", "Mesure n°" + std::to_string(i)}}, token);
    std::printf("post a message:     %8.0f requests/s (%d sequential requests, one keep-alive client)\n",
                kRequests / seconds_since(start), kRequests);

    constexpr int kClients = 200;
    std::vector<std::unique_ptr<CableClient>> clients;
    const Json identifier{{"channel", "Norvex::ChannelStreamChannel"}, {"channel_id", announcements}};
    // Every client connects with the same access token in the query string and subscribes to the
    // announcements stream before any round starts.
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<CableClient>(server.ws_url("/cable?token=" + token)));
        clients.back()->subscribe(identifier);
    }
    // All confirmations are awaited before timing, so each round measures delivery only and not
    // subscription setup.
    for (auto& c : clients)
        if (!c->wait_for([](const Json& f) { return f.value("type", "") == "confirm_subscription"; })) {
            std::fprintf(stderr, "a cable client was not confirmed\n");
            return 1;
        }
    std::vector<double> fanout_ms;
    for (int round = 0; round < 10; ++round) {
        // Frames are cleared at the start of each round, so only frames received after this clear
        // can satisfy the check, and the scan stays short.
        for (auto& c : clients) c->raw_frames().clear();
        const std::string marker = "Diffusion " + std::to_string(round);
        start = Clock::now();
        http.send_json("POST", kApi + "/channels/" + announcements + "/messages", {{"content", marker}}, token);
        // The predicate stops at the first client that has no frame containing the marker. The
        // recorded time runs from before the POST, so it includes the POST's own round trip.
        const bool all = spin_until(
            [&] {
                for (auto& c : clients) {
                    bool seen = false;
                    for (const auto& f : c->raw_frames()) seen = seen || f.find(marker) != std::string::npos;
                    if (!seen) return false;
                }
                return true;
            },
            std::chrono::seconds(30));
        if (!all) {
            std::fprintf(stderr, "round %d: not every client received the message\n", round);
            return 1;
        }
        fanout_ms.push_back(seconds_since(start) * 1000.0);
    }
    // Sorted so that index size/2 is the median: with 10 rounds it is index 5, the upper of the
    // two middle values.
    std::sort(fanout_ms.begin(), fanout_ms.end());
    std::printf("fan-out to %d cable clients: median %.1f ms, best %.1f ms, worst %.1f ms over %zu messages\n"
                "  (from the POST until every client has the frame; clients run in this one process)\n",
                kClients, fanout_ms[fanout_ms.size() / 2], fanout_ms.front(), fanout_ms.back(), fanout_ms.size());
    return 0;
}
