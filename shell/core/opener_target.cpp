#include "opener_target.h"

namespace norvex {

namespace {

constexpr std::string_view kSchemes[] = {"mailto:", "tel:", "http://", "https://"};

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Control characters would let a target smuggle a second argument or line to the handler.
bool has_control_char(std::string_view target) {
  for (char c : target) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

// The accepted form is "scheme, one word character, then at least one more character". It is
// checked by hand rather than with a regular expression: the library's matcher recurses per
// character and overflows the stack on long page-supplied links.
bool opener_target_allowed(std::string_view target) {
  if (target.size() > kMaxOpenerTargetBytes || has_control_char(target)) return false;
  for (std::string_view scheme : kSchemes) {
    if (!target.starts_with(scheme)) continue;
    const std::string_view rest = target.substr(scheme.size());
    if (rest.size() >= 2 && is_word_char(rest[0])) return true;
  }
  return false;
}

}  // namespace norvex
