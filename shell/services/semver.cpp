/*
 * Parses and orders strict semantic versions. parseSemanticVersion first takes the build part
 * after the first '+', then the pre-release part after the first '-' of what is left, and then
 * requires exactly three numeric core parts. compareVersions compares core numbers, then
 * pre-release identifiers, and never looks at build.
 */
#include "semver.hpp"

#include <algorithm>

namespace norvex::services {
namespace {

bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::optional<std::uint64_t> numberWithoutLeadingZero(std::string_view text) {
  // At most 19 digits are allowed so the value fits in 64 bits: 9999999999999999999 is below 2^64
  // (about 1.8e19). "0" is accepted, but "01" is refused.
  if (!isDigits(text) || (text.size() > 1 && text[0] == '0') || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

// Empty parts are kept: "1..2" gives "1", "", "2", and "" gives one empty part. Those empty parts
// then fail isDigits or isIdentifier.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::optional<SemanticVersion> parseSemanticVersion(std::string_view text) {
  SemanticVersion version;
  // The split is at the first '+', so any further '+' lands inside the build part and fails
  // isIdentifier.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    const auto build = text.substr(plus + 1);
    for (auto part : split(build, '.')) {
      if (!isIdentifier(part)) return std::nullopt;
    }
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  // The split is at the first '-' left after the build was removed, and later hyphens belong to
  // identifiers. For example, "1.0.0-rc-1.2" has pre-release "rc-1" and "2".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      // All-digit identifiers must have no leading zero and at most 19 digits; mixed ones such as
      // "0a" are allowed.
      if (!isIdentifier(part) || (isDigits(part) && !numberWithoutLeadingZero(part))) return std::nullopt;
      version.prerelease.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = numberWithoutLeadingZero(core[0]);
  auto minor = numberWithoutLeadingZero(core[1]);
  auto patch = numberWithoutLeadingZero(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compareVersions(const SemanticVersion& a, const SemanticVersion& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.prerelease.empty() || b.prerelease.empty()) {
    // A release outranks any of its pre-releases.
    return a.prerelease.empty() == b.prerelease.empty() ? 0 : (a.prerelease.empty() ? 1 : -1);
  }
  const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto& x = a.prerelease[i];
    const auto& y = b.prerelease[i];
    const bool xNumeric = isDigits(x), yNumeric = isDigits(y);
    if (xNumeric && yNumeric) {
      // Comparing length first and then text is valid because leading zeros were refused at parse
      // time. For example, "9" against "10" gives -1 from the lengths 1 and 2.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (x != y) return x < y ? -1 : 1;
    } else if (xNumeric != yNumeric) {
      return xNumeric ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    } else if (x != y) {
      // Identifiers that are not all digits compare by byte value, so upper-case letters sort
      // before lower-case ones.
      return x < y ? -1 : 1;
    }
  }
  // When every shared identifier is equal, the list with more identifiers ranks higher: "alpha" is
  // below "alpha.1".
  if (a.prerelease.size() == b.prerelease.size()) return 0;
  return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

}  // namespace norvex::services
