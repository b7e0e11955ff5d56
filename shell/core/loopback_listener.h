#pragma once
// One-shot HTTP listener on 127.0.0.1 that receives the browser's redirect at the end of sign-in.
// Each start binds a fresh OS-chosen port and serves exactly one connection on its own thread; the
// request target is recorded in a process-wide slot that the UI polls.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace norvex::loopback {

// The page every browser that reaches the listener receives.
std::string_view success_page();

// The full HTTP response written to the browser.
std::string success_response();

// Binds 127.0.0.1:0, empties the callback slot and starts the serving thread.
// Returns the port, or the operating system's error text.
std::variant<std::uint16_t, std::string> start_listener();

// Takes the recorded callback URL out of the slot (leaving it empty).
std::optional<std::string> take_callback_url();

// How long a connected client may take to send its request line and headers. The accept itself
// waits without limit: the user may take as long as they like in the browser.
void set_header_time_limit(std::chrono::milliseconds limit);

// The request target of a request line: the second whitespace-separated piece, if any.
std::optional<std::string> request_target(std::string_view request_line);

}  // namespace norvex::loopback
