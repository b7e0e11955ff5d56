// The vault service: an encrypted key/value store per vault file, organised in named clients.
//
//   VaultService vaults(dataDir / "salt.txt");
//   vaults.unlock(dataDir / "vault.hold", passphrase);       // slow (Argon2id): call off the main thread
//   vaults.loadClient(file, "norvex") or vaults.createClient(file, "norvex");
//   vaults.writeRecord(file, "norvex", "norvex_tokens", bytes); vaults.save(file);
//   vaults.readRecord(file, "norvex", key) -> bytes, or std::nullopt when absent
//
// unlock derives the 32-byte key (Argon2id v1.3, 19456 KiB, 2 passes, 1 lane) from the pass phrase and
// the salt file, which must hold exactly 32 bytes and is created from the system's random source when
// it does not exist. A missing vault file opens as an empty vault, written at the first save. A vault
// file that cannot be read or authenticated (damaged, tampered, zero bytes, a directory, written under
// another salt or pass phrase) is renamed aside ("vault.hold.damaged-<time>"), never deleted, and a
// fresh empty vault takes its place; a salt file of the wrong length is set aside the same way. The
// unlock that did so names what it set aside, once. Temporary files a killed save left behind
// (".vault.hold.*") are removed at the first unlock. If a damaged file cannot be moved aside, the
// unlock fails and that file is refused for the rest of the process, so no save can replace it.
// Unlocking an already open file checks the pass phrase and keeps the open state. Record writes and
// removals change memory only; save() writes the whole vault atomically with mode 0600 under a fresh
// nonce. Every method is thread-safe and returns an Error with a message fit for the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace norvex::services {

inline constexpr std::size_t kVaultSaltBytes = 32;

// What an unlock had to repair: the damaged files it moved aside (their new paths).
struct UnlockReport {
  std::vector<std::filesystem::path> setAside;
};

class VaultService {
 public:
  explicit VaultService(std::filesystem::path saltFile);
  ~VaultService();
  VaultService(const VaultService&) = delete;
  VaultService& operator=(const VaultService&) = delete;

  Result<UnlockReport> unlock(const std::filesystem::path& vaultFile, std::string_view passphrase);
  Result<void> loadClient(const std::filesystem::path& vaultFile, std::string_view client);
  Result<void> createClient(const std::filesystem::path& vaultFile, std::string_view client);
  Result<std::optional<std::vector<std::uint8_t>>> readRecord(const std::filesystem::path& vaultFile,
                                                              std::string_view client, std::string_view key);
  Result<void> writeRecord(const std::filesystem::path& vaultFile, std::string_view client, std::string_view key,
                           std::span<const std::uint8_t> value);
  Result<void> removeRecord(const std::filesystem::path& vaultFile, std::string_view client, std::string_view key);
  Result<void> save(const std::filesystem::path& vaultFile);

 private:
  struct OpenVault;
  Result<std::shared_ptr<OpenVault>> find(const std::filesystem::path& vaultFile);
  // Runs `use` on the named client's records under the vault's lock.
  template <typename T, typename Use>
  Result<T> withClient(const std::filesystem::path& vaultFile, std::string_view client, Use&& use);

  std::filesystem::path saltFile_;
  std::mutex mutex_;  // guards the two maps below and salt creation
  std::map<std::filesystem::path, std::shared_ptr<OpenVault>> open_;
  std::set<std::filesystem::path> refused_;
  std::set<std::filesystem::path> swept_;  // vault files whose leftover temporaries were removed
};

}  // namespace norvex::services
