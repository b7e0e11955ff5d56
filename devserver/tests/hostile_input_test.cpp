// Hostile request bodies: lone surrogates in posted JSON, and bodies beyond the size limit,
// declared or not, which must be refused without being read.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "http/body_limit.hpp"
#include "http/json_text.hpp"
#include "workspace_test.hpp"

using namespace norvex::dev;
using namespace norvex::dev::test;

TEST(LoneSurrogates, EscapesReadAsTheReplacementCharacter) {
    struct Case {
        const char* json;
        // A null expectation means the call must report that nothing was replaced, not return the
        // text unchanged.
        const char* expected;  // nullptr: left unchanged
    } cases[] = {
        {R"({"content":"a\ud800b"})", R"({"content":"a\ufffdb"})"},
        {R"({"content":"\uDC00"})", R"({"content":"\ufffd"})"},
        {R"({"content":"\ud83d\ude00 ok"})", nullptr},                        // a valid pair
        {R"({"content":"\ud83d\ud83d\ude00"})", R"({"content":"\ufffd\ud83d\ude00"})"},
        {R"({"content":"\ude00\ud83d"})", R"({"content":"\ufffd\ufffd"})"},
        {R"({"content":"\\ud800"})", nullptr},                                 // an escaped backslash
        {R"({"content":"\"\ud800"})", R"({"content":"\"\ufffd"})"},
        {R"({"content":"plain \u00e9"})", nullptr},
        {R"({"a\ud800":1})", R"({"a\ufffd":1})"},                              // keys too
    };
    // The cases cover a lone high surrogate, a lone low surrogate, a valid pair, a high surrogate
    // followed by a valid pair (only the first is replaced), a reversed pair (both replaced), an
    // escaped backslash (so "ud800" is plain text, not an escape), an escaped quote just before a
    // lone surrogate, an ordinary non-surrogate escape, and a lone surrogate inside a key.
    for (const auto& c : cases) {
        // The result is tested for emptiness and then dereferenced, so an empty result stands for
        // "no lone surrogate escape found".
        const auto repaired = replace_lone_surrogate_escapes(c.json);
        if (c.expected == nullptr) {
            EXPECT_FALSE(repaired) << c.json;
        } else {
            ASSERT_TRUE(repaired) << c.json;
            EXPECT_EQ(*repaired, c.expected) << c.json;
            // The repaired text must still be valid JSON. Parsing without exceptions yields a
            // discarded value on failure instead of throwing.
            EXPECT_FALSE(Json::parse(*repaired, nullptr, false).is_discarded()) << *repaired;
        }
    }
}

namespace {
// Gives these tests the members of WorkspaceTest under their own suite name. These are the server,
// http, the token, kApi and ch that the tests below use.
class HostileBodies : public WorkspaceTest {};
}  // namespace

TEST_F(HostileBodies, APostedTextWithALoneSurrogateIsStoredWithTheReplacementCharacter) {
    const std::string path = kApi + "/channels/" + ch("général") + "/messages";
    // The lone surrogate sits between ordinary accented text and a valid surrogate pair, so one
    // body checks both that the lone one is replaced and that the pair is kept.
    const HttpResult r = http.request("POST", path, std::string(R"({"content":"avant \ud800 après \ud83d\ude00"})"),
                                      {{"Authorization", "Bearer " + camille}, {"Content-Type", "application/json"}});
    ASSERT_EQ(r.status, 201) << r.body;
    // The response carries the replacement character where the lone surrogate was, and the pair as
    // the single character it encodes, both as UTF-8 bytes.
    EXPECT_EQ(r.json()["content"], "avant \xEF\xBF\xBD après \xF0\x9F\x98\x80");
    // Reading the message back checks the stored copy, not just the echo in the POST response.
    // limit=1 asks for the newest message only.
    const Json stored = http.get(kApi + "/channels/" + ch("général") + "/messages?limit=1", camille).json();
    EXPECT_EQ(stored["messages"].back()["content"], "avant \xEF\xBF\xBD après \xF0\x9F\x98\x80");
    // Malformed JSON is still refused.
    EXPECT_EQ(http.request("POST", path, std::string(R"({"content":"\ud80"})"),
                           {{"Authorization", "Bearer " + camille}, {"Content-Type", "application/json"}})
                  .status,
              400);
}

namespace {

// A libsoup server in this process with the body limit in its early handler; the handler
// answers 200 with the size of the body it got, or 413 when the limit refused it.
class LimitedServer {
public:
    // 64 * 1024 = 65536 bytes. The tests below send bodies exactly at this size, slightly over it,
    // and far over it.
    static constexpr std::size_t kLimit = 64 * 1024;

    LimitedServer() {
        server_ = static_cast<SoupServer*>(g_object_new(SOUP_TYPE_SERVER, nullptr));
        // libsoup runs early handlers once the request headers are read and before the body, so
        // the limit can act on the declared size or encoding before any body bytes are accepted.
        soup_server_add_early_handler(
            server_, nullptr,
            [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
                limit_request_body(msg, kLimit, "app://localhost");
            },
            nullptr, nullptr);
        soup_server_add_handler(
            server_, nullptr,
            [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
                auto* me = static_cast<LimitedServer*>(self);
                // A refused request still reaches this handler. It is answered 413 and returns
                // before the counter is bumped, so `dispatched` counts only bodies that got
                // through.
                if (request_body_refused(msg)) {
                    soup_server_message_set_status(msg, 413, nullptr);
                    return;
                }
                ++me->dispatched;
                // The body length is returned as text. BodiesWithinTheLimitReachTheHandlerWhole
                // compares the tail of the response with it to prove the whole body arrived.
                const std::string size = std::to_string(soup_server_message_get_request_body(msg)->length);
                soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, size.data(), size.size());
                soup_server_message_set_status(msg, 200, nullptr);
            },
            this, nullptr);
        GError* error = nullptr;
        // Port 0 lets the system pick a free port, which is read back below. Listening on IPv4
        // only matches the client's loopback connection.
        EXPECT_TRUE(soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error));
        GSList* uris = soup_server_get_uris(server_);
        // Takes the port from the first URI the server reports, since the bound port is not known
        // until listen succeeds.
        port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~LimitedServer() {
        // Disconnects the listeners before dropping the reference, so no socket outlives the
        // object.
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }

    // Runs the main context while `client` runs on its own thread; returns what it read.
    std::string exchange(const std::function<std::string(int)>& client) {
        // Atomic because the worker thread sets it while the main thread polls it.
        std::atomic<bool> done = false;
        std::string answer;
        // The client must run on its own thread. The server only makes progress while this thread
        // iterates the main context, so a blocking client on this thread would deadlock.
        std::thread worker([&] {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The 5-second send and receive timeouts keep a silent server from hanging the worker.
            // recv then fails, and read_all returns what it has.
            timeval limit{5, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            // If connect fails, `answer` stays empty, and the status-line checks in the tests fail
            // with an empty message.
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) answer = client(fd);
            close(fd);
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE), g_usleep(500);
        // The join waits even past the deadline. The socket timeouts bound how long that can take.
        worker.join();
        return answer;
    }

    int port = 0;
    int dispatched = 0;  // requests handled as if their body were acceptable

private:
    SoupServer* server_ = nullptr;
};

void send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a connection the server already closed into an error
        // return rather than SIGPIPE, which would kill the test process.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // Gives up quietly on error or close. The callers judge the outcome by what the server
        // sent back.
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// Everything the server sends until it closes the connection (or the read times out).
std::string read_all(int fd) {
    std::string in;
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Zero means the server closed the connection. A negative value is an error, including the
        // receive timeout set in exchange.
        if (n <= 0) break;
        in.append(buffer, static_cast<std::size_t>(n));
    }
    return in;
}

}  // namespace

TEST(BodyLimit, ADeclaredLengthBeyondTheLimitIsRefusedBeforeAnyOfTheBodyIsSent) {
    LimitedServer server;
    const std::string answer = server.exchange([](int fd) {
        send_all(fd, "POST /x HTTP/1.1\r\nHost: a\r\nOrigin: app://localhost\r\nContent-Type: application/json\r\n"
                     "Content-Length: 10737418240\r\n\r\n");
        return read_all(fd);  // no body sent at all: the answer must come anyway, and the close
    });
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer;
    // The refusal must carry the allow-origin header for the origin given to limit_request_body,
    // so a browser page can read the 413.
    EXPECT_NE(answer.find("Access-Control-Allow-Origin: app://localhost"), std::string::npos);
    EXPECT_NE(answer.find("payload_too_large"), std::string::npos);
    EXPECT_EQ(server.dispatched, 0);
}

TEST(BodyLimit, AClientWaitingForContinueGetsTheRefusalInstead) {
    LimitedServer server;
    const std::string answer = server.exchange([](int fd) {
        send_all(fd, "POST /x HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 10737418240\r\n\r\n");
        std::string in;
        char buffer[4096];
        // A single recv is enough: the first bytes must be the 413 status line. An interim "100
        // Continue" would start with "HTTP/1.1 100" and fail the check.
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) in.assign(buffer, static_cast<std::size_t>(n));
        return in;
    });
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer;
}

TEST(BodyLimit, AChunkedBodyIsCutOffAtTheLimit) {
    LimitedServer server;
    std::atomic<std::size_t> sent_before_close = 0;
    const std::string answer = server.exchange([&](int fd) {
        send_all(fd, "POST /x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n");
        const std::string piece(16 * 1024, 'a');
        std::size_t sent = 0;
        // Up to 64 MiB, far beyond the limit: the server must close well before.
        for (int i = 0; i < 4096; ++i) {
            // 0x4000 = 16384, the size of `piece`, so each chunk header matches its data.
            const std::string chunk = "4000\r\n" + piece + "\r\n";
            // Plain send, not send_all, so the loop stops at the first failed write, that is, once
            // the server has closed the connection.
            if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
            sent += piece.size();
        }
        sent_before_close = sent;
        return read_all(fd);
    });
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer;
    // 8 MiB is 128 times the 64 KiB limit. It leaves room for kernel socket buffers while still
    // catching a server that reads the whole 64 MiB stream.
    EXPECT_LT(sent_before_close.load(), 8u * 1024 * 1024) << "the server kept reading past the limit";
    EXPECT_EQ(server.dispatched, 0);
}

TEST(BodyLimit, BodiesWithinTheLimitReachTheHandlerWhole) {
    LimitedServer server;
    for (const bool chunked : {false, true}) {
        // A body of exactly kLimit bytes, 65536, must be accepted. The chunked form writes it as a
        // single chunk of size "10000" in hex.
        const std::string body(LimitedServer::kLimit, 'b');
        const std::string answer = server.exchange([&](int fd) {
            if (chunked) {
                char size_line[32];
                std::snprintf(size_line, sizeof size_line, "%zx\r\n", body.size());
                // "Connection: close" makes the server close after answering, so read_all returns
                // at once instead of waiting out the receive timeout.
                send_all(fd, "POST /x HTTP/1.1\r\nHost: a\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                 std::string(size_line) + body + "\r\n0\r\n\r\n");
            } else {
                send_all(fd, "POST /x HTTP/1.1\r\nHost: a\r\nConnection: close\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body);
            }
            return read_all(fd);
        });
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << (chunked ? "chunked: " : "") << answer;
        // The response ends with the body length the handler saw. "65536" is five characters,
        // hence the last five bytes.
        EXPECT_EQ(answer.substr(answer.size() - 5), std::to_string(body.size())) << answer;
    }
}

// Regression: the dev server itself read a body of any declared size into memory.
TEST_F(HostileBodies, TheServerRefusesAHugeDeclaredBodyWithoutReadingIt) {
    const std::string base = server.base_url();  // http://127.0.0.1:<port>
    // The port is the text after the last colon of the base URL, as in the form shown above.
    const int port = std::stoi(base.substr(base.rfind(':') + 1));
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A real endpoint with a valid token and content type, so the refusal can only come from the
    // declared 10 GiB length.
    send_all(fd, "POST " + kApi + "/channels/" + ch("général") + "/messages HTTP/1.1\r\nHost: a\r\n"
                 "Authorization: Bearer " + camille + "\r\nContent-Type: application/json\r\n"
                 "Content-Length: 10737418240\r\n\r\n");
    const std::string answer = read_all(fd);  // no body sent: the answer and the close come anyway
    close(fd);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer;
}

// A body only a little over the limit is read, not kept, and answered: clients that send their
// whole body before reading get the 413 instead of a broken connection.
TEST(BodyLimit, ABodySlightlyOverTheLimitIsDiscardedAndAnswered) {
    LimitedServer server;
    // 65536 + 1024 = 66560 bytes, just over the limit.
    const std::string body(LimitedServer::kLimit + 1024, 'b');
    const std::string answer = server.exchange([&](int fd) {
        // The whole body is written before anything is read. If the server stopped reading, the
        // writes would stall until the send timeout.
        send_all(fd, "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        return read_all(fd);
    });
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer;
    EXPECT_EQ(server.dispatched, 0);
}
