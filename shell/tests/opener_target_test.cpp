/*
 * Tests opener_target_allowed, the check on links that may be opened, in three ways: a fixed table
 * of accepted and refused targets, random short texts compared against the std::regex form of the
 * pattern, and a length cap of kMaxOpenerTargetBytes.
 */
#include "opener_target.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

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
      {"https://_x", true},
      {"tel:1@", true},
      {"https://", false},
      {"https://x", false},  // the pattern needs a character after the first word character
      {"mailto:a", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/file", false},
      {"norvex://open", false},
      {"/usr/bin/xterm", false},
      {"", false},
      {" https://example.com", false},
      {"HTTPS://example.com", false},
      {"https://example.com/\nsecond-line", false},
      {"https://example.com/\x7f", false},
      {"https://-evil.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_target_allowed(c.target), c.allowed) << c.target;
}

// The documented pattern, run only on short texts where the library matcher is safe: the
// one-pass check must agree with it everywhere.
TEST(OpenerTarget, AgreesWithTheDocumentedPatternOnShortTargets) {
  // Anchored with ^, so regex_search only matches from the start. "." does not match a newline,
  // which refuses the "\nsecond-line" case.
  const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  // Along with the real prefixes, the list includes near misses and an empty prefix, so many of
  // the random texts sit on the edge of the scheme check.
  const std::string prefixes[] = {"", "mailto:", "tel:", "http://", "https://", "http:/", "https:", "mail"};
  // Word characters, punctuation, a space and two non-ASCII bytes. Since bytes are picked one at a
  // time, a multi-byte sequence can be cut in half.
  const std::string alphabet = "aZ9_-.:/@ \xc3\xa9";
  // A fixed seed makes every run produce the same 20,000 texts, so a failure can be reproduced.
  std::mt19937 random(20261215);
  for (int sample = 0; sample < 20000; ++sample) {
    std::string target = prefixes[random() % std::size(prefixes)];
    // Zero to four extra bytes keep the texts short enough to run through std::regex.
    const int extra = static_cast<int>(random() % 5);
    for (int i = 0; i < extra; ++i) target += alphabet[random() % alphabet.size()];
    EXPECT_EQ(opener_target_allowed(target), std::regex_search(target, pattern)) << target;
  }
}

// A 30,000-character link used to overflow the stack inside the matcher.
TEST(OpenerTarget, HandlesLongTargetsWithinTheCapAndRefusesLongerOnes) {
  const std::string base = "https://example.com/";
  // 40,000 bytes is accepted, so it is within kMaxOpenerTargetBytes.
  const std::string message_sized = base + std::string(40000 - base.size(), 'a');
  EXPECT_TRUE(opener_target_allowed(message_sized));
  const std::string at_cap = base + std::string(kMaxOpenerTargetBytes - base.size(), 'b');
  // The cap is inclusive: exactly kMaxOpenerTargetBytes is accepted, and one byte more is refused.
  EXPECT_TRUE(opener_target_allowed(at_cap));
  EXPECT_FALSE(opener_target_allowed(at_cap + "c"));
  EXPECT_FALSE(opener_target_allowed(base + std::string(4 * 1024 * 1024, '/')));
}

}  // namespace
}  // namespace norvex
