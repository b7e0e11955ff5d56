/*
 * Resolves request paths against the embedded table and inflates the chosen entry. find_asset
 * normalizes the path with percent_decode and probes the table through find_exact;
 * decompress_asset then decodes the entry's Brotli stream into a buffer of its recorded size.
 */
#include "asset_table.h"

#include <brotli/decode.h>

#include <cstdint>

namespace norvex {
namespace {

// Longer paths cannot name an entry; they go straight to the document.
constexpr std::size_t kMaxPathLength = 4096;

// Returns -1 for any non-hex character, which tells percent_decode to keep the escape as written.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const Asset* find_exact(std::span<const Asset> table, std::string_view path) {
  for (const Asset& asset : table) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string percent_decode(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // An escape is decoded only when both following characters exist and are hex digits: "a%2Fb"
    // becomes "a/b", while "%G1" and a trailing "%4" are copied unchanged.
    if (path[i] == '%' && i + 2 < path.size()) {
      int hi = hex_value(path[i + 1]);
      int lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(path[i]);
  }
  return out;
}

const Asset* find_asset(std::span<const Asset> table, std::string_view request_path) {
  // Looked up first so that an early exit and a final miss can both return it; it is null when the
  // table has no "index.html".
  const Asset* fallback = find_exact(table, "index.html");
  if (request_path.size() > kMaxPathLength) return fallback;

  std::string path = percent_decode(request_path);
  // Example: "/settings/" becomes "settings" and is tried as "settings", then "settings.html",
  // then "settings/index.html". A request for "/" ends up empty and maps to "index.html".
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  if (const Asset* hit = find_exact(table, path)) return hit;
  if (const Asset* hit = find_exact(table, path + ".html")) return hit;
  if (const Asset* hit = find_exact(table, path + "/index.html")) return hit;
  return fallback;
}

std::optional<std::string> decompress_asset(const Asset& asset) {
  // The buffer is sized to the recorded length. A stream that decodes longer fails for lack of
  // room, and a shorter one is caught by the size comparison.
  std::string out(asset.size, '\0');
  std::size_t decoded_size = out.size();
  auto* dest = reinterpret_cast<std::uint8_t*>(out.data());
  if (BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &decoded_size, dest) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded_size != asset.size) {
    return std::nullopt;
  }
  return out;
}

std::string_view content_type_for(std::string_view name) {
  if (ends_with(name, ".html")) return "text/html; charset=utf-8";
  if (ends_with(name, ".js") || ends_with(name, ".mjs")) return "text/javascript; charset=utf-8";
  if (ends_with(name, ".css")) return "text/css; charset=utf-8";
  if (ends_with(name, ".svg")) return "image/svg+xml";
  if (ends_with(name, ".png")) return "image/png";
  if (ends_with(name, ".json")) return "application/json";
  if (ends_with(name, ".woff2")) return "font/woff2";
  // Any other extension, and a name with none, is served as raw bytes.
  return "application/octet-stream";
}

}  // namespace norvex
