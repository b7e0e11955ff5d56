// Strict semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD], no leading zeros, no "v" prefix).
// parseSemanticVersion returns std::nullopt for anything else; compareVersions orders by precedence
// (pre-releases before their release, build metadata ignored) and returns <0, 0 or >0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvex::services {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;
  std::string build;
};

std::optional<SemanticVersion> parseSemanticVersion(std::string_view text);
int compareVersions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace norvex::services
