// Argon2id, version 0x13, for any salt length of 8 bytes or more.
// libsodium's crypto_pwhash only takes 16-byte salts, while the vault's salt file holds 32 bytes, so
// the memory-hard part is computed here on top of libsodium's BLAKE2b. deriveArgon2id(output,
// password, salt, params) fills `output` (4 bytes or more) or returns an Error for parameters
// outside what the algorithm allows. The optional secret and associated data exist for
// completeness and known-answer testing; the vault passes neither.
#pragma once

#include <cstdint>
#include <span>

#include "result.hpp"

namespace norvex::services {

struct Argon2idParams {
  std::uint32_t passes = 2;
  std::uint32_t memoryKiB = 19456;
  std::uint32_t lanes = 1;
};

Result<void> deriveArgon2id(std::span<std::uint8_t> output, std::span<const std::uint8_t> password,
                            std::span<const std::uint8_t> salt, const Argon2idParams& params,
                            std::span<const std::uint8_t> secret = {},
                            std::span<const std::uint8_t> associatedData = {});

}  // namespace norvex::services
