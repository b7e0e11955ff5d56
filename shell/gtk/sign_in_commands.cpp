/*
 * Registers three bridge commands, each callable from the app origin, that drive loopback sign-in
 * listeners. start_oauth_server opens a listener and replies with its port, or with the listener's
 * error text. poll_oauth_callback replies with the callback URL a listener has taken, or null when
 * it has none. stop_oauth_server closes the listener named by its port.
 */
#include "sign_in_commands.h"

#include <limits>

#include "../core/loopback_listener.h"

namespace norvex {
namespace {

// The listener a call names by its port; none when the call names no port (older callers).
std::optional<std::uint16_t> port_arg(const nlohmann::json& args) {
  auto it = args.find("port");
  // A missing or null port is not an error: poll then uses the portless take_callback_url.
  if (it == args.end() || it->is_null()) return std::nullopt;
  // The range check comes before the narrowing cast, so 70000 throws instead of wrapping to port
  // 4464; 0 and negatives throw too.
  if (!it->is_number_integer() || it->get<long long>() < 1 ||
      it->get<long long>() > std::numeric_limits<std::uint16_t>::max()) {
    throw ArgumentError("argument \"port\" must be a port number");
  }
  return static_cast<std::uint16_t>(it->get<long long>());
}

}  // namespace

void register_sign_in_commands(Bridge& bridge) {
  bridge.add("start_oauth_server", Access::AppOrigin, [](const nlohmann::json&, Reply reply) {
    auto started = loopback::start_listener();
    if (auto* port = std::get_if<std::uint16_t>(&started)) {
      reply(BridgeResult::success(*port));
    } else {
      reply(BridgeResult::failure(std::get<std::string>(started)));
    }
  });
  bridge.add("poll_oauth_callback", Access::AppOrigin, [](const nlohmann::json& args, Reply reply) {
    const auto port = port_arg(args);
    auto url = port ? loopback::take_callback_url(*port) : loopback::take_callback_url();
    reply(BridgeResult::success(url ? nlohmann::json(*url) : nlohmann::json()));
  });
  bridge.add("stop_oauth_server", Access::AppOrigin, [](const nlohmann::json& args, Reply reply) {
    const auto port = port_arg(args);
    // Unlike poll, stop has no portless form, so a missing port is rejected here.
    if (!port) throw ArgumentError("argument \"port\" must be a port number");
    reply(BridgeResult::success(loopback::stop_listener(*port)));
  });
}

}  // namespace norvex
