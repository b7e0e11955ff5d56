/*
 * Checks that a response is a single "HTTP/1.1 200 OK" answer whose head ends in a blank line and
 * whose Content-Length equals the bytes after it. Any failed check aborts the run through require.
 * Every answer, refusals included, must carry status 200.
 */
#pragma once
// The sign-in listener's answer must be one well-formed HTTP response whose body is exactly
// Content-Length bytes.
#include <charconv>
#include <string>
#include <string_view>

#include "fuzz_check.h"

namespace norvex::fuzz {

inline void check_http_answer(const std::string& response) {
  require(response.starts_with("HTTP/1.1 200 OK\r\n"), "the answer does not start with a status line");
  const auto head_end = response.find("\r\n\r\n");
  require(head_end != std::string::npos, "the answer has no end of head");
  constexpr std::string_view kLength = "Content-Length: ";
  const auto at = response.find(kLength);
  require(at != std::string::npos && at < head_end, "the answer has no Content-Length");
  std::size_t length = 0;
  const char* first = response.data() + at + kLength.size();
  // Digits are read only up to the end of the head, and the next character must be '\r', so "12 "
  // or "12x" counts as not a number.
  const auto [end, error] = std::from_chars(first, response.data() + head_end, length);
  require(error == std::errc{} && *end == '\r', "the answer's Content-Length is not a number");
  require(response.size() - (head_end + 4) == length, "the answer's body does not match its Content-Length");
}

}  // namespace norvex::fuzz
