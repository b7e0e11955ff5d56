// Resolution of app:// request paths to embedded files. Whatever the path, the answer is one entry
// of the table (never a file outside it) and the document itself when nothing else matches.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "asset_table.h"
#include "fuzz_check.h"

using norvex::fuzz::require;

namespace {

// A table shaped like the embedded one: the document, nested files, a folder index and a page
// reached without its extension. The content is never read here.
constexpr std::array<norvex::Asset, 6> kTable{{
    {"index.html", "text/html", nullptr, 0, 0},
    {"assets/app.js", "text/javascript", nullptr, 0, 0},
    {"assets/app.css", "text/css", nullptr, 0, 0},
    {"help/index.html", "text/html", nullptr, 0, 0},
    {"about.html", "text/html", nullptr, 0, 0},
    {"fonts/a b%.woff2", "font/woff2", nullptr, 0, 0},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path = norvex::fuzz::text_of(data, size);

  const std::string decoded = norvex::percent_decode(path);
  require(decoded.size() <= path.size(), "decoding made the path longer");
  if (path.find('%') == std::string_view::npos) require(decoded == path, "a path without escapes changed");

  const norvex::Asset* asset = norvex::find_asset(kTable, path);
  require(asset != nullptr, "no answer although the table holds the document");
  require(asset >= kTable.data() && asset < kTable.data() + kTable.size(), "the answer is not an entry of the table");

  // Without the document, anything that names no entry has no answer (and nothing else is made up).
  const std::span<const norvex::Asset> without_document(kTable.data() + 1, kTable.size() - 1);
  const norvex::Asset* other = norvex::find_asset(without_document, path);
  if (other != nullptr) {
    require(other >= without_document.data() && other < without_document.data() + without_document.size(),
            "the answer is not an entry of the table");
    require(other == asset, "the answer depends on whether the document is in the table");
  }
  return 0;
}
