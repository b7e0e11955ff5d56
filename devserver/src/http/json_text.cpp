#include "http/json_text.hpp"

namespace norvex::dev {

namespace {

constexpr std::string_view kReplacement = "\\ufffd";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape starting at `at` (the backslash), or -1.
long escaped_unit(std::string_view json, std::size_t at) {
    if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hex_value(json[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::string> replace_lone_surrogate_escapes(std::string_view json) {
    // Nothing to do without a surrogate escape anywhere ("\ud" or "\uD").
    if (json.find("\\ud") == std::string_view::npos && json.find("\\uD") == std::string_view::npos) return std::nullopt;
    std::string out;
    std::size_t copied = 0;
    bool in_string = false;
    bool changed = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (!in_string) {
            if (c == '"') in_string = true;
            continue;
        }
        if (c == '"') {
            in_string = false;
            continue;
        }
        if (c != '\\') continue;
        const long unit = escaped_unit(json, i);
        if (unit < 0) {
            ++i;  // any other escape: skip the escaped character (it may be a quote or a backslash)
            continue;
        }
        if (is_high(unit) && is_low(escaped_unit(json, i + 6))) {
            i += 11;  // a valid pair
            continue;
        }
        if (is_high(unit) || is_low(unit)) {
            out.append(json.substr(copied, i - copied));
            out.append(kReplacement);
            copied = i + 6;
            changed = true;
        }
        i += 5;
    }
    if (!changed) return std::nullopt;
    out.append(json.substr(copied));
    return out;
}

}  // namespace norvex::dev
