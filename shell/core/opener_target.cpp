#include "opener_target.h"

#include <regex>
#include <string>

namespace norvex {

bool opener_target_allowed(std::string_view target) {
  static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  // Control characters would let a target smuggle a second argument or line to the handler.
  for (char c : target) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return std::regex_search(std::string(target), pattern);
}

}  // namespace norvex
