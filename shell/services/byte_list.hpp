// The page passes record values as JSON lists of byte values. bytesFromJson accepts only an array
// of integers 0-255 and names the first offending element otherwise; bytesToJson is the reverse
// (std::nullopt, an absent record, becomes null).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <vector>

#include "result.hpp"

namespace norvex::services {

Result<std::vector<std::uint8_t>> bytesFromJson(const nlohmann::json& value);
nlohmann::json bytesToJson(const std::optional<std::vector<std::uint8_t>>& bytes);

}  // namespace norvex::services
