/*
 * Checks how Bridge dispatches JSON messages of the form {"op":...,"args":...} to registered
 * handlers, and how it decides who may call each one. SetUp registers a few handlers, each with an
 * Access level. call() passes a caller context and a message to handle and collects every reply
 * that arrives during that call, so a test can assert that exactly one answer came back. The tests
 * cover gating by window label and page origin, rejection of malformed messages, argument type
 * errors, single delivery for handlers that answer twice or throw after answering, deferred
 * answers, and unprefixed error text. The last test checks is_granted on its own.
 */
#include "bridge.h"

#include <gtest/gtest.h>

#include <vector>

#include "permission_set.h"

namespace norvex {
namespace {

// A caller with window label "main" on the app origin, which the tests expect to pass both the
// MainWindow and the AppOrigin checks.
const CallerContext kMainApp{"main", "app://localhost/index.html"};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge_.add("app.version", Access::MainWindow,
                [](const nlohmann::json&, Reply reply) { reply(BridgeResult::success("0.6.23")); });
    // The tests expect AppOrigin to accept any window label but only the app origin.
    // is_granted("start_oauth_server") is false, yet this operation is reachable, so AppOrigin
    // operations do not depend on the permission set.
    bridge_.add("start_oauth_server", Access::AppOrigin,
                [](const nlohmann::json&, Reply reply) { reply(BridgeResult::success(4242)); });
    // Echoes the "target" string. Given a non-string target, string_arg's failure is expected to
    // become a rejection that names both the operation and the argument.
    bridge_.add("opener.open", Access::MainWindow, [](const nlohmann::json& args, Reply reply) {
      reply(BridgeResult::success(string_arg(args, "target")));
    });
    // Registered by mistake without a grant: must stay unreachable.
    bridge_.add("window.setTitle", Access::MainWindow,
                [](const nlohmann::json&, Reply reply) { reply(BridgeResult::success(nullptr)); });
  }

  // Replies are captured by reference into a local vector, so only answers delivered before handle
  // returns are seen. Deferred answers are missed, which is why the deferred test calls handle
  // directly.
  std::vector<BridgeResult> call(const CallerContext& caller, std::string_view message) {
    std::vector<BridgeResult> replies;
    bridge_.handle(caller, message, [&](BridgeResult r) { replies.push_back(std::move(r)); });
    return replies;
  }

  // gtest builds a new fixture for each test, so every test starts from a fresh Bridge that holds
  // only the SetUp registrations.
  Bridge bridge_;
};

TEST_F(BridgeTest, GrantedOperationAnswersTheMainWindowOfTheAppOrigin) {
  auto replies = call(kMainApp, R"({"op":"app.version","args":{}})");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].ok);
  EXPECT_EQ(replies[0].value, "0.6.23");
}

TEST_F(BridgeTest, RefusesCallersOutsideThePermissionSet) {
  struct Case {
    CallerContext caller;
    std::string op;
    bool allowed;
  } cases[] = {
      {{"main", "app://localhost/"}, "app.version", true},
      {{"main", "app://localhost/channels/abc"}, "app.version", true},
      {{"settings", "app://localhost/index.html"}, "app.version", false},   // other label
      {{"main", "https://evil.example/index.html"}, "app.version", false},  // other origin
      {{"main", "app://localhost.evil.example/"}, "app.version", false},
      {{"main", "app://localhost@evil.example/"}, "app.version", false},
      {{"main", "http://localhost/"}, "app.version", false},
      {{"main", ""}, "app.version", false},
      {{"settings", "app://localhost/index.html"}, "start_oauth_server", true},  // shell command: any label
      {{"main", "https://evil.example/"}, "start_oauth_server", false},          // but never another origin
      {{"main", "app://localhost/"}, "window.setTitle", false},                  // handler without a grant
  };
  for (const auto& c : cases) {
    // The message has no "args" member, and the allowed cases show that omitting it is accepted.
    auto replies = call(c.caller, R"({"op":")" + c.op + R"("})");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].ok, c.allowed) << c.caller.window_label << " " << c.caller.page_uri << " " << c.op;
    if (!c.allowed) {
      // A refusal must name the operation so the page can tell which call failed.
      EXPECT_NE(replies[0].error.find(c.op), std::string::npos) << "refusal must name the operation";
    }
  }
}

TEST_F(BridgeTest, MalformedMessagesAreRejectedExactlyOnce) {
  // Each message must fail: empty input, truncated JSON, non-JSON, an array, a number, a missing
  // op, a non-string op, args as an array or a string, a byte that is not valid UTF-8 inside op,
  // and an unknown op.
  const char* messages[] = {
      "",
      "{",
      "not json",
      "[]",
      "42",
      R"({"args":{}})",
      R"({"op":17})",
      R"({"op":"app.version","args":[1,2]})",
      R"({"op":"app.version","args":"x"})",
      "{\"op\":\"app.version\xff\"}",
      R"({"op":"no.such.operation"})",
  };
  for (const char* m : messages) {
    auto replies = call(kMainApp, m);
    // Even input that cannot be parsed must produce exactly one reply, never zero.
    ASSERT_EQ(replies.size(), 1u) << m;
    EXPECT_FALSE(replies[0].ok) << m;
    EXPECT_FALSE(replies[0].error.empty()) << m;
  }
}

TEST_F(BridgeTest, WrongArgumentTypeBecomesARejectionNamingOperationAndArgument) {
  auto replies = call(kMainApp, R"({"op":"opener.open","args":{"target":5}})");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].ok);
  EXPECT_NE(replies[0].error.find("opener.open"), std::string::npos);
  EXPECT_NE(replies[0].error.find("target"), std::string::npos);
}

TEST_F(BridgeTest, AHandlerAnsweringTwiceOnlyAnswersOnce) {
  // Guards against a handler that replies and then throws producing a second answer.
  bridge_.add("app.name", Access::MainWindow, [](const nlohmann::json&, Reply reply) {
    reply(BridgeResult::success("norvex"));
    throw std::runtime_error("late failure");
  });
  auto replies = call(kMainApp, R"({"op":"app.name"})");
  ASSERT_EQ(replies.size(), 1u);
  // The first answer wins; the later throw must not turn into a second, failing reply.
  EXPECT_TRUE(replies[0].ok);
}

TEST_F(BridgeTest, DeferredAnswerReachesTheCallerOnceWithTheHandlersOwnText) {
  Reply saved;
  // The handler stores its Reply and returns without answering, so handle must finish with the
  // call still open.
  bridge_.add("vault.save", Access::MainWindow, [&](const nlohmann::json&, Reply reply) { saved = reply; });
  std::vector<BridgeResult> replies;
  bridge_.handle(kMainApp, R"({"op":"vault.save","args":{"path":"/x"}})",
                 [&](BridgeResult r) { replies.push_back(std::move(r)); });
  // Nothing may be delivered until the saved Reply is invoked.
  EXPECT_TRUE(replies.empty());
  ASSERT_TRUE(saved);
  saved(BridgeResult::failure("disk full"));
  saved(BridgeResult::success(1));  // a second answer is dropped
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].ok);
  // The failure text reaches the caller exactly as the handler wrote it.
  EXPECT_EQ(replies[0].error, "disk full") << "the user reads this text: no English prefix";
}

TEST_F(BridgeTest, HandlerFailuresReachThePageWithoutAPrefix) {
  bridge_.add("vault.initialize", Access::MainWindow,
              [](const nlohmann::json&, Reply) { throw std::runtime_error("Impossible d'ouvrir le coffre"); });
  bridge_.add("updater.check", Access::MainWindow,
              [](const nlohmann::json&, Reply reply) { reply(BridgeResult::failure("Adresse introuvable")); });
  struct Case {
    const char* message;
    const char* error;
  } cases[] = {
      {R"({"op":"vault.initialize"})", "Impossible d'ouvrir le coffre"},
      {R"({"op":"updater.check"})", "Adresse introuvable"},
      {R"({"op":"start_oauth_server"})", "Address already in use"},
  };
  // Registered after SetUp's handler of the same name, and the expected "Address already in use"
  // requires this later registration to be the one that answers.
  bridge_.add("start_oauth_server", Access::AppOrigin,
              [](const nlohmann::json&, Reply reply) { reply(BridgeResult::failure("Address already in use")); });
  for (const auto& c : cases) {
    auto replies = call(kMainApp, c.message);
    ASSERT_EQ(replies.size(), 1u) << c.message;
    EXPECT_FALSE(replies[0].ok);
    EXPECT_EQ(replies[0].error, c.error) << c.message;
  }
}

// is_granted checks only the permission set, so an operation can be registered with Bridge and
// still be refused.
TEST(PermissionSet, GrantsOnlyWhatTheUiUses) {
  EXPECT_TRUE(is_granted("vault.initialize"));
  EXPECT_TRUE(is_granted("window.setBadgeCount"));
  EXPECT_FALSE(is_granted("window.setTitle"));
  EXPECT_FALSE(is_granted("vault.destroy"));
  EXPECT_FALSE(is_granted("shell.execute"));
  EXPECT_FALSE(is_granted("start_oauth_server"));  // shell commands are outside the set
}

}  // namespace
}  // namespace norvex
