// Network faults on the loopback, made by the test itself (this kernel has
// no netem): a TCP proxy that delays what it forwards, can cut every
// connection or hold their data, and a server that accepts connections and
// never answers.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testkit {

class TcpProxy {
public:
    // Forwards each connection to targetPort on the loopback, each chunk
    // delayed by delayMs in each direction.
    explicit TcpProxy(int targetPort, int delayMs = 0);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    bool start();
    int port() const { return port_; }

    // Cut: every connection is dropped and new ones are closed at once, as
    // though the server were gone.
    void setCut(bool cut);
    // Frozen: connections stay open but nothing is forwarded, as a server
    // that stops answering in the middle of a conversation.
    void setFrozen(bool frozen) { frozen_ = frozen; }

private:
    struct Link;
    void acceptLoop();
    void pump(std::shared_ptr<Link> link, int from, int to);

    int target_, delay_;
    int port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stop_{false}, cut_{false}, frozen_{false};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::shared_ptr<Link>> links_;
    std::vector<std::thread> pumps_;
};

// A listening socket that never accepts: the kernel completes every
// connection, and nothing ever answers.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    bool start();
    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace testkit
