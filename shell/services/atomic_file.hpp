// Whole-file reads and crash-safe replacement of a file.
// writeFileAtomically(target, bytes, mode) writes a temporary file in the target's own directory,
// gives it `mode`, flushes it to disk, renames it over the target and flushes the directory, so a
// reader sees either the old file or the complete new one, never a mix. readWholeFile(path) returns
// the bytes, std::nullopt when the file does not exist, or an Error for any other failure.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "result.hpp"

namespace norvex::services {

Result<void> writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes, mode_t mode);

Result<std::optional<std::vector<std::uint8_t>>> readWholeFile(const std::filesystem::path& path);

// Writes every byte, retrying short and interrupted writes; false (errno set) on failure.
bool writeAllBytes(int fd, std::span<const std::uint8_t> bytes);

// errno as text, for error messages.
std::string systemErrorText(int errorNumber);

}  // namespace norvex::services
