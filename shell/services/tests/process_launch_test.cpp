/*
 * Checks that startProcess passes its environment to the child minus the named variables. A shell
 * child dumps env into a scratch file. The helper waits for it, then returns the file's text with
 * a leading newline, so each variable can be matched whole as "\nNAME=value\n".
 */
#include "process_launch.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "test_support.hpp"

using namespace norvex::services;
using namespace norvex::services::testing;

namespace {

// The environment a started shell sees, one "NAME=value" line each.
std::string environmentOfStarted(const std::vector<std::string>& withoutVariables) {
  TempDir dir;
  const auto out = dir / "env";
  auto child = startProcess("/bin/sh", {"-c", "env > '" + out.string() + "'"}, withoutVariables);
  // A failed start comes back as text, so the find checks below fail and print it.
  if (!child) return "start failed: " + child.error().message;
  int status = 0;
  ::waitpid(*child, &status, 0);
  std::ifstream file(out);
  std::stringstream text;
  text << file.rdbuf();
  return "\n" + text.str();
}

TEST(StartProcess, PassesTheEnvironmentOnLessTheNamedVariables) {
  ::setenv("NORVEX_LAUNCH_TEST_DROPPED", "1", 1);
  ::setenv("NORVEX_LAUNCH_TEST_KEPT", "2", 1);
  const std::string all = environmentOfStarted({});
  EXPECT_NE(all.find("\nNORVEX_LAUNCH_TEST_DROPPED=1\n"), std::string::npos) << all;
  EXPECT_NE(all.find("\nNORVEX_LAUNCH_TEST_KEPT=2\n"), std::string::npos) << all;

  // Also names a variable that was never set, to show an absent name is accepted.
  const std::string less = environmentOfStarted({"NORVEX_LAUNCH_TEST_DROPPED", "NORVEX_LAUNCH_TEST_NEVER_SET"});
  EXPECT_EQ(less.find("NORVEX_LAUNCH_TEST_DROPPED"), std::string::npos) << less;
  EXPECT_NE(less.find("\nNORVEX_LAUNCH_TEST_KEPT=2\n"), std::string::npos) << less;
  // This process keeps its own.
  EXPECT_STREQ(::getenv("NORVEX_LAUNCH_TEST_DROPPED"), "1");
  ::unsetenv("NORVEX_LAUNCH_TEST_DROPPED");
  ::unsetenv("NORVEX_LAUNCH_TEST_KEPT");
}

}  // namespace
