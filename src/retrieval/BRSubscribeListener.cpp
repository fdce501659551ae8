/*
 * Serves local subscribe requests on a loopback TCP socket. Start binds and listens, then one
 * accept thread hands each client to a connection thread of its own, with at most maxConnections
 * running at a time. A connection reads its first line under the idle deadline and matches it
 * against the subscription pattern. If it matches, the address is form-decoded and passed to the
 * handler; the connection then sends the fixed reply and closes gracefully. A non-blocking pipe
 * ties the threads together: Stop writes one byte to it, and every poll in the accept loop and in
 * each connection also watches its read end, so all their waits end. Finished connection threads
 * are joined by ReapFinished: lazily after each accept, and all at once in Stop.
 */
#include "retrieval/BRSubscribeListener.h"

#include "common/PCRE.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace brontle {

namespace {

// Gives the value 0 to 15 of one hexadecimal digit in either case, and -1 for any other character;
// FormDecode treats -1 as a broken escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

using Clock = std::chrono::steady_clock;

// Turns the deadline into poll's timeout, clamped at 0 once it has passed, because a negative
// timeout would make poll wait with no limit.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Ready means the socket reported an event, possibly an error. TimedOut means the deadline passed.
// Stopping means the wake pipe is readable or poll failed.
enum class TWait { Ready, TimedOut, Stopping };

// Waits until the socket is ready for `events`, the deadline passes or the listener stops.
TWait WaitFor(int socket, short events, int wake, Clock::time_point deadline) {
    // Only EINTR restarts the loop, and the remaining time is worked out again from the same fixed
    // deadline, so an interrupted wait is not lengthened.
    for (;;) {
        pollfd fds[2] = {{socket, events, 0}, {wake, POLLIN, 0}};
        const int n = ::poll(fds, 2, MillisecondsLeft(deadline));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return TWait::Stopping;
        }
        // The wake pipe is checked before the timeout and before readiness, so once Stop has
        // written its byte a stop wins even when the socket is ready too.
        if (fds[1].revents != 0)
            return TWait::Stopping;
        if (n == 0)
            return TWait::TimedOut;
        return TWait::Ready; // also for errors and hang-ups: the next call on the socket says
    }
}

// Line means `line` holds a complete first line. Incomplete means the peer closed, recv failed or
// the line grew past maxLineLength. TimedOut and Stopping come straight from WaitFor.
enum class TLineOutcome { Line, Incomplete, TimedOut, Stopping };

// Reads up to the first line end (LF, a CR before it dropped). Bytes after it may be read too
// and are ignored.
TLineOutcome ReadFirstLine(int client, int wake, const TSubscribeListenerOptions& options,
                           std::string& line) {
    // One deadline covers the whole line and is set before the first read, so a client that
    // trickles bytes runs out after idleTimeout in total, not per chunk.
    const auto deadline = Clock::now() + options.idleTimeout;
    std::string received;
    char buffer[2048];
    for (;;) {
        switch (WaitFor(client, POLLIN, wake, deadline)) {
        case TWait::TimedOut:
            return TLineOutcome::TimedOut;
        case TWait::Stopping:
            return TLineOutcome::Stopping;
        case TWait::Ready:
            break;
        }
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return TLineOutcome::Incomplete;
        }
        if (n == 0)
            return TLineOutcome::Incomplete;
        // The search starts at the old end of `received`, because the earlier bytes were already
        // searched without finding a line end; each byte is scanned once.
        const size_t searchFrom = received.size();
        received.append(buffer, static_cast<size_t>(n));
        const size_t end = received.find('\n', searchFrom);
        if (end != std::string::npos) {
            // A line end past the limit counts as oversize even when it arrived in one chunk. With
            // the default of 8192, a newline at index 8192 still yields an 8192-byte line, while
            // one at 8193 gives Incomplete.
            if (end > options.maxLineLength)
                return TLineOutcome::Incomplete;
            line.assign(received, 0, end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return TLineOutcome::Line;
        }
        // No line end yet: once the buffered bytes exceed the limit, any line end that follows
        // would fail the check above, so reading stops here.
        if (received.size() > options.maxLineLength)
            return TLineOutcome::Incomplete;
    }
}

// Sends all of `data` with non-blocking sends and waits for POLLOUT only when the socket buffer is
// full. Any other error, a timeout or a stop ends it silently with the rest unsent. MSG_NOSIGNAL
// keeps a vanished peer from raising SIGPIPE.
void SendAll(int client, int wake, std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
        const ssize_t n = ::send(client, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            WaitFor(client, POLLOUT, wake, deadline) == TWait::Ready)
            continue;
        return;
    }
}

// Ends the connection so that the answer arrives: closing a socket that still holds unread
// request bytes makes the system reset the connection, and the client may then drop the answer.
// So the sending side is shut first and the rest of the request is read away, briefly.
void CloseGracefully(int client, int wake) {
    ::shutdown(client, SHUT_WR);
    // Draining is bounded by half a second and about 64 KiB, so a client that keeps sending cannot
    // hold the thread; the wake pipe also cuts it short during Stop.
    const auto deadline = Clock::now() + std::chrono::milliseconds(500);
    char buffer[2048];
    size_t drained = 0;
    while (drained < 65536 && WaitFor(client, POLLIN, wake, deadline) == TWait::Ready) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the client closed its side; a failed recv also ends the draining.
        if (n <= 0)
            break;
        drained += static_cast<size_t>(n);
    }
    ::close(client);
}

} // namespace

// Walks the text once, left to right. "%%" is checked before the hex case, so "%%41" gives "%41"
// rather than a decoded byte. The hex case needs two characters after the "%": "%4" at the end of
// the text, or "%4g", throws with the whole text and the index of that "%". Example: "a+b%2Fc"
// gives "a b/c".
std::string FormDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                throw EFormDecodeError("Invalid escape in \"" + std::string(text) + "\" at " +
                                       std::to_string(i) + ".");
            // high * 16 + low lies between 0 and 255; for "%41" that is 4 * 16 + 1 = 65. The three
            // characters then count as one, hence the i += 2 plus the loop's ++i.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return out;
}

std::optional<std::string> MatchSubscribeRequest(std::string_view line) {
    // The compiled pattern is a function-local static, so C++ initialises it exactly once even
    // when several connection threads make the first call at the same moment.
    static const IRegexPtr request = RegexCreate(kSubscribeRequestPattern, TRegexOption::Caseless);
    IMatchPtr match = request->Match(line);
    if (!match->Success())
        return std::nullopt;
    // Group 1 is the address as it stood in the line, still form-encoded; it can be empty, since
    // the pattern accepts zero characters before the whitespace.
    return match->Groups()->Items(1)->Value();
}

TBRSubscribeListener::TBRSubscribeListener(SubscribeHandler onSubscribe,
                                           TSubscribeListenerOptions options)
    : onSubscribe_(std::move(onSubscribe)), options_(options) {
    // With a limit of 0, every accepted client would fail the running_ >= maxConnections check in
    // AcceptLoop and be closed, so the limit is raised to 1.
    if (options_.maxConnections == 0)
        options_.maxConnections = 1;
}

// Stopping here joins every thread that captured `this` before the members they use are destroyed.
TBRSubscribeListener::~TBRSubscribeListener() {
    Stop();
}

bool TBRSubscribeListener::Start() {
    std::lock_guard lock(mutex_);
    if (listenSocket_ >= 0)
        return true;

    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    // Lets the listener come back at once after a restart (connections of the last run may still
    // linger); it never lets two listeners share the port.
    const int yes = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int wake[2] = {-1, -1};
    // getsockname reads back the bound address so that port_ holds the port the system chose when
    // options_.port is 0. The pipe is created last, so on any failure only the socket is open and
    // needs closing.
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(s);
        return false;
    }
    // The descriptors are stored before the thread is created; creating the thread makes them
    // visible to AcceptLoop, which reads them without the lock.
    listenSocket_ = s;
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    port_ = ntohs(address.sin_port);
    // If no thread can be created, everything opened above is closed again and the listener stays
    // inactive, with port 0.
    try {
        acceptThread_ = std::thread([this] { AcceptLoop(); });
    } catch (const std::system_error&) {
        ::close(listenSocket_);
        ::close(wakeRead_);
        ::close(wakeWrite_);
        listenSocket_ = wakeRead_ = wakeWrite_ = -1;
        port_ = 0;
        return false;
    }
    return true;
}

void TBRSubscribeListener::Stop() {
    std::thread acceptThread;
    {
        std::lock_guard lock(mutex_);
        if (listenSocket_ < 0)
            return;
        // The thread is moved out under the lock but joined after the lock is released. AcceptLoop
        // takes mutex_ for every connection, so joining while holding the lock could wait forever.
        acceptThread = std::move(acceptThread_);
        // The pipe stays readable from now on, which wakes the accept loop and every connection.
        const char byte = 0;
        [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, &byte, 1);
    }
    if (acceptThread.joinable())
        acceptThread.join();
    // Only once the accept loop has ended can no connection be added. ReapFinished(true) then
    // joins every connection thread, finished or not; the readable pipe has already ended their
    // waits.
    ReapFinished(true);
    // The descriptors are closed last, when no thread is left that could still poll or read them.
    std::lock_guard lock(mutex_);
    ::close(listenSocket_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
    listenSocket_ = wakeRead_ = wakeWrite_ = -1;
    port_ = 0;
}

bool TBRSubscribeListener::SetActive(bool active) {
    if (active)
        return Start();
    Stop();
    return true;
}

bool TBRSubscribeListener::Active() const {
    std::lock_guard lock(mutex_);
    return listenSocket_ >= 0;
}

std::uint16_t TBRSubscribeListener::Port() const {
    std::lock_guard lock(mutex_);
    return port_;
}

// Accepts until the wake pipe turns readable, or until poll fails with anything other than EINTR.
void TBRSubscribeListener::AcceptLoop() {
    // The descriptors stay open until this thread has been joined.
    const int listening = listenSocket_;
    const int wake = wakeRead_;
    for (;;) {
        pollfd fds[2] = {{listening, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The pipe is checked before accepting, so a stop takes effect even when a client is
        // waiting in the backlog.
        if (fds[1].revents != 0)
            return;
        const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            // Out of descriptors or memory: give the system a moment instead of spinning.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                pollfd pause{wake, POLLIN, 0};
                ::poll(&pause, 1, 100);
            }
            // Any other accept failure just goes back to polling.
            continue;
        }
        // Reaping here keeps connections_ from growing with every served client; the busy count is
        // running_, which each connection thread lowers itself.
        ReapFinished(false);

        std::unique_lock lock(mutex_);
        if (running_ >= options_.maxConnections) {
            lock.unlock();
            ::close(client); // busy: the client may try again
            continue;
        }
        // connections_ owns the Connection, and the thread gets only the raw pointer. ReapFinished
        // joins a thread before its unique_ptr is destroyed, so the pointer outlives the thread's
        // use of it.
        auto connection = std::make_unique<Connection>();
        Connection* raw = connection.get();
        try {
            // running_ is lowered under the lock before done is set, so by the time ReapFinished
            // sees done the slot is already free.
            raw->thread = std::thread([this, raw, client] {
                Serve(client);
                {
                    std::lock_guard done(mutex_);
                    --running_;
                }
                raw->done = true;
            });
        } catch (const std::system_error&) {
            lock.unlock();
            ::close(client);
            continue;
        }
        // The new thread's decrement needs mutex_, which is still held here, so the decrement
        // always follows this increment and running_ cannot wrap below zero.
        ++running_;
        connections_.push_back(std::move(connection));
    }
}

// Matching entries are moved out with splice under the lock and joined after it is released,
// because a connection thread takes mutex_ on its way out. With `all` set, unfinished threads are
// joined too, which relies on the wake pipe having ended their waits.
void TBRSubscribeListener::ReapFinished(bool all) {
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || (*it)->done) {
                auto next = std::next(it);
                finished.splice(finished.end(), connections_, it);
                it = next;
            } else {
                ++it;
            }
        }
    }
    for (auto& connection : finished)
        if (connection->thread.joinable())
            connection->thread.join();
}

void TBRSubscribeListener::Serve(int client) {
    // Read without the lock: Stop closes the pipe only after every connection thread has been
    // joined.
    const int wake = wakeRead_;
    std::string line;
    const TLineOutcome outcome = ReadFirstLine(client, wake, options_, line);
    // A stopping listener or an idle client gets no answer at all. An Incomplete read (closed,
    // failed or oversize) still falls through to the reply below.
    if (outcome == TLineOutcome::Stopping || outcome == TLineOutcome::TimedOut) {
        ::close(client);
        return;
    }
    if (outcome == TLineOutcome::Line) {
        if (auto encoded = MatchSubscribeRequest(line)) {
            std::string address;
            try {
                address = FormDecode(*encoded);
            } catch (const EFormDecodeError&) {
                // A broken address is not handed on, and not answered either.
                ::close(client);
                return;
            }
            try {
                // The handler runs on this connection's thread; any exception it throws is
                // swallowed, and the reply is sent all the same.
                if (onSubscribe_)
                    onSubscribe_(address);
            } catch (...) {
                // The program's trouble with the address is not the browser's.
            }
        }
    }
    // Every client that reaches this point gets the same reply, whether or not its line was a
    // request; the send has its own idle deadline.
    SendAll(client, wake, kSubscribeReply, Clock::now() + options_.idleTimeout);
    CloseGracefully(client, wake);
}

} // namespace brontle
