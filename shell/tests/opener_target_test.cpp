#include "opener_target.h"

#include <gtest/gtest.h>

namespace norvex {
namespace {

TEST(OpenerTarget, AcceptsOnlyWebMailAndPhoneTargets) {
  struct Case {
    const char* target;
    bool allowed;
  } cases[] = {
      {"https://example.com/page", true},
      {"http://127.0.0.1:3000/oauth/authorize?x=1", true},
      {"mailto:someone@example.com", true},
      {"tel:0612345678", true},
      {"https://", false},
      {"https://x", false},  // the pattern needs a character after the first word character
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/file", false},
      {"norvex://open", false},
      {"/usr/bin/xterm", false},
      {"", false},
      {" https://example.com", false},
      {"https://example.com/\nsecond-line", false},
      {"https://-evil.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_target_allowed(c.target), c.allowed) << c.target;
}

}  // namespace
}  // namespace norvex
