// Servers that answer with something other than a sensible HTTP response: oversized headers and
// bytes that are not HTTP at all. Each gives the fixed text for an unreadable response, never a
// library's own exception text.
#include "retrieval/PRInternetAccess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <thread>

namespace brontle {
namespace {

// Answers every connection on 127.0.0.1 with the same bytes, after reading the request head.
class RawResponder {
public:
    // Binds to port 0 on the loopback address so the system picks a free port, which getsockname
    // then reads back; serving starts at once on its own thread.
    explicit RawResponder(std::string answer) : answer_(std::move(answer)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
        EXPECT_EQ(0, listen(fd_, 4));
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // Shutting down the listening socket makes the blocked accept fail, which ends Serve so that
    // the join returns.
    ~RawResponder() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/feed.xml"; }

private:
    // Handles one connection at a time until accept fails; each client gets the full answer even
    // if its request head never ended.
    void Serve() {
        while (true) {
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0)
                return;
            std::string head;
            char buffer[4096];
            // Reads until the blank line that ends a request head, or until the client closes or
            // errors.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                head.append(buffer, static_cast<size_t>(got));
            }
            // The client may hang up half-way; that ends the answer, not the test.
            for (size_t sent = 0; sent < answer_.size();) {
                const ssize_t n =
                    send(client, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            // Half-closing ends the data for a client that reads until the connection closes.
            shutdown(client, SHUT_WR);
            close(client);
        }
    }

    std::string answer_;
    // Stays -1 until the constructor creates the socket.
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

std::string RandomBytes(size_t count) {
    // A fixed seed gives the same bytes on every run, so a failure repeats.
    std::mt19937 generator(20240601);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Appends lines of about a thousand bytes until the total reaches totalBytes; 200 * 1024 gives
// about 200 lines.
std::string ManyHeaderLines(size_t totalBytes) {
    std::string lines;
    for (int i = 0; lines.size() < totalBytes; ++i)
        lines += "X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'h') + "\r\n";
    return lines;
}

TEST(HttpHostileServerTest, UnreadableAnswersGiveTheInvalidResponseText) {
    const std::string feed = "<rss version=\"2.0\"><channel><title>t</title></channel></rss>";
    // The length, blank line and body that complete an otherwise valid response after the status
    // line and headers.
    const std::string ok = "Content-Length: " + std::to_string(feed.size()) + "\r\n\r\n" + feed;
    struct Case {
        const char* name;
        std::string answer;
    };
    // 8 << 20 is 8 MiB, in one line or spread over many; both must be refused as unreadable.
    const Case cases[] = {
        {"one header line of 8 MB",
         "HTTP/1.1 200 OK\r\nX-Big: " + std::string(8 << 20, 'a') + "\r\n" + ok},
        {"8 MB of ordinary header lines", "HTTP/1.1 200 OK\r\n" + ManyHeaderLines(8 << 20) + ok},
        {"random bytes", RandomBytes(64 * 1024)},
        {"a document without any HTTP", feed},
    };
    THttpOptions options;
    options.proxyOption = kProxyDirect;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawResponder server(c.answer);
        THttpFeedResult result;
        try {
            HttpGetFeed(server.Url(), "", "", "", "", false, result, options);
            ADD_FAILURE() << "the answer was taken";
        } catch (const EWinInetApiError& e) {
            EXPECT_EQ(inet::kInvalidServerResponse, e.code());
        } catch (const std::exception& e) {
            // Any other exception means a library's own error leaked through.
            ADD_FAILURE() << "raised " << e.what();
        }

        // What the refresh records for the feed.
        std::unique_ptr<TBRFeed> fetched =
            FetchAndParseFeed(server.Url(), "", "", "", "", false, ParseWithFeedParsers, options);
        // The refresh returns a feed carrying the error text rather than throwing.
        ASSERT_TRUE(fetched);
        EXPECT_EQ(fetched->errorMessage,
                  "The answer of the server 127.0.0.1 could not be understood.");
    }

    // Headers of an ordinary size still pass.
    RawResponder fine("HTTP/1.1 200 OK\r\n" + ManyHeaderLines(200 * 1024) + ok);
    THttpFeedResult result;
    // About 200 KB of ordinary header lines is accepted, so the refusals above come from size, not
    // from the header lines themselves.
    EXPECT_EQ(200, HttpGetFeed(fine.Url(), "", "", "", "", false, result, options));
    EXPECT_EQ(feed, result.body);
}

} // namespace
} // namespace brontle
