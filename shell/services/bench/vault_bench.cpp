// Prints how long the vault's slow steps take on this machine: the key derivation, a first unlock
// (which creates the salt), and a save. The page gives up on the vault after 2000 ms, so these
// figures must stay far below that.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "argon2id.hpp"
#include "build_settings.hpp"
#include "vault.hpp"

using namespace norvex::services;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  std::vector<std::uint8_t> key(32), password(20, 'p'), salt(32, 's');
  for (int round = 1; round <= 5; ++round) {
    const auto start = Clock::now();
    if (!deriveArgon2id(key, password, salt, {.passes = 2, .memoryKiB = 19456, .lanes = 1})) return 1;
    std::printf("argon2id 19456 KiB x 2 passes, round %d: %.1f ms\n", round, millisecondsSince(start));
  }

  std::string pattern = (std::filesystem::temp_directory_path() / "norvex-vault-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path dir = pattern;
  VaultService vaults(dir / "salt.txt");
  const std::string passphrase(build_settings::kVaultPassphrase);

  auto start = Clock::now();
  if (!vaults.unlock(dir / "vault.hold", passphrase)) return 1;
  std::printf("first unlock (salt created): %.1f ms\n", millisecondsSince(start));
  if (!vaults.createClient(dir / "vault.hold", "norvex")) return 1;
  const std::vector<std::uint8_t> token(600, 't');
  if (!vaults.writeRecord(dir / "vault.hold", "norvex", "norvex_tokens", token)) return 1;
  start = Clock::now();
  if (!vaults.save(dir / "vault.hold")) return 1;
  std::printf("save with one token: %.1f ms\n", millisecondsSince(start));

  VaultService again(dir / "salt.txt");
  start = Clock::now();
  if (!again.unlock(dir / "vault.hold", passphrase)) return 1;
  std::printf("unlock of an existing vault: %.1f ms\n", millisecondsSince(start));
  std::filesystem::remove_all(dir);
  return 0;
}
