// norvex: the desktop shell around the embedded UI document.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/app_identity.h"
#include "core/secret_redaction.h"
#include "gtk/engine_environment.h"
#include "gtk/shell.h"
#include "gtk/single_instance.h"
#include "process_launch.hpp"

int main(int argc, char** argv) {
  norvex::prepare_engine_environment();
  norvex::LaunchInfo launch;
  // The program's own file restarts it and is what an update replaces.
  launch.executable = norvex::services::runningExecutablePath().string();
  if (launch.executable.empty()) launch.executable = argv[0];
  const std::string deep_link_prefix = std::string(norvex::kDeepLinkScheme) + ":";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // WebKitWebDriver starts us with this argument; nothing else is an option.
    if (arg == "--automation")
      launch.automation = true;
    else if (arg.starts_with(deep_link_prefix) && !launch.deep_link)
      launch.deep_link = arg;
    launch.args.push_back(std::move(arg));
  }

  // Everything printed from here on (ours, GLib's, the web processes') passes the redaction.
  norvex::install_output_redaction();
  const int status = [&] {
    // One running copy: a later start hands its link over and ends before opening anything.
    norvex::SingleInstance instance(launch.deep_link, launch.automation);
    switch (instance.role()) {
      case norvex::SingleInstance::Role::HandedOver:
        return 0;
      case norvex::SingleInstance::Role::AlreadyRunning:
        std::fprintf(stderr, "norvex is already running (without a session bus the link cannot be handed over)\n");
        return 1;
      case norvex::SingleInstance::Role::Unguarded:
        std::fprintf(stderr, "norvex: another copy is running; this one is driven by automation and runs anyway\n");
        break;
      case norvex::SingleInstance::Role::Primary:
        break;
    }

    if (!gtk_init_check(&argc, &argv)) {
      std::fprintf(stderr, "could not open the display\n");
      return 1;
    }
    g_set_prgname(std::string(norvex::kProductName).c_str());
    g_set_application_name(std::string(norvex::kDescription).c_str());

    try {
      norvex::Shell shell(std::move(launch));
      instance.on_handover = [&shell](std::optional<std::string> link) { shell.receive_handover(std::move(link)); };
      const int result = shell.run();
      instance.on_handover = nullptr;
      return result;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }();
  norvex::finish_output_redaction();
  return status;
}
