#pragma once
#include <webkit2/webkit2.h>

#include <span>

#include "../core/asset_table.h"

namespace norvex {

// Serves the asset table on the application's private origin.
void register_app_scheme(WebKitWebContext* context, std::span<const Asset> table);

}  // namespace norvex
