/*
 * Converts between the in-memory client map and the bytes of a vault file. sealVault serializes
 * the map into length-prefixed little-endian fields and encrypts them with XChaCha20-Poly1305
 * under the caller's key, using the magic, version and nonce header as associated data. openVault
 * checks the header, then decrypts and authenticates, then parses with Reader, whose reads stop at
 * the end of the buffer. deserialize also rejects trailing bytes, so a snapshot is accepted only
 * when it is consumed exactly.
 */
#include "vault_codec.hpp"

#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace norvex::services {
namespace {

constexpr std::string_view kMagic = "NVXVAULT";
constexpr std::uint8_t kFormatVersion = 1;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
// 8 magic bytes, 1 version byte and the 24-byte nonce make 33 bytes, all authenticated as
// associated data.
constexpr std::size_t kHeaderBytes = 8 + 1 + kNonceBytes;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Writes the low 32 bits least significant byte first: 0x01020304 becomes 04 03 02 01.
void appendU32(SecretBytes& out, std::size_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A field is its length as a u32 followed by its bytes, so a 5-byte key "token" takes 9 bytes.
void appendField(SecretBytes& out, std::span<const std::uint8_t> bytes) {
  appendU32(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Clients and their records come out in map order, so equal contents always serialize to the same
// plaintext.
SecretBytes serialize(const VaultContents& contents) {
  SecretBytes out;
  appendU32(out, contents.size());
  for (const auto& [name, records] : contents) {
    appendField(out, bytesOf(name));
    appendU32(out, records.size());
    for (const auto& [key, value] : records) {
      appendField(out, bytesOf(key));
      appendField(out, value);
    }
  }
  return out;
}

// Reads from a span with a cursor; every read first checks how many bytes are left, and a read
// that would pass the end answers nullopt.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::uint32_t> u32() {
    // position_ never passes the size, so this subtraction cannot wrap.
    if (bytes_.size() - position_ < 4) return std::nullopt;
    std::uint32_t value = 0;
    // Assembles a little-endian value: bytes 04 03 02 01 give 0x01020304.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes_[position_ + i];
    position_ += 4;
    return value;
  }
  std::optional<std::span<const std::uint8_t>> field() {
    auto length = u32();
    // A length larger than the bytes left fails the read instead of being clamped.
    if (!length || bytes_.size() - position_ < *length) return std::nullopt;
    auto out = bytes_.subspan(position_, *length);
    position_ += *length;
    return out;
  }
  bool atEnd() const { return position_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

std::optional<VaultContents> deserialize(std::span<const std::uint8_t> plain) {
  Reader reader(plain);
  VaultContents contents;
  auto clients = reader.u32();
  if (!clients) return std::nullopt;
  // The count comes from the data, but each pass needs at least 4 more bytes, so an oversized
  // count ends in nullopt once the bytes run out.
  for (std::uint32_t c = 0; c < *clients; ++c) {
    auto name = reader.field();
    auto count = reader.u32();
    if (!name || !count) return std::nullopt;
    // A client name seen twice merges into one entry, and a repeated key keeps its last value.
    ClientRecords& records = contents[std::string(name->begin(), name->end())];
    for (std::uint32_t r = 0; r < *count; ++r) {
      auto key = reader.field();
      auto value = reader.field();
      if (!key || !value) return std::nullopt;
      records[std::string(key->begin(), key->end())] = SecretBytes(value->begin(), value->end());
    }
  }
  // Any bytes left after the last record make the whole snapshot invalid.
  if (!reader.atEnd()) return std::nullopt;
  return contents;
}

}  // namespace

std::vector<std::uint8_t> sealVault(const VaultContents& contents, const GuardedBytes& key) {
  ensureSodiumReady();
  const SecretBytes plain = serialize(contents);
  // Sized for the header, the plaintext and the 16-byte tag; the ciphertext is written right after
  // the header.
  std::vector<std::uint8_t> file(kHeaderBytes + plain.size() + kTagBytes);
  std::memcpy(file.data(), kMagic.data(), kMagic.size());
  file[kMagic.size()] = kFormatVersion;
  std::uint8_t* nonce = file.data() + kMagic.size() + 1;
  randombytes_buf(nonce, kNonceBytes);
  unsigned long long cipherLength = 0;
  auto access = key.readable();
  // The whole 33-byte header, nonce included, is the associated data, so a changed magic, version
  // or nonce also fails authentication.
  crypto_aead_xchacha20poly1305_ietf_encrypt(file.data() + kHeaderBytes, &cipherLength, plain.data(), plain.size(),
                                             file.data(), kHeaderBytes, nullptr, nonce, access.data());
  file.resize(kHeaderBytes + cipherLength);
  return file;
}

Result<VaultContents> openVault(std::span<const std::uint8_t> file, const GuardedBytes& key) {
  ensureSodiumReady();
  // The checks run in order so that each failure gets its own message: empty, wrong magic, unknown
  // version, then too short to hold a nonce and a tag.
  if (file.empty()) return makeError("the vault file is empty");
  if (file.size() < kMagic.size() + 1 || std::memcmp(file.data(), kMagic.data(), kMagic.size()) != 0) {
    return makeError("not a vault file");
  }
  if (file[kMagic.size()] != kFormatVersion) {
    return makeError("unsupported vault file version " + std::to_string(file[kMagic.size()]));
  }
  if (file.size() < kHeaderBytes + kTagBytes) return makeError("the vault file is truncated");
  // The plaintext buffer is the ciphertext length minus the tag.
  SecretBytes plain(file.size() - kHeaderBytes - kTagBytes);
  unsigned long long plainLength = 0;
  auto access = key.readable();
  // A wrong key and any changed byte both fail the tag check, and both give this one message.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plainLength, nullptr, file.data() + kHeaderBytes,
                                                 file.size() - kHeaderBytes, file.data(), kHeaderBytes,
                                                 file.data() + kMagic.size() + 1, access.data()) != 0) {
    return makeError("wrong pass phrase, or the vault file is damaged");
  }
  auto contents = deserialize(std::span<const std::uint8_t>(plain.data(), plainLength));
  // Authentic but unparsable means a writer bug, not tampering; still never treat it as empty.
  if (!contents) return makeError("the vault file's contents are malformed");
  return std::move(*contents);
}

}  // namespace norvex::services
