/*
 * Registers bridge operations for vault storage and the updater. All vault operations share one
 * VaultService and first confine the page-given path to a file directly inside the data directory.
 * Initialize and save run on a worker thread; the other vault operations reply on the calling
 * thread. Updater checks and installs run off the main thread, and download progress is serialized
 * there, then posted to the main loop before emit sees it.
 */
#include "service_ops.h"

#include <glib.h>

#include <filesystem>
#include <memory>

#include "../core/app_identity.h"
#include "byte_list.hpp"
#include "process_launch.hpp"
#include "updater.hpp"
#include "vault.hpp"
#include "worker.h"

namespace norvex {
namespace {

namespace fs = std::filesystem;
using services::Result;

// The result's own value is dropped: success carries the value given here, null by default, and
// failure carries the error message.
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
  // Parent paths are compared as text. With data directory "/d", "/d/v.db" passes, while
  // "/d/sub/v.db", "/d/../v.db" (whose parent is "/d/..") and a bare "v.db" (empty parent) are all
  // rejected.
  if (name.empty() || name == "." || name == ".." || requested.parent_path() != dir) {
    throw ArgumentError("vault path must be a file in the application data directory");
  }
  return dir / name;
}

}  // namespace

void register_vault_service(Bridge& bridge, const std::string& data_dir) {
  // One service for every vault operation, built with the path of salt.txt in the data directory.
  auto vaults = std::make_shared<services::VaultService>(fs::path(data_dir) / "salt.txt");

  bridge.add("vault.initialize", Access::MainWindow, [vaults, data_dir](const nlohmann::json& args, Reply reply) {
    // The path check throws before any worker starts, so a bad path fails on the calling thread.
    const fs::path file = vault_path(args, data_dir);
    const std::string password = string_arg(args, "password");
    run_off_main_thread(
        [vaults, file, password]() -> BridgeResult {
          auto unlocked = vaults->unlock(file, password);
          if (!unlocked.ok()) return BridgeResult::failure(unlocked.error().message);
          // Damaged files moved aside are named once, so the page can tell the user.
          if (unlocked->setAside.empty()) return BridgeResult::success(nullptr);
          nlohmann::json names = nlohmann::json::array();
          // Only file names are returned, never the full paths of the files set aside.
          for (const auto& path : unlocked->setAside) names.push_back(path.filename().string());
          return BridgeResult::success({{"setAside", names}});
        },
        std::move(reply));
  });
  bridge.add("vault.loadClient", Access::MainWindow, [vaults, data_dir](const nlohmann::json& args, Reply reply) {
    const fs::path file = vault_path(args, data_dir);
    // Runs and replies on the calling thread, unlike initialize and save.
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
    reply(BridgeResult::success(services::bytesToJson(record.value())));
  });
  bridge.add("vault.writeRecord", Access::MainWindow, [vaults, data_dir](const nlohmann::json& args, Reply reply) {
    const fs::path file = vault_path(args, data_dir);
    // A missing "value" passes JSON null to bytesFromJson, and its error is reported as an
    // argument error.
    auto bytes = services::bytesFromJson(args.contains("value") ? args["value"] : nlohmann::json());
    if (!bytes.ok()) throw ArgumentError("argument \"value\": " + bytes.error().message);
    reply(to_bridge(vaults->writeRecord(file, string_arg(args, "client"), string_arg(args, "key"), bytes.value())));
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
  // The updater is built with the compiled-in version and the "executable" setting.
  auto updater =
      std::make_shared<services::Updater>(services::configuredUpdateFeedSettings(std::string(kVersion), "executable"));

  bridge.add("updater.check", Access::MainWindow, [updater](const nlohmann::json&, Reply reply) {
    run_off_main_thread(
        [updater]() -> BridgeResult {
          auto offer = updater->check();
          if (!offer.ok()) return BridgeResult::failure(offer.error().message);
          // An empty offer means no update and replies with null.
          if (!offer.value()) return BridgeResult::success(nullptr);
          return BridgeResult::success(services::offerToJson(*offer.value()));
        },
        std::move(reply));
  });

  bridge.add(
      "updater.downloadAndInstall", Access::MainWindow,
      [updater, emit = std::move(emit)](const nlohmann::json& args, Reply reply) {
        const std::string version = string_arg(args, "version");
        auto channel = args.find("channel");
        // The channel id is echoed in every progress event: channel 7 yields events like
        // {"channel":7,"payload":{...}}, which lets the page match events to this download.
        if (channel == args.end() || !channel->is_number_integer()) {
          throw ArgumentError("argument \"channel\" must be an integer");
        }
        const long long id = channel->get<long long>();
        run_off_main_thread(
            [updater, version, id, emit] {
              // Progress is reported on the worker thread; the text is built there and the
              // post_to_main_loop lambda keeps its own copies of emit and text, so emit always
              // runs on the main loop.
              auto progress = [id, emit](const services::DownloadEvent& event) {
                const std::string text =
                    nlohmann::json{{"channel", id}, {"payload", services::downloadEventToJson(event)}}.dump();
                post_to_main_loop([emit, text] { emit(text); });
              };
              // The path of the running executable is passed in as the install target argument.
              return to_bridge(updater->downloadAndInstall(version, progress, services::runningExecutablePath()));
            },
            std::move(reply));
      });
}

}  // namespace norvex
