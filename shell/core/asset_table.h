#pragma once
// Lookup of the UI document's files in the table embedded at build time. Lookup never touches the
// file system: whatever the request path, the answer is one of the table's entries.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace norvex {

struct Asset {
  std::string_view path;  // relative to the document root, without a leading "/"
  std::string_view content_type;
  const unsigned char* compressed;  // Brotli stream
  std::size_t compressed_size;
  std::size_t size;  // decompressed size
};

// Percent-decodes a URL path; malformed escapes are kept as written.
std::string percent_decode(std::string_view path);

// Resolves a request path to an asset: the path, then path + ".html", then path + "/index.html",
// then "index.html". Returns nullptr only when the table holds no "index.html".
const Asset* find_asset(std::span<const Asset> table, std::string_view request_path);

// Decompresses an entry; nullopt if the embedded stream is damaged.
std::optional<std::string> decompress_asset(const Asset& asset);

// Content type for a file name, by extension.
std::string_view content_type_for(std::string_view file_name);

// The table linked into the executable.
std::span<const Asset> embedded_assets();

}  // namespace norvex
