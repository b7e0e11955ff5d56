/*
 * Checks deriveArgon2id against a published test vector, the output of the reference argon2
 * command, and libsodium's crypto_pwhash. It also checks that every salt byte counts and that
 * parameters Argon2 does not allow are refused. Results are compared as hex strings so that a
 * failure prints readably.
 */
#include "argon2id.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "guarded_memory.hpp"

using namespace norvex::services;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// sodium_bin2hex writes a terminating NUL, so the buffer is one byte longer than the hex text and
// that byte is popped afterwards.
std::string hex(std::span<const std::uint8_t> bytes) {
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
  out.pop_back();
  return out;
}

}  // namespace

TEST(Argon2id, MatchesThePublishedTestVectorWithSecretDataAndFourLanes) {
  // Four lanes plus secret and associated data cover inputs that crypto_pwhash cannot take.
  const std::vector<std::uint8_t> password(32, 0x01), salt(16, 0x02), secret(8, 0x03), data(12, 0x04);
  std::vector<std::uint8_t> tag(32);
  ASSERT_TRUE(deriveArgon2id(tag, password, salt, {.passes = 3, .memoryKiB = 32, .lanes = 4}, secret, data));
  EXPECT_EQ(hex(tag), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

TEST(Argon2id, MatchesTheReferenceCommandForTheVaultParametersAndA32ByteSalt) {
  // Produced by the reference `argon2` command: -id -t 2 -k 19456 -p 1 -l 32.
  std::vector<std::uint8_t> key(32);
  ASSERT_TRUE(deriveArgon2id(key, bytesOf("norvex-test-pass"), bytesOf("0123456789abcdef0123456789ABCDEF"),
                             {.passes = 2, .memoryKiB = 19456, .lanes = 1}));
  EXPECT_EQ(hex(key), "0d2ab5b084593ada43a773681f6cf5518c36a89796c1da5f0c41c2c7c97bb82c");
}

TEST(Argon2id, AgreesWithLibsodiumWhereLibsodiumAcceptsTheSalt) {
  // libsodium maps opslimit to passes and memlimit/1024 to KiB, always with one lane.
  ensureSodiumReady();
  const auto password = bytesOf("correct horse battery staple");
  // A fresh random salt is drawn each run, at libsodium's fixed salt size, so agreement must hold
  // for any salt of that size.
  std::vector<std::uint8_t> salt(crypto_pwhash_SALTBYTES);
  randombytes_buf(salt.data(), salt.size());
  std::vector<std::uint8_t> ours(32), theirs(32);
  ASSERT_TRUE(deriveArgon2id(ours, password, salt, {.passes = 2, .memoryKiB = 19456, .lanes = 1}));
  // crypto_pwhash takes its memory limit in bytes, hence 19456 KiB times 1024.
  ASSERT_EQ(crypto_pwhash(theirs.data(), theirs.size(), reinterpret_cast<const char*>(password.data()), password.size(),
                          salt.data(), 2, 19456ull * 1024, crypto_pwhash_ALG_ARGON2ID13),
            0);
  EXPECT_EQ(hex(ours), hex(theirs));
}

TEST(Argon2id, UsesEveryByteOfALongSalt) {
  // Guards against a salt silently cut to libsodium's 16 bytes.
  auto salt = bytesOf("0123456789abcdef0123456789ABCDEF");
  std::vector<std::uint8_t> first(32), second(32);
  const Argon2idParams small{.passes = 1, .memoryKiB = 64, .lanes = 1};
  ASSERT_TRUE(deriveArgon2id(first, bytesOf("pw"), salt, small));
  // Flipping the low bit of the last byte changes a byte past the first 16.
  salt.back() ^= 1;
  ASSERT_TRUE(deriveArgon2id(second, bytesOf("pw"), salt, small));
  EXPECT_NE(hex(first), hex(second));
}

TEST(Argon2id, RefusesParametersOutsideTheAlgorithm) {
  std::vector<std::uint8_t> out(32), tiny(3);
  const auto pw = bytesOf("pw");
  const auto salt = bytesOf("saltsalt");
  // Each call breaks one Argon2 minimum: a salt under 8 bytes, an output under 4 bytes, zero
  // passes, and memory under 8 KiB per lane. The first two use the default parameters.
  EXPECT_FALSE(deriveArgon2id(out, pw, bytesOf("short"), {}));
  EXPECT_FALSE(deriveArgon2id(tiny, pw, salt, {}));
  EXPECT_FALSE(deriveArgon2id(out, pw, salt, {.passes = 0, .memoryKiB = 64, .lanes = 1}));
  EXPECT_FALSE(deriveArgon2id(out, pw, salt, {.passes = 1, .memoryKiB = 7, .lanes = 1}));
}
