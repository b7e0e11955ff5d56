#pragma once
// The bridge between the page and native code: one table from operation name to handler, every
// call checked against the permission set before it runs. Messages are JSON texts
// {"op": name, "args": {...}}; every call is answered exactly once, with a JSON result or an
// error text, whatever the input.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace norvex {

struct CallerContext {
  std::string window_label;  // label of the window whose web view posted the message
  std::string page_uri;      // URI of that web view's top document
};

// Who may call an operation.
enum class Access {
  MainWindow,  // granted operations: window "main", application origin only
  AppOrigin,   // shell commands: any window, application origin only
};

struct BridgeResult {
  bool ok = false;
  nlohmann::json value;  // the result when ok
  std::string error;     // the error text otherwise

  static BridgeResult success(nlohmann::json v) { return {true, std::move(v), {}}; }
  static BridgeResult failure(std::string message) { return {false, nullptr, std::move(message)}; }
};

using Reply = std::function<void(BridgeResult)>;
// A handler answers through `reply`, now or later (on the main loop), exactly once.
using Handler = std::function<void(const nlohmann::json& args, Reply reply)>;

bool is_app_origin(std::string_view uri);

class Bridge {
 public:
  void add(std::string op, Access access, Handler handler);
  bool has(std::string_view op) const;

  // Parses, checks and dispatches one message. Exceptions thrown by a handler become rejections.
  void handle(const CallerContext& caller, std::string_view message, Reply reply) const;

  // The permission decision alone, for one operation and caller: empty when allowed, else the
  // refusal text.
  std::string refusal(const CallerContext& caller, std::string_view op) const;

 private:
  struct Entry {
    Access access;
    Handler handler;
  };
  std::map<std::string, Entry, std::less<>> table_;
};

// Argument helpers: throw ArgumentError with a text naming the argument.
struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
std::string string_arg(const nlohmann::json& args, std::string_view name);
std::optional<std::string> optional_string_arg(const nlohmann::json& args, std::string_view name);

}  // namespace norvex
