#include "loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <cstring>
#include <mutex>
#include <thread>

namespace norvex::loopback {
namespace {

constexpr std::size_t kReadBufferSize = 8192;
// A request line or header longer than this is not a browser redirect; stop reading it.
constexpr std::size_t kMaxLineLength = 64 * 1024;

std::mutex g_slot_mutex;
std::optional<std::string> g_callback_url;  // guarded by g_slot_mutex
std::atomic<long long> g_header_limit_ms{10'000};

constexpr std::string_view kSuccessPage =
    R"HTML(<!DOCTYPE html>
<html lang="fr">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>norvex</title>
<style>
*{box-sizing:border-box;margin:0;padding:0}
body{min-height:100vh;display:flex;align-items:center;justify-content:center;background:linear-gradient(135deg,#667eea 0%,#764ba2 100%);font-family:-apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,sans-serif}
.card{background:#fff;border-radius:16px;box-shadow:0 20px 60px rgba(0,0,0,0.15);max-width:420px;width:100%;padding:2.5rem 2rem;text-align:center}
.icon{width:64px;height:64px;color:#22c55e;margin-bottom:1.5rem}
h1{font-size:1.375rem;font-weight:700;color:#1a1a2e;margin-bottom:0.75rem}
p{font-size:0.9375rem;color:#6b7280;line-height:1.6}
p.hint{font-size:0.8125rem;color:#9ca3af;margin-top:1rem}
</style>
</head>
<body>
<div class="card">
<svg class="icon" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="10"/><path d="m9 12 2 2 4-4"/></svg>
<h1>Connexion réussie</h1>
<p>Vous êtes connecté. Retournez à l'application norvex.</p>
<p class="hint">Vous pouvez fermer cette fenêtre en toute sécurité.</p>
</div>
</body>
</html>
)HTML";

// Closes the descriptor when the owner goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

void store_url(std::string url) {
  std::lock_guard lock(g_slot_mutex);
  g_callback_url = std::move(url);
}

void clear_slot() {
  std::lock_guard lock(g_slot_mutex);
  g_callback_url.reset();
}

// Buffered line reader with an overall deadline; read errors and time-outs end the input.
class LineReader {
 public:
  LineReader(int fd, std::chrono::steady_clock::time_point deadline) : fd_(fd), deadline_(deadline) {}

  // Reads up to and including the next line feed. Returns false when nothing more could be read.
  bool read_line(std::string& line) {
    line.clear();
    while (true) {
      if (pos_ < filled_) {
        const char* start = buffer_ + pos_;
        const void* nl = std::memchr(start, '\n', filled_ - pos_);
        std::size_t take = nl ? static_cast<const char*>(nl) - start + 1 : filled_ - pos_;
        if (line.size() < kMaxLineLength) line.append(start, std::min(take, kMaxLineLength - line.size()));
        pos_ += take;
        if (nl) return true;
      }
      if (!fill()) return !line.empty();
    }
  }

 private:
  bool fill() {
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) return false;
    pollfd pfd{fd_, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&pfd, 1, static_cast<int>(remaining.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    ssize_t n;
    do {
      n = ::recv(fd_, buffer_, sizeof buffer_, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    pos_ = 0;
    filled_ = static_cast<std::size_t>(n);
    return true;
  }

  int fd_;
  std::chrono::steady_clock::time_point deadline_;
  char buffer_[kReadBufferSize];
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
};

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the browser went away; nothing to do
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void serve_one(Fd listener, std::uint16_t port) {
  int client;
  do {
    client = ::accept(listener.get(), nullptr, nullptr);
  } while (client < 0 && errno == EINTR);
  if (client < 0) return;
  Fd connection(client);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_header_limit_ms.load());
  LineReader reader(connection.get(), deadline);
  std::string line;
  reader.read_line(line);
  // Recorded before the headers are read, so the UI can collect it while we are still answering.
  if (auto target = request_target(line)) {
    store_url("http://127.0.0.1:" + std::to_string(port) + *target);
  }
  while (reader.read_line(line) && !is_blank(line)) {
  }
  write_all(connection.get(), success_response());
}

}  // namespace

std::string_view success_page() { return kSuccessPage; }

std::string success_response() {
  std::string response =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: text/html; charset=utf-8\r\n"
      "Content-Length: " +
      std::to_string(kSuccessPage.size()) +
      "\r\n"
      "Connection: close\r\n"
      "\r\n";
  response += kSuccessPage;
  return response;
}

std::optional<std::string> request_target(std::string_view line) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  std::size_t first = line.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  std::size_t first_end = line.find_first_of(kSpace, first);
  if (first_end == std::string_view::npos) return std::nullopt;
  std::size_t second = line.find_first_not_of(kSpace, first_end);
  if (second == std::string_view::npos) return std::nullopt;
  std::size_t second_end = line.find_first_of(kSpace, second);
  return std::string(line.substr(second, second_end == std::string_view::npos ? std::string_view::npos : second_end - second));
}

std::variant<std::uint16_t, std::string> start_listener() {
  Fd socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket_fd.get() < 0) return std::string(std::strerror(errno));

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket_fd.get(), 1) != 0) {
    return std::string(std::strerror(errno));
  }
  socklen_t length = sizeof address;
  if (::getsockname(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::string(std::strerror(errno));
  }
  const std::uint16_t port = ntohs(address.sin_port);

  clear_slot();
  try {
    std::thread(serve_one, std::move(socket_fd), port).detach();
  } catch (const std::system_error&) {
    // Without threads the process cannot go on serving anything sensibly.
    std::fputs("could not start the sign-in listener thread\n", stderr);
    std::abort();
  }
  return port;
}

std::optional<std::string> take_callback_url() {
  std::lock_guard lock(g_slot_mutex);
  std::optional<std::string> value = std::move(g_callback_url);
  g_callback_url.reset();
  return value;
}

void set_header_time_limit(std::chrono::milliseconds limit) { g_header_limit_ms = limit.count(); }

}  // namespace norvex::loopback
