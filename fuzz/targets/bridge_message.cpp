// Messages the page posts to native code: the envelope, the permission check and the argument
// readers the handlers use. Every message must be answered exactly once, whatever it holds.
// The first byte picks the caller (window and page), the rest is the message text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge.h"
#include "byte_list.hpp"
#include "fuzz_check.h"

using norvex::fuzz::require;

namespace {

const norvex::Bridge& bridge() {
  static const norvex::Bridge instance = [] {
    norvex::Bridge b;
    // Granted operations with handlers that read their arguments the way the shell's handlers do.
    b.add("opener.open", norvex::Access::MainWindow, [](const nlohmann::json& args, norvex::Reply reply) {
      reply(norvex::BridgeResult::success(norvex::string_arg(args, "url")));
    });
    b.add("vault.writeRecord", norvex::Access::MainWindow, [](const nlohmann::json& args, norvex::Reply reply) {
      const std::string client = norvex::string_arg(args, "client");
      const std::string key = norvex::string_arg(args, "key");
      auto value = norvex::services::bytesFromJson(args.contains("value") ? args["value"] : nlohmann::json());
      if (!value) return reply(norvex::BridgeResult::failure(value.error().message));
      for (std::uint8_t byte : *value) require(byte <= 255, "a byte value out of range was accepted");
      reply(norvex::BridgeResult::success(value->size() + client.size() + key.size()));
    });
    b.add("window.setBadgeCount", norvex::Access::MainWindow, [](const nlohmann::json& args, norvex::Reply reply) {
      auto label = norvex::optional_string_arg(args, "label");
      // Answers twice on purpose: the bridge must pass on only the first answer.
      reply(norvex::BridgeResult::success(label ? *label : ""));
      reply(norvex::BridgeResult::failure("second answer"));
    });
    b.add("updater.check", norvex::Access::MainWindow, [](const nlohmann::json& args, norvex::Reply) {
      throw std::runtime_error("handler failed: " + args.dump());
    });
    // A shell command any window of the application may call, and an operation never granted.
    b.add("shell.ping", norvex::Access::AppOrigin, [](const nlohmann::json& args, norvex::Reply reply) {
      reply(norvex::BridgeResult::success(norvex::optional_string_arg(args, "text").value_or("")));
    });
    b.add("shell.hidden", norvex::Access::MainWindow, [](const nlohmann::json&, norvex::Reply reply) {
      require(false, "an operation outside the granted set ran");
      reply(norvex::BridgeResult::success(nullptr));
    });
    return b;
  }();
  return instance;
}

const std::array<norvex::CallerContext, 4> kCallers{{
    {"main", "app://localhost/index.html"},
    {"settings", "app://localhost/settings"},
    {"main", "https://evil.example/"},
    {"main", "app://localhost.example/index.html"},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const norvex::CallerContext& caller = kCallers[data[0] % kCallers.size()];
  const std::string_view message = norvex::fuzz::text_of(data + 1, size - 1);

  int answers = 0;
  norvex::BridgeResult last;
  bridge().handle(caller, message, [&](norvex::BridgeResult result) {
    ++answers;
    last = std::move(result);
  });
  require(answers == 1, "a message was not answered exactly once");
  require(last.ok || !last.error.empty(), "a refusal without a text");
  // Only the application's own pages reach a handler.
  if (last.ok) require(norvex::is_app_origin(caller.page_uri), "a foreign page's call succeeded");
  // Replies must be sendable to the page as JSON text.
  if (last.ok) (void)last.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}
