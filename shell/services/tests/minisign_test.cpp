/*
 * Checks the minisign parser and verifier against files made by the real minisign tool.
 * SetUpTestSuite runs once for the whole suite: it makes key pairs "a" and "b", a random payload,
 * and three signature files of that payload, all in one shared static scratch directory. Tests
 * read them through text() and payload(). check() parses a signature and verifies it with key "a".
 * It returns the parse error before any verification is tried.
 */
#include "minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "minisign_tool.hpp"
#include "test_support.hpp"

using namespace norvex::services;
using namespace norvex::services::testing;

namespace {

// The parser is held to what the real tool writes.
class MinisignTest : public ::testing::Test {
 protected:
  // The payload is random on each run, so no test can rely on its content, only on how it was
  // signed.
  static void SetUpTestSuite() {
    dir = new TempDir();
    generateKeyPair(dir->path(), "a");
    generateKeyPair(dir->path(), "b");
    std::vector<std::uint8_t> payload(300000);
    randombytes_buf(payload.data(), payload.size());
    writeBytes(*dir / "update.bin", payload);
    // Both "a" signatures carry the same trusted comment, and the tests below expect it back from
    // verification.
    signFile(dir->path(), "a", *dir / "update.bin", *dir / "prehashed.minisig", "release 0.7.0");
    signFile(dir->path(), "a", *dir / "update.bin", *dir / "legacy.minisig", "release 0.7.0", /*legacy=*/true);
    // Key "b" signs the same file, so any failure can come only from the key, never from the
    // bytes.
    signFile(dir->path(), "b", *dir / "update.bin", *dir / "other.minisig", "other key");
  }
  // Deleting the TempDir removes the whole scratch tree with every key and signature in it.
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static std::string text(std::string_view name) { return readText(*dir / name); }
  static std::vector<std::uint8_t> payload() { return fileBytes(*dir / "update.bin"); }

  // Dereferences without checking, so it assumes a.pub parses; the first test asserts that
  // separately.
  static MinisignPublicKey keyA() { return *parseMinisignPublicKey(base64(text("a.pub"))); }

  static Result<std::string> check(const std::string& signatureText, const std::vector<std::uint8_t>& message) {
    auto signature = parseMinisignSignature(signatureText);
    // A parse failure is returned as is, so error messages in the tests below come from either
    // step.
    if (!signature) return signature.error();
    return verifyMinisign(keyA(), *signature, message);
  }

  static TempDir* dir;
};
// The pointer lives outside any one test, so every test sees the files SetUpTestSuite made.
TempDir* MinisignTest::dir = nullptr;

}  // namespace

TEST_F(MinisignTest, AFileSignedByTheToolVerifiesInEveryAcceptedForm) {
  const std::string keyFile = text("a.pub");
  // Drops the first line of the .pub file and keeps the rest, the line holding the key itself.
  const std::string keyLine = keyFile.substr(keyFile.find('\n') + 1);
  // Three accepted key forms: base64 of the whole file, the file as written, and the bare key
  // line.
  for (const std::string& keyText : {base64(keyFile), keyFile, keyLine}) {
    auto key = parseMinisignPublicKey(keyText);
    ASSERT_TRUE(key) << keyText;
    for (const char* name : {"prehashed.minisig", "legacy.minisig"}) {
      SCOPED_TRACE(name);
      // Each signature is tried both as the tool wrote it and base64-encoded, giving 3 keys × 2
      // files × 2 forms = 12 verifications.
      for (const std::string& signatureText : {text(name), base64(text(name))}) {
        auto signature = parseMinisignSignature(signatureText);
        ASSERT_TRUE(signature);
        auto trusted = verifyMinisign(*key, *signature, payload());
        ASSERT_TRUE(trusted) << trusted.error().message;
        EXPECT_EQ(*trusted, "release 0.7.0");
      }
    }
  }
  // The two files differ only in this flag, which decides how the payload is hashed before
  // checking.
  EXPECT_TRUE(parseMinisignSignature(text("prehashed.minisig"))->prehashed);
  EXPECT_FALSE(parseMinisignSignature(text("legacy.minisig"))->prehashed);
}

TEST_F(MinisignTest, EveryFormOfTheKeyNamesTheKeyTheToolPrinted) {
  const std::string keyFile = text("a.pub");
  const std::string firstLine = keyFile.substr(0, keyFile.find('\n'));
  auto fromSetting = parseMinisignPublicKey(base64(keyFile));
  auto fromFile = parseMinisignPublicKey(keyFile);
  ASSERT_TRUE(fromSetting && fromFile);
  EXPECT_EQ(fromSetting->key, fromFile->key);
  EXPECT_EQ(fromSetting->keyId, fromFile->keyId);
  // The id text must equal the last word of the file's first line, the id the tool printed.
  EXPECT_EQ(firstLine.substr(firstLine.rfind(' ') + 1), minisignKeyIdText(fromSetting->keyId));
}

TEST(MinisignKeyId, IsPrintedLikeTheToolWithoutLeadingZeros) {
  // Guards against ids printed with padding that the tool's own output never shows.
  EXPECT_EQ(minisignKeyIdText({0xcb, 0xfa, 0xf9, 0x76, 0xa8, 0x84, 0xa9, 0x05}), "5A984A876F9FACB");
  EXPECT_EQ(minisignKeyIdText({0xe4, 0xef, 0xe9, 0xce, 0xb6, 0x53, 0xb3, 0x89}), "89B353B6CEE9EFE4");
  EXPECT_EQ(minisignKeyIdText({}), "0");
}

TEST_F(MinisignTest, OneChangedByteOfTheFileFailsBothForms) {
  auto changed = payload();
  // Flips one bit of the middle byte, so length and most content stay the same.
  changed[changed.size() / 2] ^= 0x20;
  for (const char* name : {"prehashed.minisig", "legacy.minisig"}) {
    SCOPED_TRACE(name);
    auto result = check(text(name), changed);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "the signature does not match the file");
  }
}

TEST_F(MinisignTest, ASignatureFromAnotherKeyFails) {
  auto result = check(text("other.minisig"), payload());
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("another key"), std::string::npos);
}

TEST_F(MinisignTest, AnotherKeyPretendingToHaveTheRightKeyIdFails) {
  auto impostor = *parseMinisignPublicKey(text("b.pub"));
  // Key "b"'s key bytes under key "a"'s id, so an id comparison alone would accept it. Only the
  // signature check can refuse it.
  impostor.keyId = keyA().keyId;
  auto signature = parseMinisignSignature(text("prehashed.minisig"));
  ASSERT_TRUE(signature);
  EXPECT_FALSE(verifyMinisign(impostor, *signature, payload()));
}

TEST_F(MinisignTest, AnAlteredTrustedCommentFails) {
  std::string altered = text("prehashed.minisig");
  // 13 is the length of "release 0.7.0", so the replacement keeps the file's layout unchanged.
  altered.replace(altered.find("release 0.7.0"), 13, "release 9.9.9");
  auto result = check(altered, payload());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "the signature's trusted comment has been altered");
}

TEST_F(MinisignTest, SwitchingTheAlgorithmMarkerFails) {
  // A prehashed signature relabelled as legacy (or back) must not verify against the raw file.
  std::string relabelled = text("prehashed.minisig");
  // The second line of the file is the base64 signature line whose decoded bytes are edited below.
  const auto lineStart = relabelled.find('\n') + 1;
  const auto lineEnd = relabelled.find('\n', lineStart);
  std::string line = relabelled.substr(lineStart, lineEnd - lineStart);
  std::vector<unsigned char> raw(74);
  std::size_t length = 0;
  ASSERT_EQ(sodium_base642bin(raw.data(), raw.size(), line.data(), line.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  // Overwrites the second decoded byte, which this test treats as the algorithm marker.
  raw[1] = 'd';
  // Only the decoded length is re-encoded, so no padding from the fixed-size buffer leaks into the
  // line.
  relabelled.replace(lineStart, line.size(), base64(std::string(raw.begin(), raw.begin() + length)));
  EXPECT_FALSE(check(relabelled, payload()));
}

TEST_F(MinisignTest, TextThatIsNotMinisignIsRefused) {
  const std::string good = text("prehashed.minisig");
  // Covers empty text, text that is not base64, a lone comment, a file cut before its trusted
  // comment, one missing its last 10 characters, and an oversized run of 'A'.
  const std::vector<std::string> notSignatures = {
      "",
      "hello",
      "dW50cnVzdGVkIGNvbW1lbnQ6IHg=",  // base64 of a lone comment line
      good.substr(0, good.find("trusted comment")),
      good.substr(0, good.size() - 10),
      std::string(100000, 'A'),
  };
  for (const auto& candidate : notSignatures) {
    EXPECT_FALSE(parseMinisignSignature(candidate)) << candidate.substr(0, 60);
  }
  // A signature file must not pass as a public key, and neither must a bare prefix.
  for (const std::string& candidate : {std::string(""), std::string("RWQ"), text("prehashed.minisig"), good}) {
    EXPECT_FALSE(parseMinisignPublicKey(candidate)) << candidate.substr(0, 60);
  }
}
