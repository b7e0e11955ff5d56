#include "updater.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "atomic_file.hpp"
#include "http_get.hpp"
#include "minisign.hpp"

namespace norvex::services {

nlohmann::json downloadEventToJson(const DownloadEvent& event) {
  switch (event.kind) {
    case DownloadEvent::Kind::Started: {
      nlohmann::json data = nlohmann::json::object();
      if (event.contentLength) data["contentLength"] = *event.contentLength;
      return {{"event", "Started"}, {"data", data}};
    }
    case DownloadEvent::Kind::Progress:
      return {{"event", "Progress"}, {"data", {{"chunkLength", event.chunkLength}}}};
    case DownloadEvent::Kind::Finished:
      break;
  }
  return {{"event", "Finished"}, {"data", nlohmann::json::object()}};
}

Updater::Updater(UpdateFeedSettings settings, UpdaterLimits limits) : settings_(std::move(settings)), limits_(limits) {}

Result<std::optional<UpdateOffer>> Updater::check() {
  const std::string url = expandFeedUrl(settings_.endpoint, settings_);
  HttpGetOptions options;
  options.maxBytes = limits_.maxFeedBytes;
  options.timeoutSeconds = limits_.timeoutSeconds;
  auto answer = httpGet(url, options);
  if (!answer) return answer.error();
  const std::string_view body(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
  auto offer = readFeedAnswer(answer->status, body, settings_);
  if (!offer) return offer.error();
  std::lock_guard lock(mutex_);
  pending_ = *offer;
  return offer;
}

Result<std::vector<std::uint8_t>> Updater::download(const UpdateOffer& offer, const DownloadProgress& onEvent) {
  auto emit = [&](const DownloadEvent& event) {
    if (onEvent) onEvent(event);
  };
  HttpGetOptions options;
  options.maxBytes = limits_.maxPackageBytes;
  options.timeoutSeconds = limits_.timeoutSeconds;
  options.onStart = [&](std::optional<std::uint64_t> length) { emit(DownloadEvent::started(length)); };
  options.onChunk = [&](std::uint64_t length) { emit(DownloadEvent::progress(length)); };
  auto answer = httpGet(offer.url, options);
  if (!answer) return makeError("the update download failed: " + answer.error().message);
  if (answer->status < 200 || answer->status > 299) {
    return makeError("the update download failed with HTTP status " + std::to_string(answer->status));
  }
  emit(DownloadEvent::finished());
  if (auto verified = verifyPackage(answer->body, offer.signature, settings_.publicKey); !verified) {
    return verified.error();
  }
  return std::move(answer->body);
}

Result<void> Updater::downloadAndInstall(std::string_view version, const DownloadProgress& onEvent,
                                         const std::filesystem::path& executable) {
  std::optional<UpdateOffer> offer;
  {
    std::lock_guard lock(mutex_);
    if (pending_ && pending_->version == version) offer = pending_;
  }
  if (!offer) {
    return makeError("no update " + std::string(version) + " is on offer; check for updates first");
  }
  auto package = download(*offer, onEvent);
  if (!package) return package.error();
  return installExecutable(*package, executable);
}

Result<void> verifyPackage(std::span<const std::uint8_t> package, std::string_view signatureBase64,
                           std::string_view publicKeySetting) {
  if (publicKeySetting.empty()) return makeError("no update public key is configured; refusing to install");
  auto key = parseMinisignPublicKey(publicKeySetting);
  if (!key) return makeError("the configured update public key is not a minisign public key");
  auto signature = parseMinisignSignature(signatureBase64);
  if (!signature) return makeError("the update's signature is not a minisign signature");
  if (auto verified = verifyMinisign(*key, *signature, package); !verified) {
    return makeError("the update's signature is not valid: " + verified.error().message);
  }
  return {};
}

Result<void> installExecutable(std::span<const std::uint8_t> package, const std::filesystem::path& executable) {
  if (package.empty()) return makeError("cannot install the update: the package is empty");
  std::error_code error;
  // Replace the file itself, not a symbolic link pointing at it.
  const auto target = std::filesystem::canonical(executable, error);
  if (error) return makeError("cannot install the update: " + executable.string() + ": " + error.message());
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return makeError("cannot install the update: " + target.string() + " is not a regular file");
  }
  if (::access(target.parent_path().c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    return makeError("cannot install the update: the install location " + target.parent_path().string() +
                     " is read-only (" + systemErrorText(errno) + ")");
  }
  if (auto written = writeFileAtomically(target, package, info.st_mode & 07777); !written) {
    return makeError("cannot install the update: " + written.error().message);
  }
  return {};
}

std::filesystem::path runningExecutablePath() {
  std::error_code error;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
  // The kernel marks an executable replaced on disk; the path is still where the new one lives.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace norvex::services
