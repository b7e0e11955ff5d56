// Whole connections to the real sign-in listener over loopback: its own reading of a request head
// (split lines, missing line ends, heads cut short, clients that close early), the URL it records
// and the answer it writes. Each input is sent on one connection to a fresh listener.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.h"
#include "http_answer_check.h"
#include "loopback_listener.h"

using norvex::fuzz::require;
namespace loopback = norvex::loopback;

namespace {

// The client's end of the connection, closed when the exchange is over.
struct ClientSocket {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ClientSocket() = default;
  ClientSocket(const ClientSocket&) = delete;
  ~ClientSocket() { ::close(fd); }
};

// Sends the input, says it is done, and reads the answer to its end.
std::string exchange(std::uint16_t port, std::string_view request) {
  ClientSocket client;
  require(client.fd >= 0, "no socket");
  timeval wait{5, 0};
  ::setsockopt(client.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // Interrupted by the fuzzer's timer signal, the connection still completes in the background.
    require(errno == EINTR, "the listener refused the connection");
    pollfd writable{client.fd, POLLOUT, 0};
    while (::poll(&writable, 1, 5000) < 0 && errno == EINTR) {
    }
  }
  while (!request.empty()) {
    const ssize_t sent = ::send(client.fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;  // the fuzzer's own timer signal
    if (sent <= 0) break;                      // the listener may answer and close before reading everything
    request.remove_prefix(static_cast<std::size_t>(sent));
  }
  ::shutdown(client.fd, SHUT_WR);
  std::string answer;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      require(got == 0 || errno == ECONNRESET, "the listener did not answer in time");
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view request = norvex::fuzz::text_of(data, size);
  auto started = loopback::start_listener();
  require(std::holds_alternative<std::uint16_t>(started), "the listener did not start");
  const std::uint16_t port = std::get<std::uint16_t>(started);

  const std::string answer = exchange(port, request);
  norvex::fuzz::check_http_answer(answer);

  // What the listener recorded is its own address followed by a target without white space.
  const std::string own = "http://127.0.0.1:" + std::to_string(port);
  if (const auto url = loopback::take_callback_url(port)) {
    require(url->starts_with(own) && url->size() > own.size(), "the recorded URL is not the listener's");
    const std::string_view target = std::string_view(*url).substr(own.size());
    require(target.find_first_of(" \t\r\n\f\v") == std::string_view::npos, "the recorded target holds white space");
    require(request.find(target) != std::string_view::npos, "the recorded target was not sent");
    const std::string_view page = loopback::is_refusal(target) ? loopback::refusal_page() : loopback::success_page();
    require(std::string_view(answer).ends_with(page), "the answer carries the wrong page");
  }
  loopback::stop_listener(port);
  return 0;
}
