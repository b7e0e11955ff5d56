// Which installed package owns a file, read from the package manager's own database (no program is
// run). dpkg lists every path a package installed in <database>/<package>[:<arch>].list, one
// absolute path per line, spelt as the package ships it: on a merged-/usr system "/bin/x" names the
// file that is really "/usr/bin/x", so paths are compared after resolving links.
//
//   if (auto owner = owningPackage(runningExecutablePath())) ...  // "norvex": leave updates to it
//
// Only files under the package manager's part of the tree are looked up (by default /usr except
// /usr/local, /opt, /bin, /sbin and /lib); anything else, a build tree or a home directory, is never
// package-managed and costs nothing. The lists named after this product are read first, so the
// usual case reads one small file; otherwise every list is read (what `dpkg -S` does).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvex::services {

struct PackageDatabase {
  std::filesystem::path listDirectory = "/var/lib/dpkg/info";
  std::vector<std::filesystem::path> managedRoots = {"/usr", "/opt", "/bin", "/sbin", "/lib"};
  std::vector<std::filesystem::path> unmanagedRoots = {"/usr/local"};
  std::string preferredPackage = "norvex";  // whose lists are read first
};

// The owning package's name (without the architecture), or std::nullopt when no package lists the
// file, the file is outside the managed roots or the database cannot be read.
std::optional<std::string> owningPackage(const std::filesystem::path& file, const PackageDatabase& database = {});

}  // namespace norvex::services
