// Network faults on the loopback, made by the test itself (this kernel has
// no netem): a TCP proxy that delays what it forwards, can cut every
// connection or hold their data, and a server that accepts connections and
// never answers.
#pragma once

#include <QByteArray>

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
    // New connections go to another port (the server moved, or was
    // restored elsewhere under the same address).
    void setTarget(int port) { target_ = port; }

private:
    struct Link;
    void acceptLoop();
    void pump(std::shared_ptr<Link> link, int from, int to);

    std::atomic<int> target_;
    int delay_;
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

// A server that speaks only the first words of PostgreSQL's protocol, as
// told: its answer to a request for TLS (a byte, 'S' or 'N'), and its first
// answer to the start of a session (an authentication asked, or an error
// with an SQLSTATE), after which it closes the connection.
class ScriptedServer {
public:
    enum class Start { AskPassword, Error };
    ScriptedServer(char tlsAnswer, Start start, const char* sqlState = "28000");
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;
    bool start();
    int port() const { return port_; }

private:
    void serve(int client);

    char tls_;
    Start start_;
    QByteArray state_;
    int socket_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
};

}  // namespace testkit
