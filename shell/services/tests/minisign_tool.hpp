// Drives the real `minisign` command for tests: key pairs and signatures are made in a scratch
// directory at run time, so no private key is ever committed.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace norvex::services::testing {

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string base64(std::string_view text) {
  std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

inline void runQuietly(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// Writes NAME.pub and NAME.key into the directory.
inline void generateKeyPair(const std::filesystem::path& dir, std::string_view name) {
  runQuietly("minisign -G -W -p '" + (dir / (std::string(name) + ".pub")).string() + "' -s '" +
             (dir / (std::string(name) + ".key")).string() + "'");
}

// Signs the file with NAME.key into the signature file; legacy picks the non-prehashed form.
inline void signFile(const std::filesystem::path& dir, std::string_view keyName, const std::filesystem::path& file,
                     const std::filesystem::path& signature, std::string_view trustedComment, bool legacy = false) {
  runQuietly(std::string("minisign -S ") + (legacy ? "-l " : "") + "-W -s '" +
             (dir / (std::string(keyName) + ".key")).string() + "' -m '" + file.string() + "' -x '" +
             signature.string() + "' -t '" + std::string(trustedComment) + "'");
}

}  // namespace norvex::services::testing
