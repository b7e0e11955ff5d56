#pragma once
// Bridge operations backed by the window-free services: the vault and the updater.
#include <functional>
#include <string>

#include "../core/bridge.h"

namespace norvex {

void register_vault_service(Bridge& bridge, const std::string& data_dir);

// `emit` delivers a JSON event text to the main window's page; it is called on the main loop.
void register_updater_service(Bridge& bridge, std::function<void(std::string)> emit);

}  // namespace norvex
