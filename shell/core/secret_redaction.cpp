#include "secret_redaction.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace norvex {
namespace {

// Names whose values are secrets wherever they appear as a query parameter or a JSON member.
constexpr std::array<std::string_view, 12> kSecretNames = {
    "token",         "access_token", "refresh_token", "code",         "code_verifier", "id_token",
    "client_secret", "password",     "accessToken",   "refreshToken", "codeVerifier",  "passphrase",
};

bool is_secret_name(std::string_view name) {
  for (std::string_view secret : kSecretNames) {
    if (name.size() != secret.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(secret[i]));
    }
    if (same) return true;
  }
  return false;
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// Ends a query parameter's value.
bool ends_query_value(char c) {
  return c == '&' || c == '#' || c == ';' || c == '\'' || c == '"' || c == '<' || c == '>' || c == ')' ||
         std::isspace(static_cast<unsigned char>(c));
}

}  // namespace

std::string redact_secrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // name=value after "?" or "&" (URLs and form bodies).
    if ((c == '?' || c == '&') && i + 1 < text.size()) {
      std::size_t end = i + 1;
      while (end < text.size() && is_name_char(text[end])) ++end;
      if (end < text.size() && text[end] == '=' && is_secret_name(text.substr(i + 1, end - i - 1))) {
        out.append(text.substr(i, end - i + 1));
        std::size_t value_end = end + 1;
        while (value_end < text.size() && !ends_query_value(text[value_end])) ++value_end;
        if (value_end > end + 1) out.append(kRedacted);
        i = value_end;
        continue;
      }
    }
    // "name": "value" (JSON), with or without escaped quotes around it.
    if (c == '"') {
      std::size_t end = i + 1;
      while (end < text.size() && is_name_char(text[end])) ++end;
      const std::string_view name = text.substr(i + 1, end - i - 1);
      if (end + 1 < text.size() && text[end] == '\\' && text[end + 1] == '"') ++end;  // escaped quote
      if (end < text.size() && text[end] == '"' && is_secret_name(name)) {
        std::size_t colon = end + 1;
        while (colon < text.size() && (text[colon] == ' ' || text[colon] == '\\')) ++colon;
        if (colon < text.size() && text[colon] == ':') {
          std::size_t open = colon + 1;
          while (open < text.size() && (text[open] == ' ' || text[open] == '\\')) ++open;
          if (open < text.size() && text[open] == '"') {
            std::size_t close = open + 1;
            while (close < text.size() && text[close] != '"') ++close;
            // Keep an escaping backslash that belongs to the closing quote.
            std::size_t value_end = close;
            while (value_end > open + 1 && text[value_end - 1] == '\\') --value_end;
            out.append(text.substr(i, open + 1 - i));
            if (value_end > open + 1) out.append(kRedacted);
            i = value_end;
            continue;
          }
        }
      }
    }
    // "Bearer <credential>" in a header copied into a message.
    if ((c == 'B' || c == 'b') && text.substr(i).size() > 7 && (i == 0 || !is_name_char(text[i - 1]))) {
      std::string_view word = text.substr(i, 7);
      if ((word == "Bearer " || word == "bearer ")) {
        std::size_t end = i + 7;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '"' &&
               text[end] != '\'' && text[end] != ',')
          ++end;
        out.append(word);
        if (end > i + 7) out.append(kRedacted);
        i = end;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

namespace {

struct Stream {
  int target = -1;     // the original descriptor, where redacted lines go
  int pipe_read = -1;  // what the process (and its children) write
};

std::atomic<bool> g_finishing{false};
// The standard descriptors we redirected and where they pointed before, to put them back at exit.
std::array<std::pair<int, int>, 2> g_redirected{{{-1, -1}, {-1, -1}}};
std::mutex g_done_mutex;
std::condition_variable g_done;
int g_running = 0;  // guarded by g_done_mutex

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Copies one stream line by line. A line without its end yet is held briefly, then passed on
// (redacted as it stands) so prompts and partial writes are not stuck.
void pump(Stream stream) {
  constexpr std::size_t kLongestLine = 64 * 1024;
  std::string pending;
  char buffer[8192];
  while (true) {
    pollfd pfd{stream.pipe_read, POLLIN, 0};
    const int wait_ms = g_finishing ? 50 : (pending.empty() ? -1 : 200);
    int ready = ::poll(&pfd, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    ssize_t n = 0;
    if (ready > 0) {
      n = ::read(stream.pipe_read, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      write_all(stream.target, redact_secrets(std::string_view(pending).substr(start, nl + 1 - start)));
    }
    pending.erase(0, start);
    const bool quiet = ready == 0;
    if (!pending.empty() && (quiet || pending.size() > kLongestLine || n <= 0)) {
      write_all(stream.target, redact_secrets(pending));
      pending.clear();
    }
    if (n < 0 || (ready > 0 && n == 0) || (quiet && g_finishing)) break;
  }
  std::lock_guard lock(g_done_mutex);
  --g_running;
  g_done.notify_all();
}

}  // namespace

void install_output_redaction() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) continue;
    const int original = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (original < 0 || ::dup2(fds[1], fd) < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      if (original >= 0) ::close(original);
      continue;
    }
    ::close(fds[1]);  // the standard descriptor is now the pipe's writing end
    g_redirected[fd == STDOUT_FILENO ? 0 : 1] = {fd, original};
    {
      std::lock_guard lock(g_done_mutex);
      ++g_running;
    }
    std::thread(pump, Stream{original, fds[0]}).detach();
  }
  // A pipe would make stdout fully buffered: keep lines flowing as they are written.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

void finish_output_redaction() {
  std::fflush(stdout);
  std::fflush(stderr);
  g_finishing = true;
  // Our own end of each pipe goes; the copier sees the end of input once the programs we started
  // have gone too, and hands on what is left.
  for (auto [fd, original] : g_redirected) {
    if (fd >= 0) ::dup2(original, fd);
  }
  std::unique_lock lock(g_done_mutex);
  g_done.wait_for(lock, std::chrono::milliseconds(500), [] { return g_running == 0; });
}

}  // namespace norvex
