/*
 * Converts record values between JSON byte lists and byte vectors.
 */
#include "byte_list.hpp"

#include <string>

namespace norvex::services {

Result<std::vector<std::uint8_t>> bytesFromJson(const nlohmann::json& value) {
  if (!value.is_array()) return makeError("the value must be a list of byte values");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto& element = value[i];
    // An element passes only as a signed or unsigned integer from 0 to 255. For example, [1, 256]
    // fails naming element 1, and 2.0 fails because it is not an integer.
    const bool isByte =
        (element.is_number_unsigned() && element.get<std::uint64_t>() <= 255) ||
        (element.is_number_integer() && element.get<std::int64_t>() >= 0 && element.get<std::int64_t>() <= 255);
    if (!isByte) return makeError("element " + std::to_string(i) + " of the value is not a byte value (0-255)");
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
  }
  return bytes;
}

nlohmann::json bytesToJson(const std::optional<std::vector<std::uint8_t>>& bytes) {
  // An absent record becomes JSON null, which the page can tell apart from an empty list.
  if (!bytes) return nullptr;
  return nlohmann::json(*bytes);
}

}  // namespace norvex::services
