/*
 * Tests the asset table: path resolution with fallback to the page, Brotli decompression, content
 * types, percent decoding, and the shape of the table built into the program. The fixture builds a
 * three-entry table from strings compressed here, and each Asset points into the fixture's own
 * vectors. embedded_assets is checked separately against the real build.
 */
#include "asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace norvex {
namespace {

// Sizes the output by Brotli's upper bound, compresses at quality 5 in text mode, then trims the
// string to the size actually written.
std::string compress(const std::string& data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  std::string out(size, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, data.size(),
                        reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// A table shaped like the built document: one page, one script, one stylesheet.
class AssetTableTest : public ::testing::Test {
 protected:
  // Every entry is added before the table is built, because each Asset points into strings held by
  // the vectors and a later push_back could move them.
  void SetUp() override {
    add("index.html", "<!doctype html><html lang=\"fr\"></html>");
    add("assets/index-Ab12.js", "console.log('ui')");
    add("assets/index-Cd34.css", "body{margin:0}");
    for (std::size_t i = 0; i < names_.size(); ++i) {
      table_.push_back(Asset{names_[i], content_type_for(names_[i]),
                             reinterpret_cast<const unsigned char*>(packed_[i].data()), packed_[i].size(),
                             plain_[i].size()});
    }
  }
  void add(std::string name, std::string body) {
    names_.push_back(std::move(name));
    packed_.push_back(compress(body));
    plain_.push_back(std::move(body));
  }
  std::string served(std::string_view path) {
    const Asset* asset = find_asset(table_, path);
    return asset ? std::string(asset->path) : "<none>";
  }

  std::vector<std::string> names_, packed_, plain_;
  std::vector<Asset> table_;
};

TEST_F(AssetTableTest, ResolvesRequestPathsToEntriesWithDocumentFallback) {
  // A path of 10001 characters checks that an overlong request still falls back to the page.
  const std::string long_path = "/" + std::string(10000, 'a');
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/index", "index.html"},  // ".html" appended
      {"/assets/index-Ab12.js", "assets/index-Ab12.js"},
      {"/assets/index-Cd34.css/", "assets/index-Cd34.css"},  // one trailing slash dropped
      {"/assets%2Findex-Ab12.js", "assets/index-Ab12.js"},   // decoded before lookup
      {"/channels/0b7e6a56-3f55-4c1e-9d1b-3e1f2a9c8d70", "index.html"},  // client-side route
      {"/assets/unknown.js", "index.html"},
      {"/../../../etc/passwd", "index.html"},
      {"/assets/../../index-Ab12.js", "index.html"},
      {"/%2e%2e/%2e%2e/etc/passwd", "index.html"},
      {"/assets/index-Ab12.js%00.png", "index.html"},
      {"/assets/index-Ab12.js%00", "index.html"},
      {"/%", "index.html"},
      {"/%zz", "index.html"},
      {long_path, "index.html"},
  };
  // Each path is printed cut to 60 characters, so the long case does not flood the failure output;
  // escaped dots, NUL bytes, malformed escapes and traversal attempts all resolve to the page.
  for (const auto& c : cases) EXPECT_EQ(served(c.path), c.expected) << "path: " << c.path.substr(0, 60);
}

TEST_F(AssetTableTest, ServesDecompressedBytesWithTheFileKindsContentType) {
  const Asset* script = find_asset(table_, "/assets/index-Ab12.js");
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(decompress_asset(*script), "console.log('ui')");
  EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(find_asset(table_, "/")->content_type, "text/html; charset=utf-8");
  EXPECT_EQ(find_asset(table_, "/assets/index-Cd34.css")->content_type, "text/css; charset=utf-8");
}

TEST_F(AssetTableTest, DamagedEntryFailsToDecompressInsteadOfServingGarbage) {
  // A copy of the page entry with only its compressed bytes replaced; garbage lives to the end of
  // the test, so the pointer stays valid.
  Asset broken = table_[0];
  const std::string garbage = "not brotli at all";
  broken.compressed = reinterpret_cast<const unsigned char*>(garbage.data());
  broken.compressed_size = garbage.size();
  EXPECT_EQ(decompress_asset(broken), std::nullopt);
}

TEST(PercentDecode, DecodesValidEscapesAndKeepsMalformedOnes) {
  // Lower- and upper-case hex digits both decode, a short or non-hex escape is kept as written,
  // and %00 yields a real NUL character.
  EXPECT_EQ(percent_decode("/a%20b"), "/a b");
  EXPECT_EQ(percent_decode("/%2F%2f"), "///");
  EXPECT_EQ(percent_decode("/%4"), "/%4");
  EXPECT_EQ(percent_decode("/%g1"), "/%g1");
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
}

TEST(EmbeddedAssets, TableHoldsThePageOneScriptAndOneStylesheet) {
  // Checks the table compiled into the program rather than the fixture: exactly three entries,
  // each of which must decompress.
  auto table = embedded_assets();
  ASSERT_EQ(table.size(), 3u);
  int scripts = 0, styles = 0, pages = 0;
  for (const Asset& a : table) {
    auto body = decompress_asset(a);
    ASSERT_TRUE(body.has_value()) << a.path;
    // The page is checked for its language, its title, the root and modal-portal elements and a
    // module script tag.
    if (a.path == "index.html") {
      ++pages;
      EXPECT_NE(body->find("lang=\"fr\""), std::string::npos);
      EXPECT_NE(body->find("<title>norvex</title>"), std::string::npos);
      EXPECT_NE(body->find("id=\"root\""), std::string::npos);
      EXPECT_NE(body->find("id=\"modal-portal\""), std::string::npos);
      EXPECT_NE(body->find("type=\"module\""), std::string::npos);
    }
    if (a.path.starts_with("assets/") && a.path.ends_with(".js")) ++scripts;
    if (a.path.starts_with("assets/") && a.path.ends_with(".css")) ++styles;
  }
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(styles, 1);
}

}  // namespace
}  // namespace norvex
