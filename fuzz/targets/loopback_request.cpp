// What a browser (or anything else on the machine) sends to the sign-in listener: the request line's
// target, the refusal check on its query and the answer written back. Inputs are whole request heads;
// the first line is what the listener hands to request_target.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "http_answer_check.h"
#include "loopback_listener.h"

using norvex::fuzz::require;
namespace loopback = norvex::loopback;

namespace {

constexpr std::string_view kSpace = " \t\r\n\f\v";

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
    norvex::fuzz::check_http_answer(response);
    const std::string_view page = refused ? loopback::refusal_page() : loopback::success_page();
    require(std::string_view(response).ends_with(page), "the answer carries the wrong page");
  } else {
    norvex::fuzz::check_http_answer(loopback::response_for(std::nullopt));
  }
  // The refusal check also runs on whole heads (any text can reach it through a target).
  (void)loopback::is_refusal(head);
  return 0;
}
