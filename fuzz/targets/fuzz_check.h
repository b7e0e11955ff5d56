#pragma once
// A property a fuzz target checks on every input: when it does not hold, the target stops the run
// the way a crash does, so the fuzzer keeps the input and reports it.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace norvex::fuzz {

inline void require(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

inline std::string_view text_of(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace norvex::fuzz
