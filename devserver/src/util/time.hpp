// Instants as the API writes them: ISO 8601 UTC with milliseconds and a "Z" suffix, so
// that texts sort in time order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvex::dev {

std::int64_t now_ms();
std::int64_t now_s();
std::string iso_from_ms(std::int64_t ms);
std::string now_iso();
std::optional<std::int64_t> ms_from_iso(std::string_view iso);

}  // namespace norvex::dev
