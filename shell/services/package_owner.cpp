/*
 * Finds which dpkg package lists a file by reading the package lists directly. owningPackage
 * resolves the file, keeps it only if it lies under a managed root and outside every unmanaged
 * root, then reads the lists with the preferred package's first. The first list that names the
 * file gives the answer. Both the file and the roots are compared in resolved form, and list lines
 * are resolved only when a plain string match fails.
 */
#include "package_owner.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace norvex::services {
namespace {

namespace fs = std::filesystem;

// The comparison is by whole path components, not characters: /usr contains /usr/bin/x, but not
// /usrx/y, because "usr" and "usrx" are different components.
bool isUnder(const fs::path& file, const fs::path& root) {
  auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  return rootEnd == root.end();
}

bool isUnderAny(const fs::path& file, const std::vector<fs::path>& roots) {
  return std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
    std::error_code error;
    // Each root is resolved so that a root reached through a link compares in the same form as the
    // resolved file. A root that cannot be resolved is compared as written.
    const fs::path resolved = fs::weakly_canonical(root, error);
    return isUnder(file, error ? root : resolved);
  });
}

// "norvex:amd64.list" -> "norvex".
std::string packageOfList(const fs::path& list) {
  std::string name = list.stem().string();
  if (const auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
  return name;
}

// An exact string match is tried first. Only lines ending in "/" plus the file's name are
// resolved, and a resolution that fails never counts as a match.
bool listNames(const fs::path& list, const fs::path& file) {
  std::ifstream in(list);
  const std::string wanted = file.string();
  const std::string leaf = file.filename().string();
  std::string line;
  while (std::getline(in, line)) {
    if (line == wanted) return true;
    // Another spelling of the same file (through a linked directory) ends with the same name;
    // only those few lines are worth resolving.
    if (line.size() > leaf.size() && line.ends_with(leaf) && line[line.size() - leaf.size() - 1] == '/') {
      std::error_code error;
      if (fs::weakly_canonical(line, error) == file && !error) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> owningPackage(const fs::path& file, const PackageDatabase& database) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(file, error);
  // A file whose path cannot be resolved has no owner.
  if (error || resolved.empty()) return std::nullopt;
  if (!isUnderAny(resolved, database.managedRoots) || isUnderAny(resolved, database.unmanagedRoots)) {
    return std::nullopt;
  }

  std::vector<fs::path> lists;
  // Iteration stops at the first error, so an unreadable directory gives no lists and the result
  // is std::nullopt.
  for (fs::directory_iterator it(database.listDirectory, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".list") lists.push_back(it->path());
  }
  if (lists.empty()) return std::nullopt;
  // This product's own lists first: in a package install the answer is in the first file read.
  std::stable_partition(lists.begin(), lists.end(),
                        [&](const fs::path& list) { return packageOfList(list) == database.preferredPackage; });
  // The preferred package's lists were moved to the front while the rest kept their directory
  // order; the first list that names the file wins.
  for (const auto& list : lists) {
    if (listNames(list, resolved)) return packageOfList(list);
  }
  return std::nullopt;
}

}  // namespace norvex::services
