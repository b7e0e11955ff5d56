// A real HTTP/1.1 server on 127.0.0.1 for the updater tests, plain or over TLS with a certificate the
// test made (see makeLoopbackCertificate). Each path answers with raw bytes the test chooses, so
// statuses, redirects, missing lengths and cut-off bodies can be served exactly; one request per
// connection. Unknown paths answer 404.
#pragma once

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace norvex::services::testing {

// A self-signed certificate for 127.0.0.1 and its key, written into the directory as cert.pem and
// key.pem by the real `openssl` command (nothing secret is committed). Returns the certificate's path.
inline std::filesystem::path makeLoopbackCertificate(const std::filesystem::path& dir) {
  const auto cert = dir / "cert.pem";
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      (dir / "key.pem").string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
  return cert;
}

class LoopbackHttpServer {
 public:
  // With a directory holding cert.pem and key.pem, the server speaks TLS (https).
  explicit LoopbackHttpServer(const std::filesystem::path& tlsDir = {}) {
    if (!tlsDir.empty()) {
      GError* error = nullptr;
      certificate_ =
          g_tls_certificate_new_from_files((tlsDir / "cert.pem").c_str(), (tlsDir / "key.pem").c_str(), &error);
      if (certificate_ == nullptr) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot load the test certificate: " + message);
      }
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe(stop_) != 0) {
      throw std::runtime_error("cannot start the loopback HTTP server");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
  ~LoopbackHttpServer() {
    (void)!::write(stop_[1], "x", 1);
    thread_.join();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
    if (certificate_ != nullptr) g_object_unref(certificate_);
  }

  std::string url(const std::string& path) const {
    return std::string(certificate_ != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  void respond(const std::string& path, std::string rawResponse) {
    std::lock_guard lock(mutex_);
    responses_[path] = std::move(rawResponse);
  }

  std::vector<std::string> requestTargets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

  static std::string answer(int status, const std::string& body, const std::string& type = "application/json") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }
  static std::string redirect(int status, const std::string& location) {
    return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  static std::string noContent() { return "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"; }
  // A body whose end is the connection's end: the client learns no length in advance.
  static std::string withoutLength(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" + body;
  }
  // Promises more bytes than it sends, then hangs up.
  static std::string cutShort(const std::string& body, std::size_t promised) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(promised) +
           "\r\nConnection: close\r\n\r\n" + body;
  }

 private:
  void serve() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) return;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      handle(client);
    }
  }

  // Serves one request on the accepted socket (which the GIO objects then own and close).
  void handle(int client) {
    GSocket* socket = g_socket_new_from_fd(client, nullptr);
    if (socket == nullptr) {
      ::close(client);
      return;
    }
    GSocketConnection* connection = g_socket_connection_factory_create_connection(socket);
    GIOStream* stream = G_IO_STREAM(connection);
    GIOStream* tls = nullptr;
    if (certificate_ != nullptr) {
      tls = g_tls_server_connection_new(stream, certificate_, nullptr);
      if (tls == nullptr || !g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, nullptr)) {
        if (tls != nullptr) g_object_unref(tls);
        g_object_unref(connection);
        g_object_unref(socket);
        return;
      }
      stream = tls;
    }
    exchange(g_io_stream_get_input_stream(stream), g_io_stream_get_output_stream(stream));
    g_io_stream_close(stream, nullptr, nullptr);
    if (tls != nullptr) g_object_unref(tls);
    g_object_unref(connection);
    g_object_unref(socket);
  }

  void exchange(GInputStream* in, GOutputStream* out) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      gssize got = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
      if (got <= 0) return;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    const auto firstSpace = request.find(' ');
    const auto secondSpace = request.find(' ', firstSpace + 1);
    const std::string target = request.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    std::string response;
    {
      std::lock_guard lock(mutex_);
      targets_.push_back(target);
      auto it = responses_.find(target.substr(0, target.find('?')));
      response = it != responses_.end() ? it->second : answer(404, "not here", "text/plain");
    }
    g_output_stream_write_all(out, response.data(), response.size(), nullptr, nullptr, nullptr);
    g_output_stream_flush(out, nullptr, nullptr);
  }

  GTlsCertificate* certificate_ = nullptr;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> responses_;
  std::vector<std::string> targets_;
};

}  // namespace norvex::services::testing
