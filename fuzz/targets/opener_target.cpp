// The opener's target check on page-supplied links: it must never read out of bounds, and a target
// it lets through must be one the desktop handler can take safely.
#include "opener_target.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"

using norvex::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view target = norvex::fuzz::text_of(data, size);
  if (!norvex::opener_target_allowed(target)) return 0;

  require(target.size() <= norvex::kMaxOpenerTargetBytes, "an over-long target was allowed");
  for (char c : target) {
    require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "a target with a control character was allowed");
  }
  const bool known_scheme = target.starts_with("mailto:") || target.starts_with("tel:") ||
                            target.starts_with("http://") || target.starts_with("https://");
  require(known_scheme, "a target with another scheme was allowed");
  return 0;
}
