// Update signatures: the public key setting, the signature file from the server and the check of a
// downloaded file. The first byte picks the mode:
//   even: the rest is "key text \0 signature text \0 file", all three as they would arrive;
//   odd:  the rest is a file and a trusted comment that are signed here with a fixed key, so the
//         check must accept the signature and return the comment, and refuse any changed byte.
#include "minisign.hpp"

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "guarded_memory.hpp"

using norvex::fuzz::require;
namespace services = norvex::services;

namespace {

struct SigningKey {
  std::uint8_t id[8];
  std::uint8_t pk[crypto_sign_PUBLICKEYBYTES];
  std::uint8_t sk[crypto_sign_SECRETKEYBYTES];
};

const SigningKey& signing_key() {
  static const SigningKey key = [] {
    services::ensureSodiumReady();
    SigningKey k{};
    std::uint8_t seed[crypto_sign_SEEDBYTES];
    for (std::size_t i = 0; i < sizeof seed; ++i) seed[i] = static_cast<std::uint8_t>(0xa5 ^ i);
    crypto_sign_seed_keypair(k.pk, k.sk, seed);
    for (std::size_t i = 0; i < sizeof k.id; ++i) k.id[i] = static_cast<std::uint8_t>(0x10 + i);
    return k;
  }();
  return key;
}

std::string base64(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::string public_key_file() {
  const SigningKey& k = signing_key();
  std::vector<std::uint8_t> line{'E', 'd'};
  line.insert(line.end(), k.id, k.id + 8);
  line.insert(line.end(), k.pk, k.pk + sizeof k.pk);
  return "untrusted comment: fuzz public key\n" + base64(line) + "\n";
}

std::string signature_file(std::span<const std::uint8_t> file, std::string_view comment, bool prehashed) {
  const SigningKey& k = signing_key();
  std::uint8_t signature[crypto_sign_BYTES];
  if (prehashed) {
    std::uint8_t digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, file.data(), file.size(), nullptr, 0);
    crypto_sign_detached(signature, nullptr, digest, sizeof digest, k.sk);
  } else {
    crypto_sign_detached(signature, nullptr, file.data(), file.size(), k.sk);
  }
  std::vector<std::uint8_t> line{'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
  line.insert(line.end(), k.id, k.id + 8);
  line.insert(line.end(), signature, signature + sizeof signature);

  std::vector<std::uint8_t> global(signature, signature + sizeof signature);
  global.insert(global.end(), comment.begin(), comment.end());
  std::uint8_t global_signature[crypto_sign_BYTES];
  crypto_sign_detached(global_signature, nullptr, global.data(), global.size(), k.sk);
  return "untrusted comment: signature from fuzz secret key\n" + base64(line) +
         "\ntrusted comment: " + std::string(comment) + "\n" +
         base64(std::span<const std::uint8_t>(global_signature, sizeof global_signature)) + "\n";
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void check_outside_input(std::string_view rest) {
  const auto first = rest.find('\0');
  const std::string_view key_text = rest.substr(0, first);
  std::string_view signature_text;
  std::string_view file;
  if (first != std::string_view::npos) {
    const std::string_view after = rest.substr(first + 1);
    const auto second = after.find('\0');
    signature_text = after.substr(0, second);
    if (second != std::string_view::npos) file = after.substr(second + 1);
  }
  auto key = services::parseMinisignPublicKey(key_text);
  auto signature = services::parseMinisignSignature(signature_text);
  if (!key) require(!key.error().message.empty(), "a key refusal without a text");
  if (!signature) require(!signature.error().message.empty(), "a signature refusal without a text");
  (void)services::minisignKeyIdText(key ? key->keyId : signature ? signature->keyId : std::array<std::uint8_t, 8>{});
  if (!signature) return;
  // A signature from outside never verifies under the fixed key it was not made with.
  services::MinisignPublicKey fixed;
  std::copy(signing_key().id, signing_key().id + 8, fixed.keyId.begin());
  std::copy(signing_key().pk, signing_key().pk + sizeof signing_key().pk, fixed.key.begin());
  (void)services::verifyMinisign(fixed, *signature, bytes_of(file));
  if (key) (void)services::verifyMinisign(*key, *signature, bytes_of(file));
}

void check_signed_here(std::string_view rest, bool prehashed) {
  // The comment is the first line of the input, limited to what a comment line can hold.
  const auto newline = rest.find('\n');
  std::string comment;
  for (char c : rest.substr(0, newline == std::string_view::npos ? 0 : newline)) {
    if (c >= 0x21 && c <= 0x7e) comment += c;
  }
  if (comment.empty()) comment = "timestamp:0";
  const std::string_view file = newline == std::string_view::npos ? rest : rest.substr(newline + 1);

  auto key = services::parseMinisignPublicKey(public_key_file());
  require(key.ok(), "the key file was not read");
  const std::string signature_text = signature_file(bytes_of(file), comment, prehashed);
  auto signature = services::parseMinisignSignature(signature_text);
  require(signature.ok(), "a well-formed signature file was not read");
  require(signature->prehashed == prehashed, "the signature algorithm was misread");
  auto trusted = services::verifyMinisign(*key, *signature, bytes_of(file));
  require(trusted.ok(), "a good signature was refused");
  require(*trusted == comment, "the trusted comment came back changed");

  // The same setting in base64, as the build settings carry it.
  auto encoded_key = services::parseMinisignPublicKey(base64(bytes_of(public_key_file())));
  require(encoded_key.ok() && encoded_key->key == key->key, "the base64 key setting was not read");

  if (!file.empty()) {
    std::string changed(file);
    changed[comment.size() % changed.size()] ^= 0x01;
    require(!services::verifyMinisign(*key, *signature, bytes_of(changed)).ok(), "a changed file verified");
  }
  services::MinisignSignature edited = *signature;
  edited.trustedComment += "x";
  require(!services::verifyMinisign(*key, edited, bytes_of(file)).ok(), "an edited trusted comment verified");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = norvex::fuzz::text_of(data + 1, size - 1);
  if (data[0] & 1) {
    check_signed_here(rest, data[0] & 2);
  } else {
    check_outside_input(rest);
  }
  return 0;
}
