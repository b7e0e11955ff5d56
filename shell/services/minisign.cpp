/*
 * Parses minisign public keys and signatures from text, and verifies a message against them with
 * libsodium's Ed25519. Input is first normalised to the file's own text: either the text already
 * is that file (its first line starts with the untrusted-comment prefix) or it is base64 of it.
 * That text is split into lines, and the line count fixes the format: two for a key, four for a
 * signature. Parsing only checks shape and copies bytes into fixed arrays, so a parsed signature
 * proves nothing until verifyMinisign has checked it. Each public entry point calls
 * ensureSodiumReady before it uses libsodium.
 */
#include "minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

#include "guarded_memory.hpp"

namespace norvex::services {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Far above any real key or signature file; keeps hostile settings from costing anything.
constexpr std::size_t kLongestText = 64 * 1024;

// All-blank or empty input gives an empty view; otherwise the slice runs from the first to the
// last non-blank character, inclusive.
std::string_view trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
  text = trim(text);
  // Every four base64 characters give at most three bytes, and the three spare bytes cover a final
  // short group. For example, a 56-character key line gets a 45-byte buffer, of which libsodium
  // fills 42.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // No ignore set is passed, so decoding stops at the first character that is not base64,
  // including an inner space. Requiring end to reach the last character makes trailing junk after
  // a valid prefix fail instead of being dropped silently.
  if (text.empty() ||
      sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only one trailing '\r' is removed, so files with CRLF line endings split like files with LF
    // endings.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  return lines;
}

bool looksLikeFile(std::string_view text) { return trim(text).substr(0, kUntrustedPrefix.size()) == kUntrustedPrefix; }

// A setting holds the file in base64; the page or a test may hand over the file itself.
std::optional<std::string> fileText(std::string_view text) {
  // The text is already the file, so it is only trimmed.
  if (looksLikeFile(text)) return std::string(trim(text));
  auto decoded = decodeBase64(text);
  if (!decoded) return std::nullopt;
  std::string inner(decoded->begin(), decoded->end());
  // The decoded bytes must themselves start like a file, so base64 of any other content is
  // refused.
  if (!looksLikeFile(inner)) return std::nullopt;
  return std::string(trim(inner));
}

Result<MinisignPublicKey> keyFromLine(std::string_view line) {
  auto bytes = decodeBase64(line);
  // The decoded key is 42 bytes: the two algorithm bytes 'E','d', then an 8-byte key id, then the
  // 32-byte Ed25519 key.
  if (!bytes || bytes->size() != 2 + 8 + 32 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return makeError("not a minisign public key");
  }
  MinisignPublicKey key;
  std::memcpy(key.keyId.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

}  // namespace

// The bytes are printed last-first, which reads the id as a little-endian number. For example,
// {0x34,0x12,0,0,0,0,0,0} gives "0000000000001234", then "1234" once leading zeros are stripped;
// an all-zero id gives "0".
std::string minisignKeyIdText(const std::array<std::uint8_t, 8>& keyId) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (auto it = keyId.rbegin(); it != keyId.rend(); ++it) {
    text += kDigits[*it >> 4];
    text += kDigits[*it & 0xf];
  }
  // The tool prints the id as a number, without leading zeros.
  const auto first = text.find_first_not_of('0');
  return first == std::string::npos ? "0" : text.substr(first);
}

Result<MinisignPublicKey> parseMinisignPublicKey(std::string_view text) {
  ensureSodiumReady();
  // The length is checked before any decoding or copying.
  if (text.size() > kLongestText || trim(text).empty()) return makeError("not a minisign public key");
  // A bare key line is tried only when the text is not a file. If that fails, the text is tried
  // next as base64 of a whole file.
  if (!looksLikeFile(text)) {
    // The bare key line, as `minisign -P` takes it.
    if (auto bare = keyFromLine(text)) return bare;
  }
  auto file = fileText(text);
  if (!file) return makeError("not a minisign public key");
  const auto lines = splitLines(*file);
  // The first line is the untrusted comment and the second is the key.
  if (lines.size() != 2) return makeError("not a minisign public key");
  return keyFromLine(lines[1]);
}

Result<MinisignSignature> parseMinisignSignature(std::string_view text) {
  ensureSodiumReady();
  if (text.size() > kLongestText) return makeError("not a minisign signature");
  auto file = fileText(text);
  if (!file) return makeError("not a minisign signature");
  const auto lines = splitLines(*file);
  // The lines are the untrusted comment (already checked by fileText), the signature, the trusted
  // comment (its prefix includes the space) and the global signature.
  if (lines.size() != 4 || lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) {
    return makeError("not a minisign signature");
  }
  auto signatureBytes = decodeBase64(lines[1]);
  auto globalBytes = decodeBase64(lines[3]);
  // A signature line decodes to 74 bytes: 2 algorithm bytes, an 8-byte key id and a 64-byte
  // signature.
  if (!signatureBytes || signatureBytes->size() != 2 + 8 + 64 || !globalBytes || globalBytes->size() != 64) {
    return makeError("not a minisign signature");
  }
  MinisignSignature signature;
  const char algorithm[2] = {static_cast<char>((*signatureBytes)[0]), static_cast<char>((*signatureBytes)[1])};
  if (algorithm[0] == 'E' && algorithm[1] == 'd') {
    signature.prehashed = false;
  } else if (algorithm[0] == 'E' && algorithm[1] == 'D') {
    signature.prehashed = true;
  } else {
    return makeError("unsupported minisign signature algorithm");
  }
  std::memcpy(signature.keyId.data(), signatureBytes->data() + 2, 8);
  std::memcpy(signature.signature.data(), signatureBytes->data() + 10, 64);
  // Everything after the prefix is kept byte for byte, because that exact text is what the global
  // signature covers.
  signature.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::memcpy(signature.globalSignature.data(), globalBytes->data(), 64);
  return signature;
}

Result<std::string> verifyMinisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                   std::span<const std::uint8_t> message) {
  ensureSodiumReady();
  // Key ids are compared before any cryptography so that using the wrong key gives an error naming
  // both ids, not a bare mismatch.
  if (signature.keyId != key.keyId) {
    return makeError("the signature was made with another key (key id " + minisignKeyIdText(signature.keyId) +
                     ", expected " + minisignKeyIdText(key.keyId) + ")");
  }
  int verified;
  if (signature.prehashed) {
    // For "ED" signatures the Ed25519 signature covers the unkeyed 64-byte BLAKE2b digest of the
    // message, not the message itself.
    std::uint8_t digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, message.data(), message.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature.signature.data(), digest, sizeof digest, key.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data());
  }
  if (verified != 0) return makeError("the signature does not match the file");

  // The global signature covers the 64 signature bytes followed by the comment text without its
  // prefix, so editing either one fails this check.
  std::vector<std::uint8_t> signedComment(signature.signature.begin(), signature.signature.end());
  signedComment.insert(signedComment.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  if (crypto_sign_verify_detached(signature.globalSignature.data(), signedComment.data(), signedComment.size(),
                                  key.key.data()) != 0) {
    return makeError("the signature's trusted comment has been altered");
  }
  // The trusted comment is returned only after both the file signature and the global signature
  // have verified.
  return signature.trustedComment;
}

}  // namespace norvex::services
