// The vault file as read from disk under a fixed key. Random bytes almost never authenticate, so
// half the inputs are sealed here first (the input becomes the encrypted snapshot) to reach the
// snapshot reader behind the authentication; the other half are taken as the whole file.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "vault_codec.hpp"

using norvex::fuzz::require;
namespace services = norvex::services;

namespace {

const services::GuardedBytes& fixed_key() {
  static const services::GuardedBytes key = [] {
    services::GuardedBytes k(services::kVaultKeyBytes);
    auto access = k.writable();
    for (std::size_t i = 0; i < access.size(); ++i) access.data()[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return k;
  }();
  return key;
}

// A version 1 file whose authenticated plaintext is `snapshot`, as the writer lays it out.
std::vector<std::uint8_t> sealed_file(std::span<const std::uint8_t> snapshot) {
  constexpr std::size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  constexpr std::size_t kHeader = 8 + 1 + kNonce;
  std::vector<std::uint8_t> file(kHeader + snapshot.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  std::memcpy(file.data(), "NVXVAULT", 8);
  file[8] = 1;
  for (std::size_t i = 0; i < kNonce; ++i) file[9 + i] = static_cast<std::uint8_t>(i);
  unsigned long long length = 0;
  auto access = fixed_key().readable();
  crypto_aead_xchacha20poly1305_ietf_encrypt(file.data() + kHeader, &length, snapshot.data(), snapshot.size(),
                                             file.data(), kHeader, nullptr, file.data() + 9, access.data());
  file.resize(kHeader + length);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  services::ensureSodiumReady();
  if (size == 0) {
    require(!services::openVault({}, fixed_key()).ok(), "an empty file opened");
    return 0;
  }
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  const bool seal_first = data[0] & 1;
  const std::vector<std::uint8_t> file = seal_first ? sealed_file(input) : std::vector(input.begin(), input.end());

  auto opened = services::openVault(file, fixed_key());
  if (!opened) {
    require(!opened.error().message.empty(), "a refusal without a text");
    return 0;
  }
  // What opens must survive a save and a reopen unchanged.
  const auto resealed = services::sealVault(*opened, fixed_key());
  auto reopened = services::openVault(resealed, fixed_key());
  require(reopened.ok(), "a saved vault does not open again");
  require(*reopened == *opened, "a saved vault opens with other contents");

  // Any changed byte of an authentic file must be refused.
  std::vector<std::uint8_t> changed = file;
  changed[data[0] % changed.size()] ^= 0x20;
  require(!services::openVault(changed, fixed_key()).ok(), "a changed vault file opened");
  return 0;
}
