// norvex-devserver: a development workspace instance for the norvex client.
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app.hpp"
#include "options.hpp"
#include "util/crypto.hpp"
#include "util/glib_ptr.hpp"

using namespace norvex::dev;

int main(int argc, char** argv) {
    // The program name is dropped before parsing.
    std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = parse_options(args);
    if (std::holds_alternative<ShowHelp>(parsed)) {
        std::fputs(usage_text().c_str(), stdout);
        return 0;
    }
    if (const auto* err = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "norvex-devserver: %s\nTry 'norvex-devserver --help'.\n", err->message.c_str());
        // Exit status 2 marks a usage error; 1 marks a runtime failure.
        return 2;
    }
    const Options& opts = std::get<Options>(parsed);
    // With SIGPIPE ignored, writing to a socket the peer closed returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        crypto_init();
        if (!is_loopback_host(opts.host))
            std::fprintf(stderr,
                         "norvex-devserver: warning: listening on %s; demo accounts sign in without a password, so "
                         "anyone who can reach this address can use them\n",
                         opts.host.c_str());
        GMainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
        // Installed before the ready line, so a signal sent as soon as it appears still stops cleanly.
        const auto quit = [](gpointer l) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            // Staying installed lets a repeated signal also quit. Each source is removed when its
            // SourceId owner is destroyed.
            return G_SOURCE_CONTINUE;  // removed by its SourceId owner
        };
        SourceId on_int(g_unix_signal_add(SIGINT, quit, loop.get()));
        SourceId on_term(g_unix_signal_add(SIGTERM, quit, loop.get()));
        // Declared after the signal sources, so on leaving the try block the app is destroyed
        // first, then the sources, then the loop.
        App app(opts);
        const std::string base_url = app.start();
        std::printf("norvex-devserver ready at %s\n", base_url.c_str());
        std::fflush(stdout);

        // This runs until SIGINT or SIGTERM quits the loop.
        g_main_loop_run(loop.get());
        std::fprintf(stderr, "norvex-devserver: stopping\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norvex-devserver: %s\n", e.what());
        // Any exception thrown while setting up or running the server ends the process with status
        // 1.
        return 1;
    }
    return 0;
}
