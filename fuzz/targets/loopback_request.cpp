// What a browser (or anything else on the machine) sends to the sign-in listener: the request line's
// target, the refusal check on its query and the answer written back. Inputs are whole request heads;
// the first line is what the listener hands to request_target.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "loopback_listener.h"

using norvex::fuzz::require;
namespace loopback = norvex::loopback;

namespace {

constexpr std::string_view kSpace = " \t\r\n\f\v";

// The answer must be one well-formed HTTP response whose body is exactly Content-Length bytes.
void check_response(const std::string& response) {
  require(response.starts_with("HTTP/1.1 200 OK\r\n"), "the answer does not start with a status line");
  const auto head_end = response.find("\r\n\r\n");
  require(head_end != std::string::npos, "the answer has no end of head");
  constexpr std::string_view kLength = "Content-Length: ";
  const auto at = response.find(kLength);
  require(at != std::string::npos && at < head_end, "the answer has no Content-Length");
  std::size_t length = 0;
  const char* first = response.data() + at + kLength.size();
  const auto [end, error] = std::from_chars(first, response.data() + head_end, length);
  require(error == std::errc{} && *end == '\r', "the answer's Content-Length is not a number");
  require(response.size() - (head_end + 4) == length, "the answer's body does not match its Content-Length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view head = norvex::fuzz::text_of(data, size);
  const auto newline = head.find('\n');
  const std::string_view line = head.substr(0, newline == std::string_view::npos ? head.size() : newline + 1);

  const auto target = loopback::request_target(line);
  if (target) {
    require(!target->empty(), "an empty target was taken from the request line");
    require(target->find_first_of(kSpace) == std::string::npos, "the target holds white space");
    require(line.find(*target) != std::string_view::npos, "the target is not a piece of the request line");
    const bool refused = loopback::is_refusal(*target);
    const std::string response = loopback::response_for(*target);
    check_response(response);
    const std::string_view page = refused ? loopback::refusal_page() : loopback::success_page();
    require(std::string_view(response).ends_with(page), "the answer carries the wrong page");
  } else {
    check_response(loopback::response_for(std::nullopt));
  }
  // The refusal check also runs on whole heads (any text can reach it through a target).
  (void)loopback::is_refusal(head);
  return 0;
}
