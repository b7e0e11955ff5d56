// This program's own file and starting a program anew, for the process service's restart and the
// updater. runningExecutablePath() is the file this process runs from (still its path after an
// update replaced the file). startProcess(executable, arguments, withoutVariables)
// launches it detached from this process's descriptors (only standard input, output and error are
// passed on), with this process's environment less the named variables, and returns its process
// id. The caller then exits; while it has not, it owns reaping the child (waitpid).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "result.hpp"

namespace norvex::services {

std::filesystem::path runningExecutablePath();

Result<pid_t> startProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& withoutVariables = {});

}  // namespace norvex::services
