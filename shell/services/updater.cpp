/*
 * Checks for, downloads, verifies and installs a new executable, with feed format and settings
 * handled by update_feed. Updater::check stores its result in pending_ under mutex_, and
 * downloadAndInstall accepts only the version held there, so a check must come first. download
 * streams the package into a temporary file, syncs it, maps it with MappedFile and passes it
 * through verifyPackage. The install then maps it again and hands the bytes to installExecutable,
 * while RemoveOnExit deletes the file on every path that does not keep it.
 */
#include "updater.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "../core/app_identity.h"
#include "../core/unique_fd.h"
#include "atomic_file.hpp"
#include "http_get.hpp"
#include "minisign.hpp"

namespace norvex::services {
namespace {

// A read-only mapping of a whole file; empty files map to an empty span.
class MappedFile {
 public:
  // The descriptor closes when fd leaves scope, but the mapping stays usable. A zero-length file
  // is not mapped, since mmap rejects a length of zero.
  static Result<MappedFile> open(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return makeError("cannot read " + path.string() + ": " + systemErrorText(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return makeError("cannot read " + path.string() + ": " + systemErrorText(errno));
    MappedFile file;
    file.size_ = static_cast<std::size_t>(info.st_size);
    if (file.size_ == 0) return file;
    void* data = ::mmap(nullptr, file.size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (data == MAP_FAILED) return makeError("cannot read " + path.string() + ": " + systemErrorText(errno));
    file.data_ = static_cast<std::uint8_t*>(data);
    return file;
  }
  // The moved-from object loses its pointer, so it neither unmaps nor exposes bytes. Assignment is
  // deleted, so a mapping is never replaced in place.
  MappedFile(MappedFile&& other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(other.size_) {}
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }
  std::span<const std::uint8_t> bytes() const { return {data_, data_ == nullptr ? 0 : size_}; }

 private:
  MappedFile() = default;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Removes the downloaded package however the install ends.
struct RemoveOnExit {
  std::filesystem::path path;
  // Clearing path disarms the removal; removal errors are ignored.
  ~RemoveOnExit() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove(path, ignored);
  }
};

}  // namespace

nlohmann::json downloadEventToJson(const DownloadEvent& event) {
  // Started carries contentLength only when the server announced one; otherwise it has an empty
  // data object.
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

// The environment is read once here, so later changes to it are not seen by this Updater.
Updater::Updater(UpdateFeedSettings settings, UpdaterLimits limits, PackageDatabase packages)
    : settings_(withRunTimeSettings(std::move(settings), [](const char* name) { return std::getenv(name); })),
      limits_(limits),
      packages_(std::move(packages)) {}

Result<std::optional<UpdateOffer>> Updater::check() {
  // Checks are turned off: nothing is ever offered and nothing is contacted.
  if (settings_.endpoint.empty()) return std::optional<UpdateOffer>{};
  const std::string url = expandFeedUrl(settings_.endpoint, settings_);
  HttpGetOptions options;
  options.maxBytes = limits_.maxFeedBytes;
  options.timeoutSeconds = limits_.timeoutSeconds;
  options.trustAnchorsFile = settings_.trustAnchorsFile;
  auto answer = httpGet(url, options);
  if (!answer) return answer.error();
  const std::string_view body(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
  auto offer = readFeedAnswer(answer->status, body, settings_);
  if (!offer) return offer.error();
  // Every successful check overwrites pending_, even with an empty result, so "no update"
  // withdraws an earlier offer. A failed check leaves pending_ unchanged.
  std::lock_guard lock(mutex_);
  pending_ = *offer;
  return offer;
}

Result<std::filesystem::path> Updater::download(const UpdateOffer& offer, const DownloadProgress& onEvent) {
  auto emit = [&](const DownloadEvent& event) {
    if (onEvent) onEvent(event);
  };
  const std::filesystem::path directory = settings_.downloadDirectory.empty()
                                              ? defaultDownloadDirectory()
                                              : std::filesystem::path(settings_.downloadDirectory);
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error)
    return makeError("cannot create the update download directory " + directory.string() + ": " + error.message());
  std::string pattern = (directory / "package-XXXXXX").string();
  // mkostemp rewrites the XXXXXX in pattern in place, so pattern then holds the real file name.
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (fd.get() < 0)
    return makeError("cannot store the update download in " + directory.string() + ": " + systemErrorText(errno));
  const std::filesystem::path file(pattern);
  RemoveOnExit cleanup{file};

  HttpGetOptions options;
  options.maxBytes = limits_.maxPackageBytes;
  options.timeoutSeconds = limits_.timeoutSeconds;
  options.trustAnchorsFile = settings_.trustAnchorsFile;
  options.onStart = [&](std::optional<std::uint64_t> length) { emit(DownloadEvent::started(length)); };
  // Each chunk is written before it is reported as progress. A write failure is returned to
  // httpGet as an error.
  options.onChunk = [&](std::span<const std::uint8_t> bytes) -> Result<void> {
    if (!writeAllBytes(fd.get(), bytes))
      return makeError("cannot store the update download: " + systemErrorText(errno));
    emit(DownloadEvent::progress(bytes.size()));
    return {};
  };
  auto answer = httpGet(offer.url, options);
  if (!answer) return makeError("the update download failed: " + answer.error().message);
  // The body is already on disk here, so a non-2xx answer leaves a file for cleanup to delete.
  if (answer->status < 200 || answer->status > 299) {
    return makeError("the update download failed with HTTP status " + std::to_string(answer->status));
  }
  // Syncing and then mapping the file afresh means the signature is checked over the bytes read
  // back from disk, the same bytes that get installed.
  if (::fsync(fd.get()) != 0) return makeError("cannot store the update download: " + systemErrorText(errno));
  emit(DownloadEvent::finished());
  auto mapped = MappedFile::open(file);
  if (!mapped) return mapped.error();
  if (auto verified = verifyPackage(mapped->bytes(), offer.signature, settings_.publicKey, offer.version); !verified) {
    return verified.error();
  }
  cleanup.path.clear();
  return file;
}

Result<void> Updater::downloadAndInstall(std::string_view version, const DownloadProgress& onEvent,
                                         const std::filesystem::path& executable) {
  // Replacing a file the package manager owns would make its records lie (and the next package
  // upgrade would silently put the old bytes back): the user updates through it instead.
  if (auto owner = owningPackage(executable, packages_)) {
    // This refusal comes before any offer lookup or download.
    return makeError(std::string(kPackageManagedText) + " (paquet " + *owner + ").");
  }
  std::optional<UpdateOffer> offer;
  {
    std::lock_guard lock(mutex_);
    // The offer is copied under the lock so a concurrent check cannot change it mid-download. The
    // version must match the offered text exactly.
    if (pending_ && pending_->version == version) offer = pending_;
  }
  if (!offer) {
    return makeError("no update " + std::string(version) + " is on offer; check for updates first");
  }
  auto package = download(*offer, onEvent);
  if (!package) return package.error();
  // This guard deletes the verified package whether or not the install succeeds. Because mapped is
  // declared after it, the file is unmapped before it is removed.
  RemoveOnExit cleanup{*package};
  auto mapped = MappedFile::open(*package);
  if (!mapped) return mapped.error();
  return installExecutable(mapped->bytes(), executable);
}

// Tokens are split on spaces and tabs and must match whole. For "1.2.3", "timestamp:1
// version:1.2.3" matches, but "version:1.2.30" and "version: 1.2.3" do not, and a blank comment
// never matches.
bool trustedCommentNamesVersion(std::string_view comment, std::string_view version) {
  const std::string wanted = "version:" + std::string(version);
  while (!comment.empty()) {
    const auto start = comment.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    comment.remove_prefix(start);
    const auto end = comment.find_first_of(" \t");
    if (comment.substr(0, end) == wanted) return true;
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end);
  }
  return false;
}

Result<void> verifyPackage(std::span<const std::uint8_t> package, std::string_view signatureBase64,
                           std::string_view publicKeySetting, std::string_view version) {
  // An empty key refuses every install rather than skipping verification.
  if (publicKeySetting.empty()) return makeError("no update public key is configured; refusing to install");
  auto key = parseMinisignPublicKey(publicKeySetting);
  if (!key) return makeError("the configured update public key is not a minisign public key");
  auto signature = parseMinisignSignature(signatureBase64);
  if (!signature) return makeError("the update's signature is not a minisign signature");
  auto trusted = verifyMinisign(*key, *signature, package);
  if (!trusted) return makeError("the update's signature is not valid: " + trusted.error().message);
  // The comment is covered by the signature: it is what ties these bytes to the version on offer.
  if (!trustedCommentNamesVersion(*trusted, version)) {
    return makeError("the update's signature is not for version " + std::string(version) + " (trusted comment: \"" +
                     *trusted + "\")");
  }
  return {};
}

std::filesystem::path defaultDownloadDirectory() {
  // GLib's user data directory is usually ~/.local/share unless XDG_DATA_HOME names another.
  return std::filesystem::path(g_get_user_data_dir()) / std::string(kIdentifier) / "updates";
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
  // Only these three errors count as read-only. Any other failure of access falls through to the
  // write, which reports its own error.
  if (::access(target.parent_path().c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    return makeError("cannot install the update: the install location " + target.parent_path().string() +
                     " is read-only (" + systemErrorText(errno) + ")");
  }
  // The old file's permission bits are kept, including set-id and sticky bits: a mode of 0100755
  // passes 0755.
  if (auto written = writeFileAtomically(target, package, info.st_mode & 07777); !written) {
    return makeError("cannot install the update: " + written.error().message);
  }
  return {};
}

}  // namespace norvex::services
