// The application icon's PNG renderings (32, 48, 128 and 256 pixels), embedded at build time from
// data/icons so the window has its icon wherever the program runs from.
#pragma once

#include <cstddef>
#include <span>

namespace norvex::services {

struct EmbeddedImage {
  const unsigned char* data;
  std::size_t size;
};

std::span<const EmbeddedImage> appIconImages();

}  // namespace norvex::services
