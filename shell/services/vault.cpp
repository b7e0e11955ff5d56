/*
 * Keeps per-file encrypted vaults open in memory behind a service lock and a lock per vault.
 * unlock reads or creates the salt under the service lock, derives the key with Argon2id outside
 * it, then takes the lock again and either opens the file through openVault or moves a damaged
 * file aside and starts empty; the result is stored in open_ under the normalised path. Every
 * later call goes through find, which hands out a shared OpenVault, and then works under that
 * vault's own mutex, so edits on one vault do not block another. Record calls change memory only;
 * save seals and writes the whole contents.
 */
#include "vault.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "argon2id.hpp"
#include "atomic_file.hpp"
#include "guarded_memory.hpp"
#include "vault_codec.hpp"

namespace norvex::services {
namespace {

// Every unlock must use the same parameters: changing any of them derives a different key, and
// each existing vault would then fail to authenticate and be set aside as damaged.
constexpr Argon2idParams kKeyDerivation{.passes = 2, .memoryKiB = 19456, .lanes = 1};
// Owner read and write only; applied to the salt temporary and to every saved vault file.
constexpr mode_t kPrivateFileMode = 0600;
// A vault holds a few tokens; anything near this size is not ours and is not loaded into memory.
constexpr std::size_t kLargestVaultFile = 16 * 1024 * 1024;

// Turns different spellings of one path, such as "dir/./vault" and "dir/vault" from the same
// working directory, into one key for open_, refused_ and swept_; it is purely lexical, so
// symbolic links are not resolved.
std::filesystem::path normalised(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal();
}

// Views the pass phrase's characters as bytes without copying them, for the Argon2id call.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Creates the salt without ever replacing one that exists: the complete file is linked into place,
// so a crash cannot leave a short salt behind and a concurrent creator cannot be overwritten.
Result<void> createSalt(const std::filesystem::path& saltFile) {
  std::uint8_t salt[kVaultSaltBytes];
  randombytes_buf(salt, sizeof salt);
  const std::filesystem::path directory =
      saltFile.has_parent_path() ? saltFile.parent_path() : std::filesystem::path(".");
  // mkstemp replaces the trailing XXXXXX in place, so the template must be a writable string; it
  // sits in the salt's own directory because link below needs both names on one file system.
  std::string temporary = (directory / ".salt.XXXXXX").string();
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    return makeError("cannot create the salt file in " + directory.string() + ": " + systemErrorText(errno));
  }
  // The mode is set before any byte is written, and fsync makes the bytes durable before the name
  // appears; the && chain stops at the first failing step.
  bool written =
      ::fchmod(fd, kPrivateFileMode) == 0 && ::write(fd, salt, sizeof salt) == sizeof salt && ::fsync(fd) == 0;
  // errno is kept before close, whose own failure could otherwise replace the reason for the first
  // error.
  int savedErrno = errno;
  written = (::close(fd) == 0) && written;
  // The stack copy of the salt is wiped whether or not the write succeeded.
  sodium_memzero(salt, sizeof salt);
  if (!written) {
    ::unlink(temporary.c_str());
    return makeError("cannot write the salt file " + saltFile.string() + ": " + systemErrorText(savedErrno));
  }
  // link fails with EEXIST instead of replacing an existing salt; the temporary name is removed
  // either way, so the salt file ends up as the only link.
  int linked = ::link(temporary.c_str(), saltFile.c_str());
  savedErrno = errno;
  ::unlink(temporary.c_str());
  // EEXIST means another creator got there first; that counts as success, and the caller rereads
  // whichever salt is now in place.
  if (linked != 0 && savedErrno != EEXIST) {
    return makeError("cannot create the salt file " + saltFile.string() + ": " + systemErrorText(savedErrno));
  }
  return {};
}

// Moves a damaged file out of the way without losing it: "<name>.damaged-<UTC time>", with a
// counter when that name is taken. Answers the new path.
Result<std::filesystem::path> setAside(const std::filesystem::path& path) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  // The stamp is the UTC time as YYYYmmdd-HHMMSS, so damaged copies sort in the order they were
  // set aside.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  const std::string base = path.string() + ".damaged-" + stamp;
  // A second damaged file within the same second gets "-1", then "-2", up to "-99"; once 100 names
  // are taken it gives up rather than overwrite one.
  for (int n = 0; n < 100; ++n) {
    std::filesystem::path aside = n == 0 ? base : base + "-" + std::to_string(n);
    std::error_code ignored;
    // symlink_status also sees a dangling symbolic link, so such a name is skipped like any
    // existing file.
    if (std::filesystem::symlink_status(aside, ignored).type() != std::filesystem::file_type::not_found) continue;
    // The first free name is tried once; a failing rename is reported, not retried under the next
    // name.
    if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
    return makeError("cannot move the damaged file " + path.string() + " aside: " + systemErrorText(errno));
  }
  return makeError("cannot move the damaged file " + path.string() + " aside: too many earlier copies");
}

// Removes ".<name>.*" temporaries that a save interrupted by a kill left next to the vault file.
void removeLeftoverTemporaries(const std::filesystem::path& vaultFile) {
  // Appended piece by piece: `"." + name` trips GCC 12's -Wrestrict false positive at -O3.
  std::string prefix(".");
  // For "vault.hold" the prefix is ".vault.hold."; the vault file itself never matches because its
  // name has no leading dot.
  prefix += vaultFile.filename().string();
  prefix += '.';
  // Failures are ignored: an unreadable directory yields no entries, and a temporary that cannot
  // be removed stays until a later process sweeps again.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(vaultFile.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    // Only regular files are removed, so a directory with a matching name stays.
    if (name.starts_with(prefix) && entry.is_regular_file(ignored)) std::filesystem::remove(entry.path(), ignored);
  }
}

// Called under the service lock. readWholeFile answers an error, no value for an absent file, or
// the file's bytes.
Result<SecretBytes> readOrCreateSalt(const std::filesystem::path& saltFile, UnlockReport& report) {
  auto existing = readWholeFile(saltFile);
  // Example: a 16-byte salt is moved aside, reread as absent and replaced by a new 32-byte one,
  // and the report lists the old file's new path; a vault sealed under the old salt then fails to
  // open and is set aside in turn.
  if (existing && existing->has_value() && (**existing).size() != kVaultSaltBytes) {
    // A salt of the wrong length can never derive the key again: keep it aside, start anew.
    auto aside = setAside(saltFile);
    if (!aside) {
      return makeError("the salt file " + saltFile.string() + " must hold exactly 32 bytes, not " +
                       std::to_string((**existing).size()) + ", and " + aside.error().message);
    }
    report.setAside.push_back(*aside);
    existing = readWholeFile(saltFile);
  }
  // Only a read error ends the call here; an absent file, and a salt just moved aside, both go on
  // to creation.
  if (!existing) return existing.error();
  if (!existing->has_value()) {
    if (auto created = createSalt(saltFile); !created) return created.error();
    // The salt is read back rather than taken from the generated bytes, because createSalt may
    // have lost to a concurrent creator whose salt is now the one in place.
    existing = readWholeFile(saltFile);
    if (!existing) return existing.error();
    if (!existing->has_value()) return makeError("the salt file " + saltFile.string() + " vanished");
  }
  const std::vector<std::uint8_t>& bytes = **existing;
  // This length check also covers a salt that another creator linked into place.
  if (bytes.size() != kVaultSaltBytes) {
    return makeError("the salt file " + saltFile.string() + " must hold exactly 32 bytes, not " +
                     std::to_string(bytes.size()));
  }
  return SecretBytes(bytes.begin(), bytes.end());
}

// The key is written straight into the guarded buffer, and the write access ends at the closing
// brace before the key is returned.
Result<GuardedBytes> deriveKey(std::string_view passphrase, const SecretBytes& salt) {
  GuardedBytes key(kVaultKeyBytes);
  {
    auto access = key.writable();
    auto derived = deriveArgon2id(access.bytes(), bytesOf(passphrase), salt, kKeyDerivation);
    if (!derived) return derived.error();
  }
  return key;
}

bool sameKey(const GuardedBytes& a, const GuardedBytes& b) {
  auto left = a.readable();
  auto right = b.readable();
  // sodium_memcmp takes the same time wherever the bytes differ; both buffers hold kVaultKeyBytes
  // bytes.
  return sodium_memcmp(left.data(), right.data(), kVaultKeyBytes) == 0;
}

}  // namespace

// Held through shared_ptr, so find can release the service lock while the vault stays alive for a
// call working under its own mutex.
struct VaultService::OpenVault {
  OpenVault(std::filesystem::path f, GuardedBytes k, VaultContents c)
      : file(std::move(f)), key(std::move(k)), contents(std::move(c)) {}
  std::mutex mutex;  // guards everything below; held across a save so saves never interleave
  std::filesystem::path file;
  GuardedBytes key;
  VaultContents contents;
};

// libsodium is made ready before any salt or nonce is drawn from its random source.
VaultService::VaultService(std::filesystem::path saltFile) : saltFile_(std::move(saltFile)) { ensureSodiumReady(); }

VaultService::~VaultService() = default;

Result<UnlockReport> VaultService::unlock(const std::filesystem::path& vaultFile, std::string_view passphrase) {
  // Both empty inputs are refused before any file is touched or created.
  if (vaultFile.empty()) return makeError("the vault path is empty");
  if (passphrase.empty()) return makeError("the pass phrase is empty");
  const auto file = normalised(vaultFile);
  UnlockReport report;
  // First phase, under the service lock: refuse a file that was refused earlier, sweep leftover
  // temporaries once per file per process (insert reports whether the path is new), and read or
  // create the salt.
  auto salt = [&]() -> Result<SecretBytes> {
    std::lock_guard lock(mutex_);
    if (refused_.contains(file)) {
      return makeError("the vault file " + file.string() + " was refused earlier and stays locked");
    }
    if (swept_.insert(file).second) removeLeftoverTemporaries(file);
    auto read = readOrCreateSalt(saltFile_, report);
    if (!read) return makeError("cannot unlock the vault: " + read.error().message);
    return read;
  }();
  if (!salt) return salt.error();

  // The slow derivation runs without the service lock so other vault calls are not held up.
  auto key = deriveKey(passphrase, *salt);
  if (!key) return makeError("cannot unlock the vault: " + key.error().message);

  // Second phase: the lock was released during derivation, so another unlock may since have
  // refused or opened the same file, and both are checked again here.
  std::lock_guard lock(mutex_);
  if (refused_.contains(file)) {
    return makeError("the vault file " + file.string() + " was refused earlier and stays locked");
  }
  // An already open vault keeps the state it has in memory and is not reloaded from disk; the pass
  // phrase only has to derive the same key.
  if (auto it = open_.find(file); it != open_.end()) {
    std::lock_guard vaultLock(it->second->mutex);
    if (!sameKey(it->second->key, *key)) return makeError("cannot unlock the vault: wrong pass phrase");
    return report;
  }
  // A file that exists but cannot be used is kept aside and a fresh vault started; only when it
  // cannot even be moved is it refused (and so never overwritten).
  auto damaged = [&](const std::string& why) -> Result<UnlockReport> {
    auto aside = setAside(file);
    if (!aside) {
      // A refused file is never placed in open_, so find fails for it and save can never write
      // over it.
      refused_.insert(file);
      return makeError("cannot unlock the vault " + file.string() + ": " + why + "; " + aside.error().message);
    }
    report.setAside.push_back(*aside);
    open_.emplace(file, std::make_shared<OpenVault>(file, std::move(*key), VaultContents{}));
    return report;
  };
  std::error_code statError;
  // A stat error gives file_type::none and is let through for readWholeFile to report; a
  // directory, symbolic link, socket or other non-regular type is set aside.
  const auto type = std::filesystem::symlink_status(file, statError).type();
  if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular &&
      type != std::filesystem::file_type::none) {
    return damaged("it is not a regular file");
  }
  // A missing file comes back with no value and opens as an empty vault, which the first save
  // writes.
  auto bytes = readWholeFile(file);
  if (!bytes) return damaged(bytes.error().message);
  VaultContents contents;
  if (bytes->has_value()) {
    const auto& raw = **bytes;
    // A file over 16 MiB is set aside without being decrypted.
    Result<VaultContents> opened = raw.size() > kLargestVaultFile
                                       ? Result<VaultContents>(makeError("the vault file is too large"))
                                       : openVault(raw, *key);
    if (!opened) return damaged(opened.error().message);
    contents = std::move(*opened);
  }
  // The derived key is kept with the contents, so save can seal again without the pass phrase.
  open_.emplace(file, std::make_shared<OpenVault>(file, std::move(*key), std::move(contents)));
  return report;
}

// Normalises the path as unlock does, so any spelling of an unlocked path finds it; the service
// lock is held only for the lookup.
Result<std::shared_ptr<VaultService::OpenVault>> VaultService::find(const std::filesystem::path& vaultFile) {
  const auto file = normalised(vaultFile);
  std::lock_guard lock(mutex_);
  auto it = open_.find(file);
  if (it == open_.end()) return makeError("the vault " + file.string() + " is not unlocked");
  return it->second;
}

// T is the success type, and Use runs on the client's records while the vault's mutex is held, so
// they cannot change under it; a missing client is an error and is never created here.
template <typename T, typename Use>
Result<T> VaultService::withClient(const std::filesystem::path& vaultFile, std::string_view client, Use&& use) {
  auto vault = find(vaultFile);
  if (!vault) return vault.error();
  std::lock_guard lock((*vault)->mutex);
  auto owner = (*vault)->contents.find(client);
  if (owner == (*vault)->contents.end()) {
    return makeError("the vault has no client named \"" + std::string(client) + "\"");
  }
  return use(owner->second);
}

Result<void> VaultService::loadClient(const std::filesystem::path& vaultFile, std::string_view client) {
  // Succeeds only when the vault is unlocked and already has this client.
  return withClient<void>(vaultFile, client, [](ClientRecords&) { return Result<void>(); });
}

Result<void> VaultService::createClient(const std::filesystem::path& vaultFile, std::string_view client) {
  if (client.empty()) return makeError("the client name is empty");
  auto vault = find(vaultFile);
  if (!vault) return vault.error();
  std::lock_guard lock((*vault)->mutex);
  // Creating an existing client keeps its records: a second start must not wipe stored tokens.
  (*vault)->contents.try_emplace(std::string(client));
  return {};
}

Result<std::optional<std::vector<std::uint8_t>>> VaultService::readRecord(const std::filesystem::path& vaultFile,
                                                                          std::string_view client,
                                                                          std::string_view key) {
  using Value = std::optional<std::vector<std::uint8_t>>;
  // An absent key is a successful empty answer, not an error; the bytes are copied out of the
  // SecretBytes into an ordinary vector for the caller.
  return withClient<Value>(vaultFile, client, [&](ClientRecords& records) -> Result<Value> {
    auto record = records.find(key);
    if (record == records.end()) return Value{};
    return Value(std::vector<std::uint8_t>(record->second.begin(), record->second.end()));
  });
}

Result<void> VaultService::writeRecord(const std::filesystem::path& vaultFile, std::string_view client,
                                       std::string_view key, std::span<const std::uint8_t> value) {
  return withClient<void>(vaultFile, client, [&](ClientRecords& records) {
    // Replaces any earlier value under the same key; nothing reaches disk until save.
    records[std::string(key)] = SecretBytes(value.begin(), value.end());
    return Result<void>();
  });
}

Result<void> VaultService::removeRecord(const std::filesystem::path& vaultFile, std::string_view client,
                                        std::string_view key) {
  return withClient<void>(vaultFile, client, [&](ClientRecords& records) {
    // Removing a key that is not there succeeds, so a removal can be repeated.
    if (auto record = records.find(key); record != records.end()) records.erase(record);
    return Result<void>();
  });
}

Result<void> VaultService::save(const std::filesystem::path& vaultFile) {
  auto vault = find(vaultFile);
  if (!vault) return vault.error();
  // The vault's lock is held across sealing and writing, so the written snapshot matches a single
  // state of the contents and two saves of one vault never interleave.
  std::lock_guard lock((*vault)->mutex);
  const auto sealed = sealVault((*vault)->contents, (*vault)->key);
  // sealVault draws a fresh nonce each time, so saving unchanged contents still writes different
  // bytes.
  if (auto written = writeFileAtomically((*vault)->file, sealed, kPrivateFileMode); !written) {
    return makeError("cannot save the vault: " + written.error().message);
  }
  return {};
}

}  // namespace norvex::services
