/*
 * Checks owningPackage against a scratch merged-/usr tree whose package lists live in db/. SetUp
 * builds the tree, with bin linking to usr/bin, and four script files. list() writes one package's
 * list. database() marks usr and bin as managed and usr/local as unmanaged. Each case rewrites the
 * lists, then looks the file up by its real path and by the path through the link.
 */
#include "package_owner.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

using namespace norvex::services;
using namespace norvex::services::testing;

namespace {

namespace fs = std::filesystem;

// A small merged-/usr tree (bin -> usr/bin) with a package database beside it.
class PackageOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "usr" / "bin");
    fs::create_directories(root / "usr" / "local" / "bin");
    fs::create_directories(root / "work" / "build");
    fs::create_directories(root / "db");
    // The relative target makes bin an alias of usr/bin, so one file has two spellings.
    fs::create_directory_symlink("usr/bin", root / "bin");
    for (const char* file :
         {"usr/bin/norvex", "usr/bin/norvex-devserver", "usr/local/bin/norvex", "work/build/norvex"}) {
      writeBytes(root / file, bytesOf("#!/bin/sh\n"));
    }
  }

  void list(const std::string& name, const std::vector<fs::path>& paths) const {
    // Every list starts with a "/." line before the paths, as the real lists are laid out.
    std::string text = "/.\n";
    for (const auto& path : paths) text += path.string() + "\n";
    writeBytes(root / "db" / (name + ".list"), bytesOf(text));
  }

  PackageDatabase database() const {
    return {.listDirectory = root / "db",
            .managedRoots = {root / "usr", root / "bin"},
            .unmanagedRoots = {root / "usr" / "local"}};
  }

  TempDir dir;
  // Initialised after dir because it is declared after it. Canonicalising removes any link in the
  // temp path, so listed and looked-up paths spell the same prefix.
  fs::path root = fs::canonical(dir.path());
};

}  // namespace

TEST_F(PackageOwnerTest, TheOwningPackageIsFoundHoweverItsListSpellsThePath) {
  struct Case {
    const char* what;
    std::string listName;
    fs::path listed;
    std::optional<std::string> owner;
  };
  const std::vector<Case> cases = {
      {"listed as it runs", "norvex", root / "usr/bin/norvex", "norvex"},
      {"listed through the merged /bin, in a list with an architecture", "norvex:amd64", root / "bin/norvex", "norvex"},
      {"listed by a package of another name", "norvex-nightly", root / "usr/bin/norvex", "norvex-nightly"},
      {"only a longer name with the same start is listed", "norvex", root / "usr/bin/norvex-devserver", std::nullopt},
      {"only the directory is listed", "norvex", root / "usr/bin", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the database for each case so an earlier case's list cannot decide a later one.
    for (const auto& entry : fs::directory_iterator(root / "db")) fs::remove(entry.path());
    // An unrelated package whose entries also go through the merged /bin, kept as noise in every
    // case.
    list("coreutils", {root / "bin/ls", root / "bin/cat"});
    // The directory goes in each list too, so a directory entry alone must never count as owning
    // the file.
    list(c.listName, {root / "usr/bin", c.listed});
    EXPECT_EQ(owningPackage(root / "usr/bin/norvex", database()), c.owner);
    // The path it was started by (through the link) names the same file.
    EXPECT_EQ(owningPackage(root / "bin/norvex", database()), c.owner);
  }
}

TEST_F(PackageOwnerTest, FilesOutsideThePackageManagersTreeAreNeverLookedUp) {
  // Even a (corrupt) database naming them does not make a build tree or /usr/local package-managed.
  list("norvex", {root / "work/build/norvex", root / "usr/local/bin/norvex"});
  // Both files are listed in the database, yet neither lies under a managed root, so the lookup
  // yields no owner.
  EXPECT_EQ(owningPackage(root / "work/build/norvex", database()), std::nullopt);
  EXPECT_EQ(owningPackage(root / "usr/local/bin/norvex", database()), std::nullopt);
}

TEST_F(PackageOwnerTest, AMissingOrUnreadableDatabaseOwnsNothing) {
  auto missing = database();
  missing.listDirectory = root / "no-such-db";
  EXPECT_EQ(owningPackage(root / "usr/bin/norvex", missing), std::nullopt);
  // An existing database with no list naming the file also gives no owner.
  EXPECT_EQ(owningPackage(root / "usr/bin/no-such-program", database()), std::nullopt);
}
