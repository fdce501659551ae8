// The local subscribe listener over real sockets on the loopback interface: what starts a
// subscription, what is answered, what is refused, and that it stops promptly.
#include "retrieval/BRSubscribeListener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace brontle;
using namespace std::chrono_literals;

namespace {

TEST(FormDecode, DecodesFormEncodingAndRefusesBrokenEscapes) {
    const std::pair<const char*, const char*> good[] = {
        {"http%3A%2F%2Fexample.org%2Ffeed.xml", "http://example.org/feed.xml"},
        {"a+b", "a b"},
        {"100%%", "100%"},
        {"%%41", "%41"},
        {"%e2%82%ac%C3%A9", "\u20ac\u00e9"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [in, out] : good)
        EXPECT_EQ(FormDecode(in), out) << in;
    for (const char* bad : {"%", "%4", "abc%", "%zz", "%4g", "%g4", "a%2"})
        EXPECT_THROW(FormDecode(bad), EFormDecodeError) << bad;
}

TEST(SubscribeRequest, MatchesTheSubscriptionPathAnywhereInTheLine) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"GET /system/pages/subscriptions?url=http%3A%2F%2Fx.org%2Ff HTTP/1.1",
         "http%3A%2F%2Fx.org%2Ff"},
        {"GET /SYSTEM/Pages/Subscriptions?URL=abc HTTP/1.0", "abc"},
        {"GET http://127.0.0.1:5335/system/pages/subscriptions?url=abc\tHTTP/1.0", "abc"},
        {"GET /system/pages/subscriptions?url= HTTP/1.1", ""},
        {"GET /system/pages/subscriptions?url=abc", std::nullopt}, // nothing after the address
        {"GET /system/pages/subscriptions?other=abc HTTP/1.1", std::nullopt},
        {"GET /system/pages/subscriptions HTTP/1.1", std::nullopt},
        {"GET /index.html HTTP/1.1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, address] : cases)
        EXPECT_EQ(MatchSubscribeRequest(line), address) << line;
}

// A client socket to an IPv4 address of this machine; -1 when the connection is refused.
int Connect(const char* address, std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Everything the server sends until it closes (or 10 s pass).
std::string ReadAll(int s) {
    std::string out;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 100) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return out + "(still open)";
            continue;
        }
        const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
        if (n <= 0)
            return out;
        out.append(buffer, static_cast<size_t>(n));
    }
}

class ListenerTest : public ::testing::Test {
protected:
    TBRSubscribeListener& Listener(TSubscribeListenerOptions options = {}) {
        options.port = 0;
        listener_ = std::make_unique<TBRSubscribeListener>(
            [this](const std::string& address) {
                std::lock_guard lock(mutex_);
                addresses_.push_back(address);
                changed_.notify_all();
            },
            options);
        EXPECT_TRUE(listener_->Start());
        return *listener_;
    }
    // Sends the bytes, half-closes nothing, and returns what comes back.
    std::string Request(const std::string& bytes) {
        const int s = Connect("127.0.0.1", listener_->Port());
        EXPECT_GE(s, 0);
        if (s < 0)
            return "(refused)";
        EXPECT_EQ(::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
        std::string reply = ReadAll(s);
        ::close(s);
        return reply;
    }
    std::vector<std::string> Addresses() {
        std::lock_guard lock(mutex_);
        return addresses_;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> addresses_;
    std::unique_ptr<TBRSubscribeListener> listener_;
};

TEST_F(ListenerTest, HandsOnTheDecodedAddressAndSendsTheBrowserBack) {
    auto& listener = Listener();
    ASSERT_TRUE(listener.Active());
    ASSERT_NE(listener.Port(), 0);
    const std::string reply = Request(
        "GET /System/Pages/Subscriptions?url=http%3A%2F%2F127.0.0.1%2Ffeed.xml%3Fa%3D1%26b%3Dtwo+"
        "words HTTP/1.1\r\nHost: 127.0.0.1:5335\r\nUser-Agent: test\r\nAccept: */*\r\n\r\n");
    EXPECT_EQ(reply, kSubscribeReply);
    EXPECT_EQ(reply.substr(0, 17), "HTTP/1.0 200 OK\r\n");
    EXPECT_NE(reply.find("history.go(-1)"), std::string::npos);
    EXPECT_EQ(Addresses(), std::vector<std::string>{"http://127.0.0.1/feed.xml?a=1&b=two words"});

    // An empty address still opens the dialog, without one.
    EXPECT_EQ(Request("GET /system/pages/subscriptions?url= HTTP/1.0\r\n\r\n"), kSubscribeReply);
    EXPECT_EQ(Addresses().size(), 2u);
    EXPECT_EQ(Addresses().back(), "");
}

TEST_F(ListenerTest, StartsNothingForAnyOtherRequest) {
    Listener({.idleTimeout = 300ms});
    struct Case {
        std::string request;
        std::string reply;
    };
    const std::string longLine =
        "GET /system/pages/subscriptions?url=x " + std::string(9000, 'a') + "\r\n";
    const Case cases[] = {
        {"GET /index.html HTTP/1.1\r\n\r\n", std::string(kSubscribeReply)},
        {"GET /system/pages/subscriptions?feed=x HTTP/1.1\r\n\r\n", std::string(kSubscribeReply)},
        // Nothing after the address: the pattern wants a blank.
        {"GET /system/pages/subscriptions?url=x\r\n\r\n", std::string(kSubscribeReply)},
        // A line past the limit is no request.
        {longLine, std::string(kSubscribeReply)},
        // A broken escape is neither passed on nor answered.
        {"GET /system/pages/subscriptions?url=http%3A%2F%2Fx%zz HTTP/1.1\r\n\r\n", ""},
        {"GET /system/pages/subscriptions?url=abc% HTTP/1.1\r\n\r\n", ""},
        // A client that never finishes its line is dropped without an answer.
        {"GET /system/pages/subscriptions?url=x HTTP/1.1", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Request(c.request), c.reply) << c.request.substr(0, 80);
    EXPECT_TRUE(Addresses().empty());
}

TEST_F(ListenerTest, ListensOnTheLoopbackAddressOnly) {
    auto& listener = Listener();
    const int ok = Connect("127.0.0.1", listener.Port());
    EXPECT_GE(ok, 0);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    ASSERT_EQ(::getpeername(ok, reinterpret_cast<sockaddr*>(&peer), &length), 0);
    char text[INET_ADDRSTRLEN] = {};
    EXPECT_STREQ(::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text), "127.0.0.1");
    ::close(ok);
    // Another address of this machine finds nobody listening on the port.
    EXPECT_EQ(Connect("127.0.0.2", listener.Port()), -1);
}

TEST_F(ListenerTest, APortInUseLeavesTheListenerSilentlyInactive) {
    auto& first = Listener();
    TBRSubscribeListener second([](const std::string&) {}, {.port = first.Port()});
    EXPECT_FALSE(second.Start());
    EXPECT_FALSE(second.Active());
    EXPECT_EQ(second.Port(), 0);
    second.Stop(); // harmless when inactive
    EXPECT_EQ(Request("GET /x HTTP/1.0\r\n\r\n"), kSubscribeReply) << "the first one still works";
}

TEST_F(ListenerTest, BusyConnectionsAreCappedAndFreedAgain) {
    auto& listener = Listener({.maxConnections = 2, .idleTimeout = 30s});
    const int idle1 = Connect("127.0.0.1", listener.Port());
    const int idle2 = Connect("127.0.0.1", listener.Port());
    ASSERT_GE(idle1, 0);
    ASSERT_GE(idle2, 0);
    ::send(idle1, "GET", 3, MSG_NOSIGNAL); // both are served and wait for the rest of a line
    std::this_thread::sleep_for(200ms);
    // A third connection beyond the cap is closed at once, unanswered.
    EXPECT_EQ(Request("GET /system/pages/subscriptions?url=third HTTP/1.0\r\n\r\n"), "");
    ::close(idle1);
    ::close(idle2);
    // Once they are gone, requests are served again.
    std::string reply;
    for (int attempt = 0; attempt < 50 && reply.empty(); ++attempt) {
        reply = Request("GET /system/pages/subscriptions?url=again HTTP/1.0\r\n\r\n");
        if (reply.empty())
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(reply, kSubscribeReply);
    EXPECT_EQ(Addresses(), std::vector<std::string>{"again"});
}

TEST_F(ListenerTest, StopsPromptlyWithClientsStillConnected) {
    auto& listener = Listener({.idleTimeout = 60s});
    const std::uint16_t port = listener.Port();
    std::vector<int> clients;
    for (int i = 0; i < 4; ++i)
        clients.push_back(Connect("127.0.0.1", port));
    ::send(clients[0], "GET /system", 11, MSG_NOSIGNAL);
    std::this_thread::sleep_for(200ms);

    const auto started = std::chrono::steady_clock::now();
    listener.Stop();
    const auto took = std::chrono::steady_clock::now() - started;
    // Far below the idle timeout: Stop does not wait for the clients.
    EXPECT_LT(took, 10s);
    EXPECT_FALSE(listener.Active());
    EXPECT_EQ(listener.Port(), 0);
    for (int c : clients) {
        EXPECT_EQ(ReadAll(c), "") << "a stopped listener closes its connections";
        ::close(c);
    }
    EXPECT_EQ(Connect("127.0.0.1", port), -1) << "the socket is closed";

    // It can be started again, on the same port.
    TBRSubscribeListener again([](const std::string&) {}, {.port = port});
    EXPECT_TRUE(again.SetActive(true));
    EXPECT_EQ(again.Port(), port);
    EXPECT_TRUE(again.SetActive(false));
    EXPECT_FALSE(again.Active());
}

} // namespace
