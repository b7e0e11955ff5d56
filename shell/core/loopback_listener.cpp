/*
 * Runs short-lived loopback HTTP servers, one detached thread per listener, that catch a browser
 * redirect and answer it with a fixed page. start_listener binds a port, registers a shared
 * Listener under g_mutex and hands it to serve, which polls the listening socket, its clients and
 * a wake pipe. The first request target is recorded in the listener's slot as a URL, which
 * take_callback_url collects. A slot is removed when it is collected after the thread ends, when
 * its thread ends with nothing recorded, when it is stopped, or when a newer listener evicts it.
 */
#include "loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "unique_fd.h"

namespace norvex::loopback {
namespace {

// Bytes taken from a client per recv call.
constexpr std::size_t kReadBufferSize = 8192;
// A request line or header longer than this is not a browser redirect; stop reading it.
constexpr std::size_t kMaxHeadLength = 64 * 1024;
// Clients served side by side, so a silent socket cannot hold up the browser's redirect.
constexpr std::size_t kMaxOpenClients = 8;

// Both pages the browser may show share one layout; only the mark, colour and words differ.
constexpr std::string_view kPageLayout = R"HTML(<!DOCTYPE html>
<html lang="fr">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>norvex</title>
<style>
*{box-sizing:border-box;margin:0;padding:0}
body{min-height:100vh;display:flex;align-items:center;justify-content:center;background:linear-gradient(135deg,#667eea 0%,#764ba2 100%);font-family:-apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,sans-serif}
.card{background:#fff;border-radius:16px;box-shadow:0 20px 60px rgba(0,0,0,0.15);max-width:420px;width:100%;padding:2.5rem 2rem;text-align:center}
.icon{width:64px;height:64px;color:@COLOR@;margin-bottom:1.5rem}
h1{font-size:1.375rem;font-weight:700;color:#1a1a2e;margin-bottom:0.75rem}
p{font-size:0.9375rem;color:#6b7280;line-height:1.6}
p.hint{font-size:0.8125rem;color:#9ca3af;margin-top:1rem}
</style>
</head>
<body>
<div class="card">
<svg class="icon" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="10"/>@MARK@</svg>
<h1>@HEADING@</h1>
<p>@TEXT@</p>
<p class="hint">Vous pouvez fermer cette fenêtre en toute sécurité.</p>
</div>
</body>
</html>
)HTML";

// Each placeholder occurs once in the layout, so one replace per field fills it.
std::string fill_page(std::string_view color, std::string_view mark, std::string_view heading, std::string_view text) {
  std::string page(kPageLayout);
  const std::pair<std::string_view, std::string_view> fields[] = {
      {"@COLOR@", color}, {"@MARK@", mark}, {"@HEADING@", heading}, {"@TEXT@", text}};
  for (const auto& [name, value] : fields) page.replace(page.find(name), name.size(), value);
  return page;
}

// Built once on first use and kept for the life of the program, so the string_view returned by
// success_page stays valid.
const std::string& success_page_text() {
  static const std::string page = fill_page("#22c55e", R"(<path d="m9 12 2 2 4-4"/>)", "Connexion réussie",
                                            "Vous êtes connecté. Retournez à l'application norvex.");
  return page;
}

const std::string& refusal_page_text() {
  static const std::string page = fill_page(
      "#ef4444", R"(<path d="m15 9-6 6"/><path d="m9 9 6 6"/>)", "Connexion refusée",
      "Vous avez refusé l'accès : vous n'êtes pas connecté. Retournez à l'application norvex pour réessayer.");
  return page;
}

using Clock = std::chrono::steady_clock;

// One listener: its slot lives in the registry (the UI may take the URL after the thread ended);
// the wake pipe tells its thread to stop.
struct Listener {
  std::uint16_t port = 0;
  // Only the first target is recorded until the UI takes it; take_callback_url clears it again.
  std::optional<std::string> url;  // guarded by g_mutex
  bool running = true;             // guarded by g_mutex
  UniqueFd wake_read;
  UniqueFd wake_write;
};

// Guards the registry and each Listener's url and running fields, which the serving thread and the
// UI both touch.
std::mutex g_mutex;
std::map<std::uint16_t, std::shared_ptr<Listener>> g_listeners;  // guarded by g_mutex
// The oldest port is at the front and the newest at the back; eviction and the port-less
// take_callback_url rely on this order.
std::vector<std::uint16_t> g_order;                              // start order, guarded by g_mutex
ListenerLimits g_limits;                                         // guarded by g_mutex
// Atomic so that running_listeners can read it without taking the lock.
std::atomic<std::size_t> g_running{0};

// The caller must hold g_mutex. Forgetting a slot does not stop its thread; the thread keeps the
// Listener alive through its own shared_ptr.
void forget_locked(std::uint16_t port) {
  g_listeners.erase(port);
  std::erase(g_order, port);
}

void wake(const Listener& listener) {
  const char byte = 1;
  // The pipe is non-blocking, so a full pipe makes the write fail instead of blocking. A byte
  // already pending is enough to wake the thread.
  [[maybe_unused]] ssize_t ignored = ::write(listener.wake_write.get(), &byte, 1);
}

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// One connected client: what it sent so far and when it must have finished its request head.
struct Client {
  UniqueFd fd;
  Clock::time_point deadline;
  std::string head;
  bool line_done = false;
  std::optional<std::string> target;
};

// True once the request head is complete (blank line), or the client is done sending.
bool head_complete(const Client& c) {
  // The first line is the request line and is skipped. Example: for "GET / HTTP/1.1\r\n\r\n" the
  // second line is "\r", which counts as blank, so the head is complete.
  std::size_t pos = 0;
  bool first = true;
  while (true) {
    std::size_t nl = c.head.find('\n', pos);
    if (nl == std::string::npos) return false;
    if (!first && is_blank(std::string_view(c.head).substr(pos, nl - pos))) return true;
    first = false;
    pos = nl + 1;
  }
}

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a closed browser connection into an error return instead of a SIGPIPE.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{fd, POLLOUT, 0};
      // Gives up when the socket has not become writable within 2 seconds, or when poll fails.
      if (::poll(&pfd, 1, 2000) <= 0) return;
      continue;
    }
    if (n <= 0) return;  // the browser went away; nothing to do
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void record(Listener& listener, const std::string& target) {
  std::lock_guard lock(g_mutex);
  if (!listener.url) listener.url = "http://127.0.0.1:" + std::to_string(listener.port) + target;
}

// Reads what the client has sent. Answers true when the client is finished (answered or gone);
// sets `got_target` when its request line carried a target.
bool serve_readable(Listener& listener, Client& c, bool& got_target) {
  char buffer[kReadBufferSize];
  ssize_t n;
  do {
    // MSG_DONTWAIT keeps this read from blocking even though the accepted socket was not made
    // non-blocking.
    n = ::recv(c.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  // Zero bytes means the peer closed. Any other error is treated the same way, so the client is
  // answered and dropped.
  const bool closed = n <= 0;
  if (n > 0) c.head.append(buffer, static_cast<std::size_t>(std::min<ssize_t>(n, kMaxHeadLength)));
  // The request line is parsed once: at its first newline, at close, or at the length cap. Without
  // a newline, the whole head so far is used as the line.
  if (!c.line_done && (c.head.find('\n') != std::string::npos || closed || c.head.size() >= kMaxHeadLength)) {
    c.line_done = true;
    std::size_t nl = c.head.find('\n');
    c.target = request_target(std::string_view(c.head).substr(0, nl == std::string::npos ? c.head.size() : nl + 1));
    // Recorded before the headers are read, so the UI can collect it while we are still answering.
    if (c.target) record(listener, *c.target);
  }
  if (closed || c.head.size() >= kMaxHeadLength || head_complete(c)) {
    if (c.line_done || !closed) write_all(c.fd.get(), response_for(c.target));
    // Kept sticky across clients, so one target from any connection ends the serve loop.
    got_target = got_target || c.target.has_value();
    return true;
  }
  return false;
}

// Loops until a target arrives, the lifetime runs out, the wake pipe fires, or the connection
// budget is spent and every open client has been answered.
void serve(std::shared_ptr<Listener> listener, UniqueFd socket, ListenerLimits limits) {
  const auto end_of_life = Clock::now() + limits.lifetime;
  std::vector<Client> clients;
  std::size_t accepted = 0;
  bool got_target = false;
  while (!got_target) {
    const auto now = Clock::now();
    if (now >= end_of_life) break;
    // A silent client is answered (with no target) when its time is up, and makes room.
    for (auto& c : clients) {
      if (now >= c.deadline) {
        // A client that never completed its head still gets the page before it is closed.
        write_all(c.fd.get(), response_for(c.target));
        c.fd.reset();
      }
    }
    // Clients whose descriptor was reset in this round or an earlier one are removed here.
    std::erase_if(clients, [](const Client& c) { return c.fd.get() < 0; });
    const bool accepting = accepted < limits.max_connections;
    // The budget is spent and no client is pending, so there is nothing more to serve.
    if (!accepting && clients.empty()) break;

    std::vector<pollfd> fds;
    // The fds layout is fixed: index 0 is the wake pipe, index 1 is the listening socket, and
    // index 2 onwards are the clients in vector order.
    fds.push_back({listener->wake_read.get(), POLLIN, 0});
    // poll ignores a negative descriptor, so new connections wait in the backlog while the budget
    // or the client cap is reached.
    fds.push_back({accepting && clients.size() < kMaxOpenClients ? socket.get() : -1, POLLIN, 0});
    auto next = end_of_life;
    for (const auto& c : clients) {
      fds.push_back({c.fd.get(), POLLIN, 0});
      next = std::min(next, c.deadline);
    }
    // The +1 keeps truncation from waking the thread just before a deadline. Example: 2.5 ms left
    // casts to 2 and becomes 3. The timeout is also capped at 60 seconds.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(wait, 60'000)));
    // EINTR and a timeout both fall through to the next round, which re-checks the deadlines.
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (fds[0].revents != 0) break;  // stopped
    // Clients are served before a new one is accepted, so indices into fds still match the vector
    // during this pass.
    for (std::size_t i = 0; i < clients.size(); ++i) {
      if (fds[i + 2].revents == 0) continue;
      if (serve_readable(*listener, clients[i], got_target)) clients[i].fd.reset();
    }
    if (fds[1].revents & POLLIN) {
      int client;
      do {
        client = ::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC);
      } while (client < 0 && errno == EINTR);
      if (client >= 0) {
        // Every accepted connection counts against max_connections, including those that never
        // send a target.
        ++accepted;
        clients.push_back(Client{UniqueFd(client), Clock::now() + limits.header_time, {}, false, {}});
      }
    }
  }
  // Finish answering whoever already sent a complete request; drop the rest.
  socket.reset();
  std::lock_guard lock(g_mutex);
  listener->running = false;
  // Nothing left to collect: the listener is gone for good.
  if (!listener->url) {
    auto it = g_listeners.find(listener->port);
    // The port may already belong to a newer listener after this one was forgotten, so only this
    // same listener's slot is removed.
    if (it != g_listeners.end() && it->second == listener) forget_locked(listener->port);
  }
  // The count drops only after the slot decision, so running_listeners reaching zero means every
  // thread has finished its bookkeeping.
  --g_running;
}

// Returns the text after the first '?' up to any '#'. Example: "/cb?code=1#x" gives "code=1"; with
// no '?' the result is nullopt.
std::optional<std::string_view> query_of(std::string_view target) {
  std::size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  if (std::size_t hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
  return query;
}

}  // namespace

std::string_view success_page() { return success_page_text(); }
std::string_view refusal_page() { return refusal_page_text(); }

// Parameter names are compared undecoded and exactly. "/cb?code=1&error=access_denied" and a bare
// "error" are refusals; "errors=1" and "%65rror" are not.
bool is_refusal(std::string_view target) {
  auto query = query_of(target);
  if (!query) return false;
  while (!query->empty()) {
    std::size_t amp = query->find('&');
    std::string_view pair = query->substr(0, amp);
    std::string_view name = pair.substr(0, pair.find('='));
    if (name == "error") return true;
    if (amp == std::string_view::npos) break;
    query->remove_prefix(amp + 1);
  }
  return false;
}

std::string response_for(std::optional<std::string_view> target) {
  const std::string_view page = target && is_refusal(*target) ? refusal_page() : success_page();
  // Content-Length counts bytes of the UTF-8 page, so the accented letters count more than once.
  std::string response =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: text/html; charset=utf-8\r\n"
      "Content-Length: " +
      std::to_string(page.size()) +
      "\r\n"
      "Cache-Control: no-store\r\n"
      "Connection: close\r\n"
      "\r\n";
  response += page;
  return response;
}

// Same as a request without a target: the success page.
std::string success_response() { return response_for(std::nullopt); }

// Example: "GET /cb?code=1 HTTP/1.1\r\n" gives "/cb?code=1". A line with a single token, such as
// "GET", gives nullopt.
std::optional<std::string> request_target(std::string_view line) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  std::size_t first = line.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  std::size_t first_end = line.find_first_of(kSpace, first);
  if (first_end == std::string_view::npos) return std::nullopt;
  std::size_t second = line.find_first_not_of(kSpace, first_end);
  if (second == std::string_view::npos) return std::nullopt;
  std::size_t second_end = line.find_first_of(kSpace, second);
  return std::string(
      line.substr(second, second_end == std::string_view::npos ? std::string_view::npos : second_end - second));
}

std::variant<std::uint16_t, std::string> start_listener() {
  UniqueFd socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket_fd.get() < 0) return std::string(std::strerror(errno));

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the OS choose a free port; getsockname below reads back which one it picked.
  address.sin_port = 0;
  if (::bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket_fd.get(), 16) != 0) {
    return std::string(std::strerror(errno));
  }
  socklen_t length = sizeof address;
  if (::getsockname(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::string(std::strerror(errno));
  }
  int pipe_fds[2];
  // The pipe is created after the socket checks, so an earlier failure has only the socket to
  // close.
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::string(std::strerror(errno));

  auto listener = std::make_shared<Listener>();
  listener->port = ntohs(address.sin_port);
  listener->wake_read = UniqueFd(pipe_fds[0]);
  listener->wake_write = UniqueFd(pipe_fds[1]);

  ListenerLimits limits_now;
  {
    std::lock_guard lock(g_mutex);
    // The limits are copied once, so a later set_limits does not change this listener's thread.
    limits_now = g_limits;
    // Too many attempts left open: the oldest is abandoned for good.
    while (!g_order.empty() && g_order.size() >= limits_now.max_listeners) {
      const std::uint16_t oldest = g_order.front();
      if (auto it = g_listeners.find(oldest); it != g_listeners.end() && it->second->running) wake(*it->second);
      forget_locked(oldest);
    }
    g_listeners[listener->port] = listener;
    g_order.push_back(listener->port);
    // Counted before the thread starts, so a thread that finishes quickly cannot push the count
    // below zero.
    ++g_running;
  }
  try {
    // The thread owns the socket and holds a shared_ptr, so the Listener outlives removal from the
    // registry.
    std::thread(serve, listener, std::move(socket_fd), limits_now).detach();
  } catch (const std::system_error&) {
    // Without threads the process cannot go on serving anything sensibly.
    std::fputs("could not start the sign-in listener thread\n", stderr);
    std::abort();
  }
  return listener->port;
}

std::optional<std::string> take_callback_url(std::uint16_t port) {
  std::lock_guard lock(g_mutex);
  auto it = g_listeners.find(port);
  if (it == g_listeners.end()) return std::nullopt;
  std::optional<std::string> value = std::move(it->second->url);
  // Moving from an optional leaves it engaged, so it is reset explicitly to empty the slot.
  it->second->url.reset();
  // A slot still running stays registered; its thread forgets it on exit because the url is now
  // empty.
  if (value && !it->second->running) forget_locked(port);
  return value;
}

std::optional<std::string> take_callback_url() {
  std::uint16_t newest = 0;
  {
    std::lock_guard lock(g_mutex);
    if (g_order.empty()) return std::nullopt;
    // The lock is released before the call below, because that call locks the same non-recursive
    // mutex.
    newest = g_order.back();
  }
  return take_callback_url(newest);
}

bool stop_listener(std::uint16_t port) {
  std::lock_guard lock(g_mutex);
  auto it = g_listeners.find(port);
  if (it == g_listeners.end()) return false;
  // Any URL recorded but not yet taken is discarded with the slot.
  if (it->second->running) wake(*it->second);
  forget_locked(port);
  return true;
}

void stop_all_listeners() {
  std::lock_guard lock(g_mutex);
  for (const auto& [port, listener] : g_listeners) {
    if (listener->running) wake(*listener);
  }
  g_listeners.clear();
  g_order.clear();
}

std::size_t running_listeners() { return g_running.load(); }

void set_limits(const ListenerLimits& limits) {
  std::lock_guard lock(g_mutex);
  // Takes effect for listeners started after this call; threads that are already running keep
  // their own copy.
  g_limits = limits;
}

ListenerLimits limits() {
  std::lock_guard lock(g_mutex);
  return g_limits;
}

}  // namespace norvex::loopback
