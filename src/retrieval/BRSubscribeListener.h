#pragma once
// The local subscribe listener: web pages that offer subscription links for a desktop news tool
// point them at http://127.0.0.1:5335/system/pages/subscriptions?url=<feed address>. While the
// listener is active the reader answers those requests: it hands the decoded feed address to
// the program (which opens its New Feed dialog, so the user still decides) and sends the browser
// a page that takes it back where it came from.
//
// The socket is bound to the loopback address only, so no other machine can reach it. Each
// connection gets a short-lived thread of its own (a bounded number at a time), is read for at
// most its first line, is dropped when it stays idle, and starts nothing unless that line is a
// well-formed subscription request.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace brontle {

// The port of the desktop tool whose subscription links the listener answers.
inline constexpr std::uint16_t kSubscribePort = 5335;

// The subscription request, matched (without regard to case) anywhere in the request's first
// line; group 1 is the feed address, still form-encoded.
inline constexpr std::string_view kSubscribeRequestPattern =
    R"(/system/pages/subscriptions\?url=([^\s]*)\s)";

// Sent to every client (except after a malformed address): a page that sends the browser one
// step back in its history.
inline constexpr std::string_view kSubscribeReply =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><!-- BrontleReader rocks! --><body "
    "onload=\"javascript:history.go(-1)\"></body></html>\r\n";

// A "%" in a form-encoded text that is not followed by two hexadecimal digits.
struct EFormDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Form decoding: "+" becomes a blank, "%%" a "%", and "%" with two hexadecimal digits that byte.
// Raises EFormDecodeError for any other "%".
std::string FormDecode(std::string_view text);

// The still-encoded feed address of a request line, or nothing when the line is not a
// subscription request.
std::optional<std::string> MatchSubscribeRequest(std::string_view line);

struct TSubscribeListenerOptions {
    // 0 asks the system for a free port (tests); Port() then tells which.
    std::uint16_t port = kSubscribePort;
    // Connections served at once; further ones are closed at once until a thread is free.
    std::size_t maxConnections = 8;
    // A client that sends nothing for this long is dropped without an answer.
    std::chrono::milliseconds idleTimeout{5000};
    // The longest first line read; a longer one is not a request and starts nothing.
    std::size_t maxLineLength = 8192;
};

class TBRSubscribeListener {
public:
    // Called on a connection's thread with the decoded feed address (possibly empty: the dialog
    // then opens without one). It must not wait for the thread that calls Stop(): hand the
    // address over without blocking (a queued call into the window's thread).
    using SubscribeHandler = std::function<void(const std::string& address)>;

    explicit TBRSubscribeListener(SubscribeHandler onSubscribe,
                                  TSubscribeListenerOptions options = {});
    ~TBRSubscribeListener(); // stops
    TBRSubscribeListener(const TBRSubscribeListener&) = delete;
    TBRSubscribeListener& operator=(const TBRSubscribeListener&) = delete;

    // Start, Stop and SetActive belong to one thread (the window's); the handler may run on
    // several connection threads at once.
    //
    // Binds 127.0.0.1 and the port, listens and starts accepting. False, silently, when the
    // socket cannot be bound or listened on (another program holds the port). True when it was
    // already active.
    bool Start();
    // Closes the socket, ends every connection and joins every thread; returns within about a
    // second whatever the clients do. Nothing when inactive.
    void Stop();
    // Start() or Stop() after the setting that switches the listener.
    bool SetActive(bool active);

    bool Active() const;
    // The port listened on while active (the one the system chose for port 0), else 0.
    std::uint16_t Port() const;

private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void AcceptLoop();
    void Serve(int client);
    void ReapFinished(bool all);

    SubscribeHandler onSubscribe_;
    TSubscribeListenerOptions options_;

    mutable std::mutex mutex_; // guards the members below
    int listenSocket_ = -1;
    int wakeRead_ = -1; // readable once Stop() has begun: wakes every waiting thread
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptThread_;
    std::list<std::unique_ptr<Connection>> connections_;
    std::size_t running_ = 0;
};

} // namespace brontle
