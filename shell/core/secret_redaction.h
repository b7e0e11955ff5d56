#pragma once
// Keeps tokens, authorization codes and verifiers out of everything the process prints: the
// page's console lines and WebKit's own network error lines (which carry full URLs, query and
// all) are copied to the standard streams, and from there into the user's journal.
#include <string>
#include <string_view>

namespace norvex {

inline constexpr std::string_view kRedacted = "[redacted]";

// The text with the values of secret query parameters ("token", "access_token", "code", ...),
// secret JSON members ("accessToken", "refresh_token", ...) and bearer credentials replaced.
std::string redact_secrets(std::string_view text);

// Routes the process's standard output and error (and so those of the web processes it starts)
// through `redact_secrets`, line by line. Call once, before anything is started.
void install_output_redaction();

// Lets the redaction pass on what is still in flight; call before the process exits.
void finish_output_redaction();

}  // namespace norvex
