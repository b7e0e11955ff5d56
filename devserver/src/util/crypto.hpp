// Random identifiers, hashing and signing helpers (all backed by libsodium).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace norvex::dev {

// Must run once before any other function here (libsodium initialisation).
void crypto_init();

std::string random_bytes(std::size_t n);
std::string base64url(std::string_view bytes);   // no padding
std::string base64_std(std::string_view bytes);   // with padding
std::string hex(std::string_view bytes);
std::string sha256(std::string_view data);         // raw 32 bytes
std::string sha256_hex(std::string_view data);
std::string hmac_sha256_hex(std::string_view key, std::string_view data);
bool constant_time_equal(std::string_view a, std::string_view b);

// A random version 4 UUID, lower case.
std::string uuid_v4();
// A UUID derived from a name, stable across runs (for seeded data and derived records).
std::string uuid_from_name(std::string_view name);
// Lower-case 8-4-4-4-12 hexadecimal form.
bool is_uuid(std::string_view s);

// An opaque secret (token, code, session id): 32 random bytes, base64url.
std::string new_secret();

// PKCE S256 transform of a verifier.
std::string pkce_s256(std::string_view verifier);
// RFC 7636 verifier syntax: 43-128 characters of [A-Za-z0-9-._~].
bool is_valid_pkce_verifier(std::string_view verifier);

}  // namespace norvex::dev
