// Verification of minisign signatures, as made by the `minisign` command.
//
//   auto key = parseMinisignPublicKey(setting);      // base64 of the two-line .pub file, the two-line
//                                                    // file itself, or its bare base64 key line
//   auto signature = parseMinisignSignature(text);   // the four-line .minisig file, or its base64
//   auto trusted = verifyMinisign(*key, *signature, fileBytes);  // the trusted comment, or an Error
//
// Both signature algorithms are accepted: "Ed" (legacy, Ed25519 over the file) and "ED" (Ed25519 over
// the file's BLAKE2b-512 hash). The signature's key id must be the key's, and the trusted comment's
// global signature (over the signature and the comment) must verify too, so an edited comment fails.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace norvex::services {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;
  std::array<std::uint8_t, 64> globalSignature{};
};

// The key id as the `minisign` command prints it (upper-case hexadecimal, no leading zeros).
std::string minisignKeyIdText(const std::array<std::uint8_t, 8>& keyId);

Result<MinisignPublicKey> parseMinisignPublicKey(std::string_view text);
Result<MinisignSignature> parseMinisignSignature(std::string_view text);
Result<std::string> verifyMinisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                   std::span<const std::uint8_t> message);

}  // namespace norvex::services
