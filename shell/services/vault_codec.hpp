// The vault file format. sealVault(contents, key) turns every client's records into the bytes of a
// vault file; openVault(file, key) turns them back, or fails when the file is empty, not a vault
// file, of an unknown version, truncated, or does not authenticate under the key (wrong pass phrase
// or any changed byte).
//
// Layout, version 1: "NVXVAULT" (8 bytes), format version (1 byte), XChaCha20-Poly1305 nonce
// (24 bytes, fresh for every save), then the authenticated ciphertext of the snapshot; the first 33
// bytes are bound to it as associated data. Snapshot: u32 client count, then per client
// u32-length-prefixed name and u32 record count, then per record u32-length-prefixed key and value
// (all integers little-endian). The 32-byte key comes from Argon2id (19456 KiB, 2 passes, 1 lane)
// over the pass phrase and the 32-byte salt file.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "guarded_memory.hpp"
#include "result.hpp"
#include "secret_bytes.hpp"

namespace norvex::services {

using ClientRecords = std::map<std::string, SecretBytes, std::less<>>;
using VaultContents = std::map<std::string, ClientRecords, std::less<>>;

inline constexpr std::size_t kVaultKeyBytes = 32;

std::vector<std::uint8_t> sealVault(const VaultContents& contents, const GuardedBytes& key);
Result<VaultContents> openVault(std::span<const std::uint8_t> file, const GuardedBytes& key);

}  // namespace norvex::services
