// Starting a program anew, for the process service's restart: startProcess(executable, arguments)
// launches it detached from this process's descriptors (only standard input, output and error are
// passed on) and returns its process id. The caller then exits; while it has not, it owns reaping
// the child (waitpid).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "result.hpp"

namespace norvex::services {

Result<pid_t> startProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

}  // namespace norvex::services
