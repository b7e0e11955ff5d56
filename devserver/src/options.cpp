/*
 * Turns the argument list into Options, a help request or a usage error. parse_options walks the
 * arguments once and accepts "--name value" and "--name=value". It checks each value's range and
 * returns at the first fault, so later arguments are never examined. An option given twice keeps
 * its last value. The remaining functions supply the help text, the seed names, the default
 * database path and the loopback test that main uses.
 */
#include "options.hpp"

#include <glib.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace norvex::dev {

namespace {
// from_chars rejects leading whitespace, a '+' sign and out-of-range values. The p != end test
// also rejects trailing text, so "80x" gives nullopt.
template <typename T>
std::optional<T> parse_number(const std::string& s) {
    T value{};
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, value);
    if (ec != std::errc() || p != end) return std::nullopt;
    return value;
}

// strtod skips leading whitespace and accepts forms such as "inf" and "nan"; the isfinite check
// then turns away infinities and NaN. The end test rejects trailing text, as in "1.5s".
std::optional<double> parse_double(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}
}  // namespace

ParseResult parse_options(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inline_value;
        // Only arguments starting with "--" are split at their first '=', so "--port=80" gives the
        // name "--port" and the value "80", while "-h=x" stays whole and is unknown.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inline_value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Without an inline value this consumes the next argument by advancing i. So "--host
        // --port" takes "--port" as the host.
        const auto value = [&]() -> std::optional<std::string> {
            if (inline_value) return inline_value;
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        const auto missing = [&] { return UsageError{name + " needs a value"}; };

        // Help returns at once, ignoring any later arguments. Faults in earlier arguments have
        // already returned their own error.
        if (name == "--help" || name == "-h") return ShowHelp{};
        if (name == "--test-controls") {
            // The flag takes no value, so "--test-controls=1" is an error rather than being
            // ignored.
            if (inline_value) return UsageError{"--test-controls takes no value"};
            o.test_controls = true;
        } else if (name == "--host") {
            auto v = value();
            if (!v || v->empty()) return missing();
            o.host = *v;
        } else if (name == "--port") {
            auto v = value();
            if (!v) return missing();
            auto n = parse_number<int>(*v);
            // 0 is accepted and, per the usage text, picks a free port.
            if (!n || *n < 0 || *n > 65535) return UsageError{"--port must be a number from 0 to 65535"};
            o.port = *n;
        } else if (name == "--data") {
            auto v = value();
            if (!v || v->empty()) return missing();
            o.data = *v;
        } else if (name == "--seed") {
            auto v = value();
            if (!v) return missing();
            if (*v == "demo")
                o.seed = SeedKind::Demo;
            else if (*v == "minimal")
                o.seed = SeedKind::Minimal;
            else if (*v == "none")
                o.seed = SeedKind::None;
            else
                return UsageError{"--seed must be demo, minimal or none"};
        } else if (name == "--token-lifetime") {
            auto v = value();
            if (!v) return missing();
            auto n = parse_number<std::int64_t>(*v);
            // 31,536,000 seconds is 365 days.
            if (!n || *n < 1 || *n > 31'536'000) return UsageError{"--token-lifetime must be 1 to 31536000 seconds"};
            o.token_lifetime_s = *n;
        } else if (name == "--delay-scale") {
            auto v = value();
            if (!v) return missing();
            auto d = parse_double(*v);
            // 0 is accepted.
            if (!d || *d < 0.0 || *d > 100.0) return UsageError{"--delay-scale must be a number from 0 to 100"};
            o.delay_scale = *d;
        } else if (name == "--event-retention") {
            auto v = value();
            if (!v) return missing();
            auto n = parse_number<int>(*v);
            if (!n || *n < 1 || *n > 1'000'000) return UsageError{"--event-retention must be 1 to 1000000"};
            o.event_retention = *n;
        } else {
            // Positional arguments also land here, since every accepted argument starts with a
            // known name.
            return UsageError{"unknown option " + name};
        }
    }
    return o;
}

std::string usage_text() {
    return "Usage: norvex-devserver [OPTIONS]\n"
           "A development workspace instance for the norvex client.\n"
           "\n"
           "  --host HOST            address to listen on (default 127.0.0.1)\n"
           "  --port PORT            port to listen on, 0 picks a free one (default 4567)\n"
           "  --data FILE            SQLite database file, or :memory: (default:\n"
           "                         $XDG_DATA_HOME/norvex-devserver/workspace.sqlite3)\n"
           "  --seed demo|minimal|none\n"
           "                         content of a new database (default demo); an existing\n"
           "                         database keeps its content\n"
           "  --token-lifetime SEC   lifetime of access tokens (default 7200)\n"
           "  --test-controls        enable the /__test__/ endpoints used by tests\n"
           "  --delay-scale FACTOR   multiply the simulated agents' delays (default 1; 0.05 for tests)\n"
           "  --event-retention N    channel events kept for catch-up, per channel (default 1000)\n"
           "  -h, --help             show this help\n"
           "\n"
           "When ready it prints one line with its base URL on standard output.\n";
}

const char* seed_name(SeedKind kind) {
    switch (kind) {
        case SeedKind::Demo: return "demo";
        case SeedKind::Minimal: return "minimal";
        case SeedKind::None: return "none";
    }
    // Reached only for a value outside the three listed kinds.
    return "none";
}

std::string default_data_path() {
    // GLib resolves XDG_DATA_HOME or its usual fallback. The directory is not created here.
    const gchar* base = g_get_user_data_dir();
    return std::string(base) + "/norvex-devserver/workspace.sqlite3";
}

bool is_loopback_host(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace norvex::dev
