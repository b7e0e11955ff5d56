#pragma once
// HTTP listener on 127.0.0.1 that receives the browser's redirect at the end of sign-in.
// Each start binds a fresh OS-chosen port and serves it on its own thread until a request that
// carries a target arrives (a port scan, garbage or a silent socket does not use it up), within a
// bounded number of connections and a bounded lifetime. Each listener records its redirect in its
// own slot, so a sign-in attempt only ever reads what was sent to its own port; stopping a
// listener closes its socket and ends its thread at once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace norvex::loopback {

// The page a browser receives when it brings back an authorization.
std::string_view success_page();
// The page a browser receives when the user refused the authorization (an `error` parameter).
std::string_view refusal_page();

// The full HTTP response written for a request with this target (or none).
std::string response_for(std::optional<std::string_view> target);
std::string success_response();

// Binds 127.0.0.1:0 and starts serving it. Returns the port, or the operating system's error text.
std::variant<std::uint16_t, std::string> start_listener();

// Takes the URL recorded by the listener on `port` (leaving its slot empty).
std::optional<std::string> take_callback_url(std::uint16_t port);
// Takes the URL recorded by the most recently started listener.
std::optional<std::string> take_callback_url();

// Closes the listener on `port` and forgets its slot. False when no such listener is known.
bool stop_listener(std::uint16_t port);

// Closes every listener and forgets every slot (at exit).
void stop_all_listeners();

// Listener threads still running (for leak checks).
std::size_t running_listeners();

struct ListenerLimits {
  // How long one connected client may take to send its request line and headers.
  std::chrono::milliseconds header_time{10'000};
  // Connections served before a target arrives; then the listener gives up.
  std::size_t max_connections = 64;
  // How long a listener waits for its redirect at most (the user may be slow in the browser).
  std::chrono::milliseconds lifetime{std::chrono::minutes(30)};
  // Listeners kept at once; starting one more closes the oldest.
  std::size_t max_listeners = 8;
};
void set_limits(const ListenerLimits& limits);
ListenerLimits limits();

// The request target of a request line: the second whitespace-separated piece, if any.
std::optional<std::string> request_target(std::string_view request_line);

// True when the target's query carries an `error` parameter (the user refused).
bool is_refusal(std::string_view target);

}  // namespace norvex::loopback
