/*
 * Reads files whole and replaces them through a temporary file and a rename, retrying interrupted
 * system calls. Each failure turns errno into an Error message through systemErrorText.
 * writeFileAtomically removes its temporary file on every failure up to and including the rename.
 */
#include "atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "../core/unique_fd.h"

namespace norvex::services {
// Loops because write may store fewer bytes than asked, and each pass moves the span past what was
// written. A write of 0 with bytes left sets errno to EIO, so the caller's message still has a
// cause.
bool writeAllBytes(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;  // no progress: never spin on it
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

std::string systemErrorText(int errorNumber) { return std::error_code(errorNumber, std::generic_category()).message(); }

Result<void> writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                 mode_t mode) {
  // The temporary file must sit beside the target because rename replaces a file atomically only
  // within one filesystem. A bare file name uses the current directory.
  const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // Appended piece by piece: `"." + name` trips GCC 12's -Wrestrict false positive at -O3.
  std::string hidden(".");
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  std::string temporary = (directory / hidden).string();

  // mkstemp rewrites the six X characters in place, so `temporary` holds the real name afterwards;
  // that is why it is a mutable std::string.
  UniqueFd file(::mkstemp(temporary.data()));
  if (!file.valid()) {
    return makeError("cannot create a temporary file in " + directory.string() + ": " + systemErrorText(errno));
  }
  auto failWith = [&](const std::string& what) {
    // errno is saved first because close and unlink may overwrite it.
    int saved = errno;
    file.close();
    ::unlink(temporary.c_str());
    return makeError(what + " " + target.string() + ": " + systemErrorText(saved));
  };
  // mkstemp creates the file readable only by its owner, so the requested mode is set before any
  // byte is written.
  if (::fchmod(file.get(), mode) != 0) return failWith("cannot set the mode of");
  if (!writeAllBytes(file.get(), bytes)) return failWith("cannot write");
  // The content must reach the disk before the rename, so the target name never points at a partly
  // written file.
  if (::fsync(file.get()) != 0) return failWith("cannot flush");
  // A failed close can still report a lost write, so its result is checked too.
  if (file.close() != 0) {
    int saved = errno;
    ::unlink(temporary.c_str());
    return makeError("cannot write " + target.string() + ": " + systemErrorText(saved));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    int saved = errno;
    ::unlink(temporary.c_str());
    return makeError("cannot replace " + target.string() + ": " + systemErrorText(saved));
  }
  // The rename itself must reach the disk, or a crash could bring the old file back.
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // If the directory cannot be opened or flushed, the replacement still counts as done.
  if (dir.valid()) ::fsync(dir.get());
  return {};
}

Result<std::optional<std::vector<std::uint8_t>>> readWholeFile(const std::filesystem::path& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    // A missing file is a success holding std::nullopt; any other open failure is an Error.
    if (errno == ENOENT) return std::optional<std::vector<std::uint8_t>>{};
    return makeError("cannot open " + path.string() + ": " + systemErrorText(errno));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return makeError("cannot read " + path.string() + ": " + systemErrorText(errno));
  }
  // Directories, devices and pipes are refused. st_size only sizes the reservation, and reading
  // runs to end of file.
  if (!S_ISREG(info.st_mode)) return makeError(path.string() + " is not a regular file");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return makeError("cannot read " + path.string() + ": " + systemErrorText(errno));
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return std::optional<std::vector<std::uint8_t>>(std::move(bytes));
}

}  // namespace norvex::services
