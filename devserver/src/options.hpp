// Command line of norvex-devserver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace norvex::dev {

enum class SeedKind { Demo, Minimal, None };

// The defaults here match those usage_text advertises. parse_options starts from them and
// overwrites only the options given.
struct Options {
    std::string host = "127.0.0.1";
    int port = 4567;
    std::string data;  // empty: the default file under the XDG data home
    SeedKind seed = SeedKind::Demo;
    // In seconds; parse_options accepts 1 to 31536000.
    std::int64_t token_lifetime_s = 7200;
    bool test_controls = false;
    double delay_scale = 1.0;
    // parse_options accepts 1 to 1000000.
    int event_retention = 1000;
};

struct ShowHelp {};
struct UsageError {
    std::string message;
};
using ParseResult = std::variant<Options, ShowHelp, UsageError>;

ParseResult parse_options(const std::vector<std::string>& args);
std::string usage_text();
const char* seed_name(SeedKind kind);
std::string default_data_path();
bool is_loopback_host(const std::string& host);

}  // namespace norvex::dev
