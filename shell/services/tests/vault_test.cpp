/*
 * Tests VaultService, which keeps per-client records encrypted in one vault file, keyed from a
 * pass phrase and a salt file. Calls follow a fixed order. unlock reads the salt, or creates it,
 * and reports every path it set aside. createClient or loadClient follows. readRecord, writeRecord
 * and removeRecord work in memory, and only save writes the vault file. A vault or salt that
 * cannot be used is renamed aside with a ".damaged-" suffix and an empty vault starts in its
 * place. fork and threads show that a saved vault opens in a fresh service and that racing first
 * unlocks agree on one salt.
 */
#include "vault.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "build_settings.hpp"
#include "test_support.hpp"

using namespace norvex::services;
using namespace norvex::services::testing;

namespace {

// Taken from build settings rather than written in the test.
const std::string kPassphrase(build_settings::kVaultPassphrase);

class VaultTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Members initialize in declaration order, and dir comes first, so both paths can be built from
  // it.
  std::filesystem::path salt = dir / "salt.txt";
  std::filesystem::path file = dir / "vault.hold";

  // Writes one record with a fresh service and saves it, as a first run of the client would.
  void storeRecord(std::string_view key, std::string_view value) {
    // An ASSERT failing here returns only from this helper; the calling test carries on.
    VaultService vaults(salt);
    ASSERT_TRUE(vaults.unlock(file, kPassphrase));
    ASSERT_TRUE(vaults.createClient(file, "norvex"));
    ASSERT_TRUE(vaults.writeRecord(file, "norvex", key, bytesOf(value)));
    ASSERT_TRUE(vaults.save(file));
  }
};

mode_t modeOf(const std::filesystem::path& path) {
  // A failed stat leaves info zeroed, so a missing file reports mode 0.
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

}  // namespace

TEST_F(VaultTest, ARecordSavedByOneProcessIsReadByAnother) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    VaultService vaults(salt);
    bool ok = vaults.unlock(file, kPassphrase) && vaults.createClient(file, "norvex") &&
              vaults.writeRecord(file, "norvex", "norvex_tokens", bytesOf("{\"accessToken\":\"a1\"}")) &&
              vaults.save(file);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // A fresh service in the parent has only the salt and vault files to go on.
  VaultService vaults(salt);
  ASSERT_TRUE(vaults.unlock(file, kPassphrase));
  ASSERT_TRUE(vaults.loadClient(file, "norvex"));
  auto record = vaults.readRecord(file, "norvex", "norvex_tokens");
  ASSERT_TRUE(record);
  ASSERT_TRUE(record->has_value());
  EXPECT_EQ(**record, bytesOf("{\"accessToken\":\"a1\"}"));
  // The vault and salt are both created readable by the owner only, and the salt has exactly
  // kVaultSaltBytes bytes.
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(salt), 0600u);
  EXPECT_EQ(fileBytes(salt).size(), kVaultSaltBytes);
}

TEST_F(VaultTest, TheStoredTokenNeverAppearsInTheVaultFile) {
  const std::string token = "tok-7f3a9c2e51d84b06a1e2";
  storeRecord("norvex_tokens", token);
  const auto bytes = fileBytes(file);
  ASSERT_FALSE(bytes.empty());
  // Neither the token nor the record's key appears in the file, so record names are encrypted
  // along with the values.
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), token.begin(), token.end()), bytes.end());
  const std::string key = "norvex_tokens";
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), key.begin(), key.end()), bytes.end());
}

namespace {

// Files in the directory whose names start with `prefix`.
std::vector<std::filesystem::path> filesStartingWith(const std::filesystem::path& dir, const std::string& prefix) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  return found;
}

}  // namespace

TEST_F(VaultTest, AVaultUnderAnotherPassPhraseIsKeptAsideAndAFreshVaultStarts) {
  storeRecord("norvex_tokens", "secret");
  const auto before = fileBytes(file);

  VaultService vaults(salt);
  // A wrong pass phrase is not an error here: the unreadable vault is moved aside, and the service
  // continues with an empty one.
  auto unlocked = vaults.unlock(file, kPassphrase + "x");
  ASSERT_TRUE(unlocked);
  ASSERT_EQ(unlocked->setAside.size(), 1u);
  EXPECT_EQ(fileBytes(unlocked->setAside[0]), before) << "the unreadable vault is kept, byte for byte";
  ASSERT_TRUE(vaults.createClient(file, "norvex"));
  auto record = vaults.readRecord(file, "norvex", "norvex_tokens");
  ASSERT_TRUE(record);
  // The fresh vault has no trace of the old record.
  EXPECT_FALSE(record->has_value());
}

TEST_F(VaultTest, ADamagedVaultFileIsKeptAsideOnceAndANewSignInIsKept) {
  storeRecord("norvex_tokens", "secret");
  const auto original = fileBytes(file);
  struct Damage {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Copies the original with one bit changed at the given offset.
  auto flipped = [&](std::size_t at) {
    auto copy = original;
    copy.at(at) ^= 0x01;
    return copy;
  };
  // The offsets follow the case labels: byte 0 for the magic, 8 for the version, and 20 inside the
  // nonce region that the fresh-nonce test compares. "header only" keeps the first 33 bytes, and
  // "not a vault" is plain JSON text.
  const std::vector<Damage> cases = {
      {"zero bytes", {}},
      {"zeroed", std::vector<std::uint8_t>(original.size(), 0)},
      {"flipped magic byte", flipped(0)},
      {"flipped version byte", flipped(8)},
      {"flipped nonce byte", flipped(20)},
      {"flipped ciphertext byte", flipped(original.size() / 2 + 16)},
      {"flipped last tag byte", flipped(original.size() - 1)},
      {"truncated", std::vector<std::uint8_t>(original.begin(), original.end() - 1)},
      {"header only", std::vector<std::uint8_t>(original.begin(), original.begin() + 33)},
      {"not a vault", bytesOf("{\"norvex_tokens\":\"x\"}")},
  };
  for (const auto& damage : cases) {
    SCOPED_TRACE(damage.what);
    // Clears copies set aside by earlier cases so each case sees exactly one new copy.
    for (const auto& old : filesStartingWith(dir.path(), "vault.hold.damaged-")) std::filesystem::remove(old);
    writeBytes(file, damage.bytes);
    {
      VaultService vaults(salt);
      auto unlocked = vaults.unlock(file, kPassphrase);
      ASSERT_TRUE(unlocked);
      ASSERT_EQ(unlocked->setAside.size(), 1u);
      // The damaged copy stays in the vault's directory under the prefix and keeps the damaged
      // bytes unchanged.
      EXPECT_EQ(unlocked->setAside[0].parent_path(), dir.path());
      EXPECT_TRUE(unlocked->setAside[0].filename().string().starts_with("vault.hold.damaged-"));
      EXPECT_EQ(fileBytes(unlocked->setAside[0]), damage.bytes);
      // Said once: a second unlock in the same run has nothing more to report.
      auto again = vaults.unlock(file, kPassphrase);
      ASSERT_TRUE(again);
      EXPECT_TRUE(again->setAside.empty());
      ASSERT_TRUE(vaults.createClient(file, "norvex"));
      ASSERT_TRUE(vaults.writeRecord(file, "norvex", "norvex_tokens", bytesOf("new")));
      ASSERT_TRUE(vaults.save(file));
    }
    // The next start reads the new sign-in and has nothing to repair.
    VaultService next(salt);
    auto reopened = next.unlock(file, kPassphrase);
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->setAside.empty());
    auto record = next.readRecord(file, "norvex", "norvex_tokens");
    ASSERT_TRUE(record && record->has_value());
    EXPECT_EQ(**record, bytesOf("new"));
  }
}

TEST_F(VaultTest, ADirectoryInPlaceOfTheVaultIsMovedAside) {
  // A directory stands where the vault file should be, with a file inside that must survive the
  // move.
  std::filesystem::create_directory(file);
  writeBytes(file / "inside", bytesOf("kept"));
  VaultService vaults(salt);
  auto unlocked = vaults.unlock(file, kPassphrase);
  ASSERT_TRUE(unlocked);
  ASSERT_EQ(unlocked->setAside.size(), 1u);
  EXPECT_EQ(fileBytes(unlocked->setAside[0] / "inside"), bytesOf("kept"));
  ASSERT_TRUE(vaults.createClient(file, "norvex"));
  // After the move, save can write a regular file at the vault's path.
  EXPECT_TRUE(vaults.save(file));
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST_F(VaultTest, ASaltOfTheWrongLengthIsKeptAsideWithTheVaultItLocked) {
  // Each length is expected to differ from kVaultSaltBytes.
  for (std::size_t length : {0u, 16u, 31u, 33u}) {
    SCOPED_TRACE(length);
    // The empty prefix matches every entry, so each iteration starts from an empty directory;
    // remove_all also clears moved-aside directories.
    for (const auto& old : filesStartingWith(dir.path(), "")) std::filesystem::remove_all(old);
    storeRecord("norvex_tokens", "secret");
    // The salt is replaced after the vault was stored under the good one.
    writeBytes(salt, std::vector<std::uint8_t>(length, 0x5a));
    VaultService vaults(salt);
    auto unlocked = vaults.unlock(file, kPassphrase);
    ASSERT_TRUE(unlocked);
    EXPECT_EQ(fileBytes(salt).size(), kVaultSaltBytes) << "a fresh salt";
    // Both files are set aside, because the vault was encrypted under the salt being discarded.
    EXPECT_EQ(unlocked->setAside.size(), 2u) << "the salt and the vault it keyed";
    EXPECT_EQ(filesStartingWith(dir.path(), "salt.txt.damaged-").size(), 1u);
    EXPECT_EQ(filesStartingWith(dir.path(), "vault.hold.damaged-").size(), 1u);
  }
}

TEST_F(VaultTest, AMissingSaltWithAnExistingVaultStartsAFreshVault) {
  storeRecord("norvex_tokens", "secret");
  // With the salt gone, the existing vault can no longer be read; only the vault is set aside, and
  // a new salt is written.
  std::filesystem::remove(salt);
  VaultService vaults(salt);
  auto unlocked = vaults.unlock(file, kPassphrase);
  ASSERT_TRUE(unlocked);
  ASSERT_EQ(unlocked->setAside.size(), 1u);
  EXPECT_EQ(fileBytes(salt).size(), kVaultSaltBytes);
}

TEST_F(VaultTest, TemporariesLeftByAKilledSaveAreRemovedAtTheFirstUnlock) {
  storeRecord("norvex_tokens", "secret");
  // Temporaries named ".vault.hold." plus a suffix, in the vault's directory, are removed without
  // being reported in setAside.
  writeBytes(dir / ".vault.hold.a1B2c3", bytesOf("half a vault"));
  writeBytes(dir / ".vault.hold.Zz9yX8", {});
  // A dot file that does not match that pattern is left alone.
  writeBytes(dir / ".salt.keep", bytesOf("not ours"));
  VaultService vaults(salt);
  auto unlocked = vaults.unlock(file, kPassphrase);
  ASSERT_TRUE(unlocked);
  EXPECT_TRUE(unlocked->setAside.empty());
  EXPECT_TRUE(filesStartingWith(dir.path(), ".vault.hold.").empty());
  EXPECT_TRUE(std::filesystem::exists(dir / ".salt.keep"));
  // The real vault is still readable after the cleanup.
  auto record = vaults.readRecord(file, "norvex", "norvex_tokens");
  ASSERT_TRUE(record && record->has_value());
}

TEST_F(VaultTest, TheFirstUnlockCreatesTheSaltAndLaterUnlocksReuseIt) {
  VaultService first(salt);
  // The salt is written at the first unlock, before any save and while no vault file exists yet.
  ASSERT_TRUE(first.unlock(file, kPassphrase));
  const auto created = fileBytes(salt);
  ASSERT_EQ(created.size(), kVaultSaltBytes);
  VaultService second(salt);
  ASSERT_TRUE(second.unlock(file, kPassphrase));
  // A second service reads the same salt rather than making a new one.
  EXPECT_EQ(fileBytes(salt), created);
}

TEST_F(VaultTest, UnlocksRacingOnAFirstRunAllUseTheOneSaltThatLandsOnDisk) {
  // Guards against two first unlocks each writing a salt and one of them keying with the loser.
  std::vector<std::unique_ptr<VaultService>> services;
  for (int i = 0; i < 4; ++i) services.push_back(std::make_unique<VaultService>(salt));
  std::vector<std::thread> threads;
  std::vector<int> unlocked(services.size(), 0);
  for (std::size_t i = 0; i < services.size(); ++i) {
    // Results are stored as int rather than in a vector<bool>, whose packed elements cannot be
    // written from separate threads at once.
    threads.emplace_back([&, i] { unlocked[i] = services[i]->unlock(file, kPassphrase).ok(); });
  }
  for (auto& thread : threads) thread.join();
  // Each service in turn writes its own index and saves, and a fresh reader must decrypt it. That
  // only works if every racing unlock keyed itself with the salt that ended up on disk.
  for (std::size_t i = 0; i < services.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(unlocked[i]);
    ASSERT_TRUE(services[i]->createClient(file, "norvex"));
    ASSERT_TRUE(services[i]->writeRecord(file, "norvex", "who", bytesOf(std::to_string(i))));
    ASSERT_TRUE(services[i]->save(file));
    VaultService reader(salt);
    ASSERT_TRUE(reader.unlock(file, kPassphrase));
    auto who = reader.readRecord(file, "norvex", "who");
    ASSERT_TRUE(who && who->has_value());
    EXPECT_EQ(**who, bytesOf(std::to_string(i)));
  }
}

TEST_F(VaultTest, AMissingVaultFileOpensEmptyAndIsWrittenAtTheFirstSave) {
  VaultService vaults(salt);
  ASSERT_TRUE(vaults.unlock(file, kPassphrase));
  // Unlocking a missing vault writes no vault file.
  EXPECT_FALSE(std::filesystem::exists(file));
  // A client is unknown until createClient adds it.
  EXPECT_FALSE(vaults.loadClient(file, "norvex"));
  ASSERT_TRUE(vaults.createClient(file, "norvex"));
  EXPECT_TRUE(vaults.loadClient(file, "norvex"));
  auto absent = vaults.readRecord(file, "norvex", "norvex_tokens");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  ASSERT_TRUE(vaults.save(file));
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(VaultTest, RecordsCanBeReplacedAndRemovedAndTheRemovalIsSaved) {
  storeRecord("norvex_tokens", "old");
  {
    VaultService vaults(salt);
    ASSERT_TRUE(vaults.unlock(file, kPassphrase));
    // Creating an existing client must keep its records.
    ASSERT_TRUE(vaults.createClient(file, "norvex"));
    auto kept = vaults.readRecord(file, "norvex", "norvex_tokens");
    ASSERT_TRUE(kept && kept->has_value());
    EXPECT_EQ(**kept, bytesOf("old"));
    ASSERT_TRUE(vaults.writeRecord(file, "norvex", "norvex_instance_url", bytesOf("https://a.example")));
    ASSERT_TRUE(vaults.removeRecord(file, "norvex", "norvex_tokens"));
    // Removing a record that was never written still succeeds.
    ASSERT_TRUE(vaults.removeRecord(file, "norvex", "never_written"));
    ASSERT_TRUE(vaults.save(file));
  }
  VaultService vaults(salt);
  ASSERT_TRUE(vaults.unlock(file, kPassphrase));
  // The removal reached the file: a new service finds no record under that name.
  auto removed = vaults.readRecord(file, "norvex", "norvex_tokens");
  ASSERT_TRUE(removed);
  EXPECT_FALSE(removed->has_value());
  auto url = vaults.readRecord(file, "norvex", "norvex_instance_url");
  ASSERT_TRUE(url && url->has_value());
  EXPECT_EQ(**url, bytesOf("https://a.example"));
}

TEST_F(VaultTest, EverySaveUsesAFreshNonce) {
  VaultService vaults(salt);
  ASSERT_TRUE(vaults.unlock(file, kPassphrase));
  ASSERT_TRUE(vaults.createClient(file, "norvex"));
  ASSERT_TRUE(vaults.save(file));
  const auto first = fileBytes(file);
  ASSERT_TRUE(vaults.save(file));
  const auto second = fileBytes(file);
  ASSERT_EQ(first.size(), second.size());
  // Two saves of the same content have equal sizes, yet bytes 9 to 32, the region this test treats
  // as the nonce, must differ.
  EXPECT_FALSE(std::equal(first.begin() + 9, first.begin() + 33, second.begin() + 9));
}

TEST_F(VaultTest, UnlockingAnOpenVaultAgainKeepsItsStateButChecksThePassPhrase) {
  VaultService vaults(salt);
  ASSERT_TRUE(vaults.unlock(file, kPassphrase));
  ASSERT_TRUE(vaults.createClient(file, "norvex"));
  ASSERT_TRUE(vaults.writeRecord(file, "norvex", "k", bytesOf("v")));
  // With the vault already open, a different pass phrase is still refused.
  EXPECT_FALSE(vaults.unlock(file, "another pass phrase"));
  // The same vault, reached through a path with a "." component, unlocks again and is expected to
  // keep the unsaved record.
  ASSERT_TRUE(vaults.unlock(dir.path() / "." / "vault.hold", kPassphrase));
  auto record = vaults.readRecord(file, "norvex", "k");
  ASSERT_TRUE(record && record->has_value());
  EXPECT_EQ(**record, bytesOf("v"));
}

TEST_F(VaultTest, OperationsNeedAnUnlockedVaultAndAnExistingClient) {
  VaultService vaults(salt);
  // Before any unlock, save and readRecord both fail.
  EXPECT_FALSE(vaults.save(file));
  EXPECT_FALSE(vaults.readRecord(file, "norvex", "k"));
  // An empty pass phrase and an empty vault path are both refused.
  EXPECT_FALSE(vaults.unlock(file, ""));
  EXPECT_FALSE(vaults.unlock("", kPassphrase));
  ASSERT_TRUE(vaults.unlock(file, kPassphrase));
  // Writing to a client that was never created fails, naming that client.
  auto missingClient = vaults.writeRecord(file, "nobody", "k", bytesOf("v"));
  ASSERT_FALSE(missingClient);
  EXPECT_NE(missingClient.error().message.find("nobody"), std::string::npos);
  EXPECT_FALSE(vaults.createClient(file, ""));
}

TEST_F(VaultTest, ASaveThatCannotWriteReportsWhyAndLeavesNoTemporaryFile) {
  const auto nowhere = dir / "missing-dir" / "vault.hold";
  VaultService vaults(salt);
  // unlock and createClient write nothing to the vault path, so both succeed even though its
  // directory does not exist.
  ASSERT_TRUE(vaults.unlock(nowhere, kPassphrase));
  ASSERT_TRUE(vaults.createClient(nowhere, "norvex"));
  auto saved = vaults.save(nowhere);
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message.find("missing-dir"), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // rfind with position 0 is a prefix test; no entry starting with ".vault" may remain after the
    // failed save.
    EXPECT_EQ(entry.path().filename().string().rfind(".vault", 0), std::string::npos) << entry.path();
  }
}
