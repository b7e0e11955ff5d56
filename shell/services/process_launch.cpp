#include "process_launch.hpp"

#include <glib.h>

#include <string_view>

#include "glib_handles.hpp"

namespace norvex::services {

std::filesystem::path runningExecutablePath() {
  std::error_code error;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
  // The kernel marks an executable replaced on disk; the path is still where the new one lives.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

Result<pid_t> startProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& withoutVariables) {
  std::vector<gchar*> argv;
  std::string program = executable.string();
  argv.push_back(program.data());
  std::vector<std::string> copies(arguments);
  for (auto& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GStrvPtr environment(g_get_environ());
  for (const auto& name : withoutVariables) environment.reset(g_environ_unsetenv(environment.release(), name.c_str()));
  GPid pid = 0;
  GError* rawError = nullptr;
  // The default flags close every inherited descriptor above standard error in the child.
  if (!g_spawn_async(nullptr, argv.data(), environment.get(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                     &rawError)) {
    GErrorPtr error(rawError);
    return makeError("cannot start " + program + ": " + error->message);
  }
  return static_cast<pid_t>(pid);
}

}  // namespace norvex::services
