#include "bridge.h"

#include <memory>

#include "app_identity.h"
#include "permission_set.h"

namespace norvex {

bool is_app_origin(std::string_view uri) {
  // "app://localhost" followed by the path; "app://localhost.example/" and userinfo tricks do
  // not match because the host must end right at the first "/".
  const std::string prefix = std::string(kAppOrigin) + "/";
  return uri.starts_with(prefix);
}

void Bridge::add(std::string op, Access access, Handler handler) {
  table_.insert_or_assign(std::move(op), Entry{access, std::move(handler)});
}

bool Bridge::has(std::string_view op) const { return table_.find(op) != table_.end(); }

std::string Bridge::refusal(const CallerContext& caller, std::string_view op) const {
  auto it = table_.find(op);
  if (it == table_.end()) return "unknown operation \"" + std::string(op) + "\"";
  if (!is_app_origin(caller.page_uri)) {
    return "operation \"" + std::string(op) + "\" is not allowed for this page";
  }
  if (it->second.access == Access::MainWindow && !is_granted(op)) {
    return "operation \"" + std::string(op) + "\" is not permitted";
  }
  if (it->second.access == Access::MainWindow && caller.window_label != kMainWindowLabel) {
    return "operation \"" + std::string(op) + "\" is not allowed for window \"" + caller.window_label + "\"";
  }
  return {};
}

void Bridge::handle(const CallerContext& caller, std::string_view message, Reply reply) const {
  nlohmann::json request = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (request.is_discarded() || !request.is_object()) {
    reply(BridgeResult::failure("malformed bridge message"));
    return;
  }
  auto op_it = request.find("op");
  if (op_it == request.end() || !op_it->is_string()) {
    reply(BridgeResult::failure("malformed bridge message: missing operation name"));
    return;
  }
  const std::string op = op_it->get<std::string>();
  nlohmann::json args = request.value("args", nlohmann::json::object());
  if (args.is_null()) args = nlohmann::json::object();
  if (!args.is_object()) {
    reply(BridgeResult::failure("operation \"" + op + "\": arguments must be an object"));
    return;
  }
  if (std::string why = refusal(caller, op); !why.empty()) {
    reply(BridgeResult::failure(why));
    return;
  }

  // The handler may answer later; make sure exactly one answer goes out. A handler's own error
  // text reaches the page as it is: the user reads it, so no English wrapping.
  auto answered = std::make_shared<bool>(false);
  Reply once = [answered, reply](BridgeResult result) {
    if (*answered) return;
    *answered = true;
    reply(std::move(result));
  };
  try {
    table_.find(op)->second.handler(args, once);
  } catch (const ArgumentError& e) {
    // A malformed call is a programming error of the page: name the operation for its log.
    once(BridgeResult::failure("operation \"" + op + "\": " + e.what()));
  } catch (const std::exception& e) {
    once(BridgeResult::failure(e.what()));
  }
}

std::string string_arg(const nlohmann::json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) {
    throw ArgumentError("argument \"" + std::string(name) + "\" must be a string");
  }
  return it->get<std::string>();
}

std::optional<std::string> optional_string_arg(const nlohmann::json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ArgumentError("argument \"" + std::string(name) + "\" must be a string");
  return it->get<std::string>();
}

}  // namespace norvex
