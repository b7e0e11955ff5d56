/*
 * Wraps libsodium for random bytes, base64 and hex encoding, SHA-256, HMAC-SHA-256 and comparison,
 * and builds UUIDs, secrets and PKCE values from them. crypto_init() must succeed before anything
 * else here runs. UUIDs come from 16 bytes, either random or the start of a SHA-256 digest, with
 * version and variant bits stamped in.
 */
#include "util/crypto.hpp"

#include <sodium.h>

#include <stdexcept>

namespace norvex::dev {

void crypto_init() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string random_bytes(std::size_t n) {
    std::string out(n, '\0');
    randombytes_buf(out.data(), n);
    return out;
}

namespace {
std::string base64_variant(std::string_view bytes, int variant) {
    // The encoded length counts a terminating NUL, so the buffer has one spare byte that the
    // resize below cuts off; 3 input bytes give a 5-byte buffer holding 4 characters.
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), variant);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}
}  // namespace

std::string base64url(std::string_view bytes) {
    return base64_variant(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

std::string base64_std(std::string_view bytes) {
    return base64_variant(bytes, sodium_base64_VARIANT_ORIGINAL);
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // High nibble first, so byte 0xa5 becomes "a5".
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xf]);
    }
    return out;
}

std::string sha256(std::string_view data) {
    std::string out(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return out;
}

std::string sha256_hex(std::string_view data) { return hex(sha256(data)); }

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::string mac(crypto_auth_hmacsha256_BYTES, '\0');
    crypto_auth_hmacsha256_final(&st, reinterpret_cast<unsigned char*>(mac.data()));
    return hex(mac);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    // sodium_memcmp compares equal lengths only, so differing sizes return false before it is
    // called.
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {
std::string format_uuid(std::string bytes, unsigned version) {
    // The high nibble of byte 6 becomes the version and the top two bits of byte 8 become binary
    // 10; byte 6 of 0xff with version 4 becomes 0x4f.
    bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0f) | (version << 4));
    bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3f) | 0x80);
    // Only the first 16 bytes are used, so a 32-byte digest is cut in half; the 32 hex digits
    // split 8-4-4-4-12.
    const std::string h = hex(std::string_view(bytes).substr(0, 16));
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20, 12);
}
}  // namespace

std::string uuid_v4() { return format_uuid(random_bytes(16), 4); }

// The same name always gives the same UUID, marked version 8.
std::string uuid_from_name(std::string_view name) { return format_uuid(sha256(name), 8); }

bool is_uuid(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Positions 8, 13, 18 and 23 hold the dashes; upper-case hex digits are rejected.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// 32 bytes encode to 43 base64url characters with no padding.
std::string new_secret() { return base64url(random_bytes(32)); }

std::string pkce_s256(std::string_view verifier) { return base64url(sha256(verifier)); }

bool is_valid_pkce_verifier(std::string_view v) {
    if (v.size() < 43 || v.size() > 128) return false;
    for (char c : v) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_' || c == '~';
        if (!ok) return false;
    }
    return true;
}

}  // namespace norvex::dev
