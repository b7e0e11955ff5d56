#include "service_ops.h"

#include <glib.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "../core/app_identity.h"
#include "build_settings.hpp"
#include "updater.hpp"
#include "vault.hpp"
#include "worker.h"

namespace norvex {
namespace {

namespace fs = std::filesystem;
using services::Result;

template <typename T>
BridgeResult to_bridge(const Result<T>& result, nlohmann::json value = nullptr) {
  if (!result.ok()) return BridgeResult::failure(result.error().message);
  return BridgeResult::success(std::move(value));
}

// The page names the vault file, but only a plain file inside the data directory is accepted, so
// no call can read or overwrite anything else.
fs::path vault_path(const nlohmann::json& args, const std::string& data_dir) {
  const fs::path requested = string_arg(args, "path");
  const fs::path dir(data_dir);
  const std::string name = requested.filename().string();
  if (name.empty() || name == "." || name == ".." || requested.parent_path() != dir) {
    throw ArgumentError("vault path must be a file in the application data directory");
  }
  return dir / name;
}

std::vector<std::uint8_t> byte_list(const nlohmann::json& args) {
  auto it = args.find("value");
  if (it == args.end() || !it->is_array()) throw ArgumentError("argument \"value\" must be a list of bytes");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(it->size());
  for (const auto& b : *it) {
    if (!b.is_number_integer() || b.get<long long>() < 0 || b.get<long long>() > 255) {
      throw ArgumentError("argument \"value\" must be a list of bytes");
    }
    bytes.push_back(static_cast<std::uint8_t>(b.get<int>()));
  }
  return bytes;
}

}  // namespace

void register_vault_service(Bridge& bridge, const std::string& data_dir) {
  auto vaults = std::make_shared<services::VaultService>(fs::path(data_dir) / "salt.txt");

  bridge.add("vault.initialize", Access::MainWindow, [vaults, data_dir](const nlohmann::json& args, Reply reply) {
    const fs::path file = vault_path(args, data_dir);
    const std::string password = string_arg(args, "password");
    run_off_main_thread(
        [vaults, file, password]() -> BridgeResult {
          auto unlocked = vaults->unlock(file, password);
          if (!unlocked.ok()) return BridgeResult::failure(unlocked.error().message);
          // Damaged files moved aside are named once, so the page can tell the user.
          if (unlocked->setAside.empty()) return BridgeResult::success(nullptr);
          nlohmann::json names = nlohmann::json::array();
          for (const auto& path : unlocked->setAside) names.push_back(path.filename().string());
          return BridgeResult::success({{"setAside", names}});
        },
        std::move(reply));
  });
  bridge.add("vault.loadClient", Access::MainWindow, [vaults, data_dir](const nlohmann::json& args, Reply reply) {
    const fs::path file = vault_path(args, data_dir);
    reply(to_bridge(vaults->loadClient(file, string_arg(args, "client"))));
  });
  bridge.add("vault.createClient", Access::MainWindow, [vaults, data_dir](const nlohmann::json& args, Reply reply) {
    const fs::path file = vault_path(args, data_dir);
    reply(to_bridge(vaults->createClient(file, string_arg(args, "client"))));
  });
  bridge.add("vault.readRecord", Access::MainWindow, [vaults, data_dir](const nlohmann::json& args, Reply reply) {
    const fs::path file = vault_path(args, data_dir);
    auto record = vaults->readRecord(file, string_arg(args, "client"), string_arg(args, "key"));
    if (!record.ok()) {
      reply(BridgeResult::failure(record.error().message));
      return;
    }
    reply(BridgeResult::success(record.value() ? nlohmann::json(*record.value()) : nlohmann::json()));
  });
  bridge.add("vault.writeRecord", Access::MainWindow, [vaults, data_dir](const nlohmann::json& args, Reply reply) {
    const fs::path file = vault_path(args, data_dir);
    const auto bytes = byte_list(args);
    reply(to_bridge(vaults->writeRecord(file, string_arg(args, "client"), string_arg(args, "key"), bytes)));
  });
  bridge.add("vault.removeRecord", Access::MainWindow, [vaults, data_dir](const nlohmann::json& args, Reply reply) {
    const fs::path file = vault_path(args, data_dir);
    reply(to_bridge(vaults->removeRecord(file, string_arg(args, "client"), string_arg(args, "key"))));
  });
  bridge.add("vault.save", Access::MainWindow, [vaults, data_dir](const nlohmann::json& args, Reply reply) {
    const fs::path file = vault_path(args, data_dir);
    run_off_main_thread([vaults, file] { return to_bridge(vaults->save(file)); }, std::move(reply));
  });
}

void register_updater_service(Bridge& bridge, std::function<void(std::string)> emit) {
  services::UpdateFeedSettings settings{std::string(services::build_settings::kUpdateEndpoint),
                                        std::string(services::build_settings::kUpdatePublicKey), std::string(kVersion),
                                        services::defaultUpdateTarget(), "executable"};
  auto updater = std::make_shared<services::Updater>(std::move(settings));

  bridge.add("updater.check", Access::MainWindow, [updater](const nlohmann::json&, Reply reply) {
    run_off_main_thread(
        [updater]() -> BridgeResult {
          auto offer = updater->check();
          if (!offer.ok()) return BridgeResult::failure(offer.error().message);
          if (!offer.value()) return BridgeResult::success(nullptr);
          const auto& o = *offer.value();
          return BridgeResult::success({{"version", o.version},
                                        {"currentVersion", o.currentVersion},
                                        {"date", o.date.empty() ? nlohmann::json() : nlohmann::json(o.date)},
                                        {"body", o.body.empty() ? nlohmann::json() : nlohmann::json(o.body)}});
        },
        std::move(reply));
  });

  bridge.add(
      "updater.downloadAndInstall", Access::MainWindow,
      [updater, emit = std::move(emit)](const nlohmann::json& args, Reply reply) {
        const std::string version = string_arg(args, "version");
        auto channel = args.find("channel");
        if (channel == args.end() || !channel->is_number_integer()) {
          throw ArgumentError("argument \"channel\" must be an integer");
        }
        const long long id = channel->get<long long>();
        run_off_main_thread(
            [updater, version, id, emit] {
              auto progress = [id, emit](const services::DownloadEvent& event) {
                const std::string text =
                    nlohmann::json{{"channel", id}, {"payload", services::downloadEventToJson(event)}}.dump();
                post_to_main_loop([emit, text] { emit(text); });
              };
              return to_bridge(updater->downloadAndInstall(version, progress, services::runningExecutablePath()));
            },
            std::move(reply));
      });
}

}  // namespace norvex
