#include "loopback_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace norvex::loopback {
namespace {

using namespace std::chrono_literals;

// Takes the address in network byte order and returns a connected descriptor, or -1 if the
// connection is refused.
int connect_to(in_addr_t address, std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads until recv returns 0 (the peer closed) or an error, so it blocks until the listener closes
// the connection.
std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

// Sends `request` (optionally closing the write side) and returns everything the listener answers.
std::string exchange(std::uint16_t port, const std::string& request, bool half_close = false) {
  int fd = connect_to(htonl(INADDR_LOOPBACK), port);
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  // MSG_NOSIGNAL makes a send to an already closed listener fail with an error instead of raising
  // SIGPIPE and killing the test process.
  if (!request.empty()) ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // Closing the write side gives the listener end-of-input, so it can answer without waiting for
  // more bytes.
  if (half_close) ::shutdown(fd, SHUT_WR);
  std::string answer = read_all(fd);
  ::close(fd);
  return answer;
}

std::uint16_t start() {
  auto started = start_listener();
  // If start_listener returned something other than a port, std::get on the next line throws and
  // the test fails there as well.
  EXPECT_TRUE(std::holds_alternative<std::uint16_t>(started));
  return std::get<std::uint16_t>(started);
}

// The serving thread records and closes asynchronously; wait until the port refuses connections.
bool wait_until_closed(std::uint16_t port) {
  // Up to 200 tries 10 ms apart, so roughly two seconds before giving up.
  for (int i = 0; i < 200; ++i) {
    int fd = connect_to(htonl(INADDR_LOOPBACK), port);
    if (fd < 0) return true;
    ::close(fd);
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class LoopbackListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Limits are reset before stopping, so a limit changed by an earlier test cannot affect the
    // listeners this test starts.
    set_limits(ListenerLimits{});
    stop_all_listeners();
    // Waits up to about three seconds for stopped threads to exit; any that remain become the
    // baseline instead of counting against this test.
    for (int i = 0; i < 300 && running_listeners() > 0; ++i) std::this_thread::sleep_for(10ms);
    baseline_ = running_listeners();
  }
  void TearDown() override { set_limits(ListenerLimits{}); }
  // Every listener a test started has ended (or was stopped) and its thread is gone.
  bool threads_back_to_baseline() {
    // Listeners left open by earlier tests may be closed meanwhile, never added.
    for (int i = 0; i < 300 && running_listeners() > baseline_; ++i) std::this_thread::sleep_for(10ms);
    return running_listeners() <= baseline_;
  }
  std::size_t baseline_ = 0;
};

TEST_F(LoopbackListenerTest, RecordsTheRedirectAndAnswersTheSuccessPage) {
  const std::uint16_t port = start();
  ASSERT_GT(port, 0);
  // The %2F stays percent-encoded in the recorded URL, so the target is stored exactly as it was
  // received.
  const std::string answer =
      exchange(port, "GET /callback?code=a%2Fb&state=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n");
  EXPECT_EQ(answer, success_response());
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "));
  EXPECT_NE(answer.find("Connexion réussie"), std::string::npos);
  EXPECT_EQ(take_callback_url(), "http://127.0.0.1:" + std::to_string(port) + "/callback?code=a%2Fb&state=xyz");
  // take_callback_url removes the value, so a second read finds nothing.
  EXPECT_EQ(take_callback_url(), std::nullopt) << "the second poll finds the slot empty";
  EXPECT_TRUE(wait_until_closed(port)) << "one connection only";
}

TEST_F(LoopbackListenerTest, ContentLengthCountsUtf8Bytes) {
  const std::string response = success_response();
  // Content-Length must equal the byte size of the page, not its character count.
  const std::string header = "Content-Length: " + std::to_string(success_page().size()) + "\r\n";
  EXPECT_NE(response.find(header), std::string::npos);
  EXPECT_TRUE(response.ends_with(success_page()));
  EXPECT_GT(success_page().size(), std::string_view("Connexion réussie").size());
}

TEST_F(LoopbackListenerTest, RequestWithoutTargetStillGetsThePageButRecordsNothing) {
  const std::uint16_t port = start();
  // "GET" alone has no second whitespace-separated piece, so request_target finds no target. The
  // client still gets the page, but nothing is recorded.
  EXPECT_EQ(exchange(port, "GET\r\n\r\n"), success_response());
  EXPECT_EQ(take_callback_url(), std::nullopt);
  // stop_listener returning true shows the listener was still open, because nothing usable was
  // recorded.
  EXPECT_TRUE(stop_listener(port));
}

TEST_F(LoopbackListenerTest, SurvivesHostileClients) {
  struct Case {
    const char* name;
    std::string request;
    bool half_close;
    bool records;
  } cases[] = {
      {"garbage bytes", std::string("\x01\xff\xfe garbage \x00\x02 more\r\n\r\n", 24), false, true},
      {"closes before the line ends", "GET /callback?code=1", true, true},
      {"connects and closes at once", "", true, false},
      {"request line longer than the read buffer", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", false,
       true},
      {"body after headers is never read", "POST /callback?x=1 HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", false,
       true},
  };
  for (const auto& c : cases) {
    const std::uint16_t port = start();
    EXPECT_EQ(exchange(port, c.request, c.half_close), success_response()) << c.name;
    // The port overload reads only this listener's slot.
    EXPECT_EQ(take_callback_url(port).has_value(), c.records) << c.name;
    if (c.records) {
      EXPECT_TRUE(wait_until_closed(port)) << c.name;
    } else {
      // Nothing usable arrived: the listener is still there for the real redirect.
      exchange(port, "GET /callback?code=later HTTP/1.1\r\n\r\n");
      EXPECT_EQ(take_callback_url(port), "http://127.0.0.1:" + std::to_string(port) + "/callback?code=later");
    }
  }
  EXPECT_TRUE(threads_back_to_baseline());
}

TEST_F(LoopbackListenerTest, SilentClientIsAnsweredAfterTheHeaderTimeLimitAndTheListenerStaysOpen) {
  ListenerLimits limits;
  limits.header_time = 200ms;
  set_limits(limits);
  const std::uint16_t port = start();
  int fd = connect_to(htonl(INADDR_LOOPBACK), port);
  ASSERT_GE(fd, 0);
  // A client that connects and sends nothing still gets the success page once header_time (200 ms
  // here) runs out.
  EXPECT_EQ(read_all(fd), success_response());
  ::close(fd);
  EXPECT_EQ(take_callback_url(port), std::nullopt);
  exchange(port, "GET /callback?code=after HTTP/1.1\r\n\r\n");
  EXPECT_EQ(take_callback_url(port), "http://127.0.0.1:" + std::to_string(port) + "/callback?code=after");
  // The listener stayed open after the silent client and closes only after the recorded redirect.
  EXPECT_TRUE(wait_until_closed(port));
}

TEST_F(LoopbackListenerTest, ASilentSocketDoesNotHoldUpTheRedirect) {
  const std::uint16_t port = start();  // header time limit 10 s
  int silent = connect_to(htonl(INADDR_LOOPBACK), port);
  ASSERT_GE(silent, 0);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange(port, "GET /callback?code=c HTTP/1.1\r\nHost: x\r\n\r\n"), success_response());
  // Checks that the redirect is not held up by the silent connection, which would not time out for
  // the 10 s header limit.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "the redirect waited behind the silent socket";
  EXPECT_EQ(take_callback_url(port), "http://127.0.0.1:" + std::to_string(port) + "/callback?code=c");
  ::close(silent);
  EXPECT_TRUE(wait_until_closed(port));
  EXPECT_TRUE(threads_back_to_baseline());
}

TEST_F(LoopbackListenerTest, GivesUpAfterItsConnectionAndTimeBounds) {
  struct Case {
    const char* name;
    std::size_t max_connections;
    std::chrono::milliseconds lifetime;
    int garbage_connections;
  } cases[] = {
      {"connection bound", 3, std::chrono::minutes(5), 3},
      {"lifetime bound", 64, 300ms, 0},
  };
  for (const auto& c : cases) {
    ListenerLimits limits;
    limits.max_connections = c.max_connections;
    limits.lifetime = c.lifetime;
    set_limits(limits);
    const std::uint16_t port = start();
    // The text has no second whitespace-separated piece, so each connection is answered and
    // nothing is recorded.
    for (int i = 0; i < c.garbage_connections; ++i) exchange(port, "\x16\x03\x01\r\n\r\n");  // a TLS hello: no target
    EXPECT_TRUE(wait_until_closed(port)) << c.name;
    EXPECT_TRUE(threads_back_to_baseline()) << c.name;
  }
}

TEST_F(LoopbackListenerTest, StoppingClosesThePortAndEndsTheThreadWithoutLeaks) {
  // 200 start and stop cycles, so any thread left behind per listener shows up against the
  // baseline.
  for (int i = 0; i < 200; ++i) {
    const std::uint16_t port = start();
    ASSERT_TRUE(stop_listener(port));
  }
  EXPECT_TRUE(threads_back_to_baseline()) << running_listeners() - baseline_ << " listener threads left";
  const std::uint16_t port = start();
  EXPECT_TRUE(stop_listener(port));
  EXPECT_TRUE(wait_until_closed(port));
  // After stopping, the port is no longer known, so a second stop returns false and a read finds
  // no URL.
  EXPECT_FALSE(stop_listener(port)) << "a stopped listener is forgotten";
  EXPECT_EQ(take_callback_url(port), std::nullopt);
}

TEST_F(LoopbackListenerTest, EachListenerKeepsItsOwnRedirect) {
  const std::uint16_t abandoned = start();
  const std::uint16_t current = start();
  // A late redirect to the abandoned attempt's port is not the current attempt's.
  exchange(abandoned, "GET /callback?code=late&state=old HTTP/1.1\r\n\r\n");
  // A redirect on one port never fills another port's slot.
  EXPECT_EQ(take_callback_url(current), std::nullopt);
  exchange(current, "GET /callback?code=mine&state=new HTTP/1.1\r\n\r\n");
  EXPECT_EQ(take_callback_url(current),
            "http://127.0.0.1:" + std::to_string(current) + "/callback?code=mine&state=new");
  // The abandoned listener still holds its own redirect until it is read by its port.
  EXPECT_EQ(take_callback_url(abandoned),
            "http://127.0.0.1:" + std::to_string(abandoned) + "/callback?code=late&state=old");
  EXPECT_TRUE(threads_back_to_baseline());
}

TEST_F(LoopbackListenerTest, TooManyOpenListenersCloseTheOldest) {
  ListenerLimits limits;
  limits.max_listeners = 3;
  set_limits(limits);
  std::vector<std::uint16_t> ports;
  // The fourth start goes past max_listeners = 3, so the first port must close while the other
  // three stay open to be stopped.
  for (int i = 0; i < 4; ++i) ports.push_back(start());
  EXPECT_TRUE(wait_until_closed(ports[0]));
  for (std::size_t i = 1; i < ports.size(); ++i) EXPECT_TRUE(stop_listener(ports[i]));
  EXPECT_TRUE(threads_back_to_baseline());
}

TEST_F(LoopbackListenerTest, ARefusalIsAnsweredWithTheRefusalPageAndRecorded) {
  const std::uint16_t port = start();
  const std::string answer = exchange(port, "GET /callback?error=access_denied&state=s HTTP/1.1\r\n\r\n");
  // response_for chooses the page from the target: a refusal target gets the refusal page, not the
  // success page.
  EXPECT_EQ(answer, response_for("/callback?error=access_denied&state=s"));
  EXPECT_NE(answer.find("Connexion refusée"), std::string::npos);
  EXPECT_EQ(answer.find("Connexion réussie"), std::string::npos) << "a refusal is not reported as success";
  EXPECT_EQ(take_callback_url(port),
            "http://127.0.0.1:" + std::to_string(port) + "/callback?error=access_denied&state=s");
}

TEST(Refusal, IsAnErrorParameterInTheQuery) {
  // A refusal is a query parameter named exactly "error", in any position and with or without a
  // value. A match in the path, inside a longer parameter name, as a value, or after '#' does not
  // count.
  EXPECT_TRUE(is_refusal("/callback?error=access_denied&state=x"));
  EXPECT_TRUE(is_refusal("/callback?state=x&error=access_denied"));
  EXPECT_TRUE(is_refusal("/callback?error"));
  EXPECT_FALSE(is_refusal("/callback?code=1&state=x"));
  EXPECT_FALSE(is_refusal("/callback?code=error&error_description=x"));
  EXPECT_FALSE(is_refusal("/error"));
  EXPECT_FALSE(is_refusal("/callback?code=1#error=x"));
}

TEST_F(LoopbackListenerTest, UrlIsRecordedBeforeTheHeadersEnd) {
  const std::uint16_t port = start();
  int fd = connect_to(htonl(INADDR_LOOPBACK), port);
  ASSERT_GE(fd, 0);
  // The headers are left unfinished on purpose: the URL must be recorded from the request line
  // alone.
  const std::string line = "GET /callback?code=early HTTP/1.1\r\nHost: x\r\n";  // headers not finished
  ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  std::optional<std::string> url;
  // Polls for up to about two seconds; the no-argument take reads the listener started last.
  for (int i = 0; i < 200 && !url; ++i) {
    std::this_thread::sleep_for(10ms);
    url = take_callback_url();
  }
  EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(port) + "/callback?code=early");
  ::send(fd, "\r\n", 2, MSG_NOSIGNAL);
  EXPECT_EQ(read_all(fd), success_response());
  ::close(fd);
}

TEST_F(LoopbackListenerTest, ANewStartUsesAnotherPortAndDropsTheOldRecording) {
  const std::uint16_t first = start();
  exchange(first, "GET /callback?code=old HTTP/1.1\r\n\r\n");
  const std::uint16_t second = start();
  EXPECT_NE(first, second);
  // Starting a second listener means the no-argument take no longer sees the first listener's
  // recording.
  EXPECT_EQ(take_callback_url(), std::nullopt);
  exchange(second, "GET /callback?code=new HTTP/1.1\r\n\r\n");
  EXPECT_EQ(take_callback_url(), "http://127.0.0.1:" + std::to_string(second) + "/callback?code=new");
}

TEST_F(LoopbackListenerTest, IsNotReachableOnOtherInterfaces) {
  ifaddrs* list = nullptr;
  ASSERT_EQ(::getifaddrs(&list), 0);
  in_addr_t other = 0;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    in_addr_t a = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr;
    // After ntohl, shifting right by 24 leaves the first octet; 127 marks the loopback block.
    if ((ntohl(a) >> 24) != 127) {
      other = a;
      break;
    }
  }
  ::freeifaddrs(list);
  if (other == 0) GTEST_SKIP() << "this machine has no non-loopback IPv4 address";
  const std::uint16_t port = start();
  // The listener is bound to loopback only, so a connection through another interface address must
  // be refused.
  EXPECT_EQ(connect_to(other, port), -1);
  exchange(port, "GET / HTTP/1.1\r\n\r\n");  // let the thread finish
}

TEST(RequestTarget, TakesTheSecondWhitespaceSeparatedPiece) {
  // Any run of spaces or tabs separates the pieces, a missing third piece is fine, and "\r\n" does
  // not become part of the target.
  EXPECT_EQ(request_target("GET /callback?a=1 HTTP/1.1\r\n"), "/callback?a=1");
  EXPECT_EQ(request_target("  GET\t\t/x   HTTP/1.1"), "/x");
  EXPECT_EQ(request_target("GET /only\r\n"), "/only");
  EXPECT_EQ(request_target("GET\r\n"), std::nullopt);
  EXPECT_EQ(request_target("GET "), std::nullopt);
  EXPECT_EQ(request_target(""), std::nullopt);
}

}  // namespace
}  // namespace norvex::loopback
