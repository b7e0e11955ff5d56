// The updater service: check the signed feed, download the package, verify it, install it.
//
//   Updater updater(settings);                         // UpdateFeedSettings of update_feed.hpp
//   auto offer = updater.check();                      // std::nullopt when there is nothing newer
//   updater.downloadAndInstall(offer->version, onEvent, runningExecutablePath());  // process_launch.hpp
//   -> the process service then starts the installed executable anew and exits.
//
// The constructor applies the run-time settings (withRunTimeSettings of update_feed.hpp): an empty
// endpoint means no checks, and check() then answers "nothing newer" without touching the network.
// Every method blocks: run them on a worker thread; onEvent is called on that thread with "Started"
// (contentLength when known), "Progress" (chunkLength) and "Finished", in that order
// (downloadEventToJson gives the page's form). downloadAndInstall only installs the offer that the
// last check() returned for that version, so the page can name a version but never a package address.
// The package is streamed over https into a private file of the download directory (never held in
// memory), refused beyond its declared length or the size limit, and must carry a valid minisign
// signature from the configured key whose trusted comment names the offered version as a
// "version:<version>" field, so a validly signed older build cannot be offered as a newer one.
// Installing writes a temporary file beside the executable, gives it the executable's mode, flushes
// it and renames it over the executable, or fails with a clear error (for example when the install
// location is read-only). The downloaded file is removed in every case. An executable that the
// package manager owns (package_owner.hpp) is never replaced: downloadAndInstall then fails at once,
// before downloading, with kPackageManagedText, which the page shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "package_owner.hpp"
#include "result.hpp"
#include "update_feed.hpp"

namespace norvex::services {

struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> contentLength;  // Started only
  std::uint64_t chunkLength = 0;               // Progress only

  static DownloadEvent started(std::optional<std::uint64_t> length) { return {Kind::Started, length, 0}; }
  static DownloadEvent progress(std::uint64_t length) { return {Kind::Progress, std::nullopt, length}; }
  static DownloadEvent finished() { return {Kind::Finished, std::nullopt, 0}; }
};
using DownloadProgress = std::function<void(const DownloadEvent&)>;

// {"event":"Started","data":{"contentLength":N}} (contentLength left out when unknown),
// {"event":"Progress","data":{"chunkLength":N}}, {"event":"Finished","data":{}}.
nlohmann::json downloadEventToJson(const DownloadEvent& event);

struct UpdaterLimits {
  std::uint64_t maxFeedBytes = 1024 * 1024;
  std::uint64_t maxPackageBytes = 512ull * 1024 * 1024;  // on disk, never in memory
  unsigned timeoutSeconds = 30;
};

// The answer to an install in a package-managed install (shown to the user as it stands).
inline constexpr std::string_view kPackageManagedText =
    "Mises à jour gérées par le gestionnaire de paquets : installez la nouvelle version avec celui-ci";

class Updater {
 public:
  explicit Updater(UpdateFeedSettings settings, UpdaterLimits limits = {}, PackageDatabase packages = {});

  Result<std::optional<UpdateOffer>> check();
  // Downloads the offer's package into the download directory and returns the file's path once the
  // signature has been verified; the caller removes the file.
  Result<std::filesystem::path> download(const UpdateOffer& offer, const DownloadProgress& onEvent);
  Result<void> downloadAndInstall(std::string_view version, const DownloadProgress& onEvent,
                                  const std::filesystem::path& executable);

 private:
  UpdateFeedSettings settings_;
  UpdaterLimits limits_;
  PackageDatabase packages_;
  std::mutex mutex_;
  std::optional<UpdateOffer> pending_;
};

// Checks the signature with the configured key and that its trusted comment names `version`.
Result<void> verifyPackage(std::span<const std::uint8_t> package, std::string_view signatureBase64,
                           std::string_view publicKeySetting, std::string_view version);

// Whether a trusted comment carries the field "version:<version>" (fields are separated by blanks or tabs).
bool trustedCommentNamesVersion(std::string_view comment, std::string_view version);

// The updater's download directory under the per-user data directory.
std::filesystem::path defaultDownloadDirectory();

Result<void> installExecutable(std::span<const std::uint8_t> package, const std::filesystem::path& executable);

}  // namespace norvex::services
