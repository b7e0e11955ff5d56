// Repairs applied to JSON request text before it is parsed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace norvex::dev {

// JSON text in which every escaped lone surrogate ("\ud800" without its low half, or a low half
// on its own) reads "\ufffd", the replacement character, as other servers store them; nullopt
// when the text holds none, so the common case copies nothing. Valid pairs, escaped backslashes
// and text outside strings are left as they are; malformed text is left for the parser to refuse.
std::optional<std::string> replace_lone_surrogate_escapes(std::string_view json);

}  // namespace norvex::dev
