/*
 * Puts faults between a client and a server on the loopback, using plain POSIX sockets and
 * threads. For the proxy, one thread accepts clients, pairs each with its own connection to the
 * target and starts two pump threads, one per direction, which share a Link. The stop, cut and
 * frozen flags are atomics that these threads look at between short waits, while a mutex guards
 * the list of links. The other two servers use the same listening helper: one leaves its clients
 * waiting, the other serves them one at a time with a fixed opening answer.
 */
#include "support/tcpproxy.h"

#include <arpa/inet.h>
#include <chrono>
#include <deque>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testkit {

namespace {

using Clock = std::chrono::steady_clock;

// Port 0 lets the kernel pick a free port, which getsockname() then reads back, so tests running
// side by side do not collide. On failure the result is -1 and `port` is left as it was.
int listenOnLoopback(int backlog, int* port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    const int yes = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, backlog) != 0
        || ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(s);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return s;
}

int connectTo(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return s;
    if (s >= 0)
        ::close(s);
    return -1;
}

// A connection waiting at the listener within `waitMs`; -1 when none came.
int nextClient(int listener, int waitMs)
{
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0)
        return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Ends an accepting thread: told to stop, its socket shut so that a wait
// returns, joined, the socket closed.
void stopListening(std::atomic<bool>& stop, int socket, std::thread& thread)
{
    // The flag is set before the shutdown, so that a thread woken by it finds `stop` true and
    // leaves its loop. Closing comes after the join: a number closed earlier could be given to
    // another socket while the thread still polls it.
    stop = true;
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
    if (thread.joinable())
        thread.join();
    if (socket >= 0)
        ::close(socket);
}

}  // namespace

// Both pumps and the proxy's list hold the link, and its descriptors are closed with the last
// holder. Cutting only shuts the sockets down, so the numbers stay valid for a pump that is still
// reading or sending.
struct TcpProxy::Link {
    int client = -1, server = -1;
    std::atomic<int> open{2};  // pumps still running
    void cut()
    {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
    }
    ~Link()
    {
        ::close(client);
        ::close(server);
    }
};

TcpProxy::TcpProxy(int targetPort, int delayMs) : target_(targetPort), delay_(delayMs) {}

TcpProxy::~TcpProxy()
{
    stop_ = true;
    if (listener_ >= 0)
        ::shutdown(listener_, SHUT_RDWR);
    // The acceptor is joined first, because it adds to `links_` and `pumps_`; after that both are
    // complete and `pumps_` can be walked without the lock. Cutting the links then wakes pumps
    // held in a poll or a send, so that their joins return.
    if (acceptor_.joinable())
        acceptor_.join();
    {
        const std::lock_guard<std::mutex> lock(lock_);
        for (const auto& link : links_)
            link->cut();
    }
    for (std::thread& t : pumps_)
        t.join();
    if (listener_ >= 0)
        ::close(listener_);
}

bool TcpProxy::start()
{
    listener_ = listenOnLoopback(64, &port_);
    if (listener_ < 0)
        return false;
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

void TcpProxy::setCut(bool cut)
{
    // Lifting the cut lets new connections through, but links already cut stay dead and their
    // clients must connect again.
    cut_ = cut;
    if (!cut)
        return;
    const std::lock_guard<std::mutex> lock(lock_);
    for (const auto& link : links_)
        link->cut();
}

void TcpProxy::acceptLoop()
{
    while (!stop_) {
        // The wait is short so that `stop_` is looked at again at least every 50 ms while no
        // client comes.
        const int client = nextClient(listener_, 50);
        if (client < 0)
            continue;
        // The client is already accepted here, so when the proxy is cut or the target refuses, it
        // sees a connection that opens and then closes, not a refused one.
        const int server = cut_ ? -1 : connectTo(target_);
        if (server < 0) {
            ::close(client);
            continue;
        }
        auto link = std::make_shared<Link>();
        link->client = client;
        link->server = server;
        const std::lock_guard<std::mutex> lock(lock_);
        links_.push_back(link);
        pumps_.emplace_back([this, link] { pump(link, link->client, link->server); });
        pumps_.emplace_back([this, link] { pump(link, link->server, link->client); });
    }
}

// One direction of a link: what is read is written once its delay has
// passed, unless the proxy is frozen.
void TcpProxy::pump(std::shared_ptr<Link> link, int from, int to)
{
    struct Chunk {
        Clock::time_point due;
        std::vector<char> bytes;
    };
    // Each chunk carries its own due time, so delays do not add up: with a delay of 100 ms, chunks
    // read at 0 and 5 ms fall due at 100 and 105 ms.
    std::deque<Chunk> queue;
    bool ended = false;
    while (!stop_) {
        int wait = 20;
        // The wait is at most 20 ms and shorter when the first chunk is due sooner: 5 ms left
        // gives 5, an overdue chunk gives 0. While frozen it stays at 20, since an overdue chunk
        // that may not leave would make the loop spin.
        if (!queue.empty() && !frozen_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(queue.front().due - Clock::now());
            wait = int(std::max<long long>(0, std::min<long long>(wait, left.count())));
        }
        // Reading goes on while frozen, so the data gathers in the queue and leaves in order after
        // the thaw.
        if (!ended) {
            pollfd p{from, POLLIN, 0};
            if (::poll(&p, 1, wait) > 0) {
                char buffer[16384];
                const ssize_t n = ::read(from, buffer, sizeof buffer);
                if (n <= 0)
                    ended = true;
                else
                    queue.push_back({Clock::now() + std::chrono::milliseconds(delay_), {buffer, buffer + n}});
            }
        } else {
            // A socket at its end polls as readable at once, so from then on the pump sleeps
            // instead while the queue empties.
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        }
        while (!frozen_ && !queue.empty() && queue.front().due <= Clock::now()) {
            const std::vector<char>& bytes = queue.front().bytes;
            std::size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::send(to, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += std::size_t(n);
            }
            if (done < bytes.size()) {
                ended = true;
                queue.clear();
                break;
            }
            queue.pop_front();
        }
        if (ended && queue.empty())
            break;
    }
    ::shutdown(to, SHUT_WR);
    // The end of one direction is passed on as a half-close, and the other direction may still
    // carry data. The pump that brings the count from 2 down to 0 shuts both sockets completely.
    if (--link->open == 0)
        link->cut();
}

SilentServer::SilentServer() = default;

SilentServer::~SilentServer()
{
    if (socket_ >= 0)
        ::close(socket_);
}

bool SilentServer::start()
{
    socket_ = listenOnLoopback(64, &port_);
    return socket_ >= 0;
}

ScriptedServer::ScriptedServer(char tlsAnswer, Start start, const char* sqlState)
    : tls_(tlsAnswer), start_(start), state_(sqlState)
{
}

ScriptedServer::~ScriptedServer() { stopListening(stop_, socket_, acceptor_); }

bool ScriptedServer::start()
{
    socket_ = listenOnLoopback(16, &port_);
    if (socket_ < 0)
        return false;
    acceptor_ = std::thread([this] {
        while (!stop_) {
            const int client = nextClient(socket_, 100);
            if (client < 0)
                continue;
            serve(client);
            ::close(client);
        }
    });
    return true;
}

namespace {

// A message of the protocol as it comes: its length (itself included) and the rest.
QByteArray readMessage(int client)
{
    // Reads no more than the message itself, so that a following one stays in the socket. The
    // second call counts the 4 length bytes already held: for a length of 8 it reads 4 more. A
    // wait of 3 s without data, an early end or a length outside 8 to 10000 gives an empty result.
    QByteArray bytes;
    const auto readSome = [&](int count) {
        while (bytes.size() < count) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = ::read(client, buffer, size_t(std::min<qsizetype>(sizeof buffer, count - bytes.size())));
            if (n <= 0)
                return false;
            bytes.append(buffer, n);
        }
        return true;
    };
    if (!readSome(4))
        return {};
    const quint32 length = ntohl(*reinterpret_cast<const quint32*>(bytes.constData()));
    if (length < 8 || length > 10000 || !readSome(int(length)))
        return {};
    return bytes;
}

void sendAll(int client, const QByteArray& bytes)
{
    ::send(client, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
}

QByteArray bigEndian(quint32 v)
{
    const quint32 big = htonl(v);
    return QByteArray(reinterpret_cast<const char*>(&big), 4);
}

}  // namespace

void ScriptedServer::serve(int client)
{
    QByteArray message = readMessage(client);
    // The request for TLS: length 8, code 80877103.
    if (message.size() == 8 && ntohl(*reinterpret_cast<const quint32*>(message.constData() + 4)) == 80877103u) {
        sendAll(client, QByteArray(1, tls_));
        // After 'N' the client goes on unencrypted over the same connection, so its start message
        // is read next. After another answer the connection ends here, without a handshake.
        if (tls_ != 'N')
            return;
        message = readMessage(client);
    }
    if (message.isEmpty())
        return;
    if (start_ == Start::AskPassword) {
        sendAll(client, QByteArray("R") + bigEndian(8) + bigEndian(3));  // a clear-text password, please
    } else {
        // The length counts itself but not the leading type byte. With the state 28000 the fields
        // take 7 + 7 + 9 + 1 = 24 bytes, so 28 is sent.
        const QByteArray fields =
            QByteArray("SFATAL") + '\0' + QByteArray("C") + state_ + '\0' + QByteArray("Mrefused") + '\0' + '\0';
        sendAll(client, QByteArray("E") + bigEndian(quint32(fields.size() + 4)) + fields);
    }
    // The client's answer, if any, is not waited for.
}

}  // namespace testkit
