/*
 * Repeats a connection to the PostgreSQL server step by step, in order to tell at which step it
 * fails. diagnoseConnection opens a Channel on a Unix socket or on a resolved TCP address, puts
 * TLS over it when sslmode demands it, and hands it to startOfSession, whose reading of the
 * server's first reply is the last possible verdict. The Channel carries one deadline through its
 * waits, so time spent in an early step is missing from the later ones. Its send and receive work
 * the same before and after beginTls, which switches them from the bare socket to the OpenSSL
 * functions that tls() looked up.
 */
#include "sync/probe.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// OpenSSL, as libpq loaded it: the program does not link it, so that a
// station without a workshop never loads it. Each function is looked up by
// its name with the type its header declares.
struct Tls {
    // Null until tls() fills it in, and still null afterwards when the library lacks the symbol. A
    // function added here also needs its lookup in tls() and its place in usable().
    decltype(&::TLS_client_method) clientMethod = nullptr;
    decltype(&::SSL_CTX_new) newContext = nullptr;
    decltype(&::SSL_CTX_free) freeContext = nullptr;
    decltype(&::SSL_CTX_load_verify_locations) loadAuthority = nullptr;
    decltype(&::SSL_CTX_set_verify) setVerify = nullptr;
    decltype(&::SSL_new) newSession = nullptr;
    decltype(&::SSL_free) freeSession = nullptr;
    decltype(&::SSL_set_fd) setSocket = nullptr;
    decltype(&::SSL_connect) handshake = nullptr;
    decltype(&::SSL_get_error) error = nullptr;
    decltype(&::SSL_get_verify_result) verifyResult = nullptr;
    decltype(&::SSL_set1_host) setHost = nullptr;
    decltype(&::SSL_get0_param) parameters = nullptr;
    decltype(&::X509_VERIFY_PARAM_set1_ip_asc) setAddress = nullptr;
    decltype(&::SSL_ctrl) control = nullptr;
    decltype(&::SSL_write) write = nullptr;
    decltype(&::SSL_read) read = nullptr;
    decltype(&::X509_verify_cert_error_string) verifyText = nullptr;
    bool usable() const
    {
        return clientMethod && newContext && freeContext && loadAuthority && setVerify && newSession && freeSession
               && setSocket && handshake && error && verifyResult && setHost && parameters && setAddress && control
               && write && read && verifyText;
    }
};

// The lookup runs once, at the first call, and its result stands for the life of the process, a
// failed one included. The library handle is never closed, so the pointers stay valid.
const Tls& tls()
{
    static const Tls functions = [] {
        Tls f;
        // RTLD_NOLOAD gives a handle to a copy already in the process and loads nothing; the
        // second call loads the library when there is none.
        void* library = ::dlopen("libssl.so.3", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            library = ::dlopen("libssl.so.3", RTLD_NOW);
        if (!library)
            return f;
        // The target's own type drives the cast, so each pointer gets the signature its member was
        // declared with. A name not found leaves null, which usable() catches.
        const auto find = [library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
        };
        find(f.clientMethod, "TLS_client_method");
        find(f.newContext, "SSL_CTX_new");
        find(f.freeContext, "SSL_CTX_free");
        find(f.loadAuthority, "SSL_CTX_load_verify_locations");
        find(f.setVerify, "SSL_CTX_set_verify");
        find(f.newSession, "SSL_new");
        find(f.freeSession, "SSL_free");
        find(f.setSocket, "SSL_set_fd");
        find(f.handshake, "SSL_connect");
        find(f.error, "SSL_get_error");
        find(f.verifyResult, "SSL_get_verify_result");
        find(f.setHost, "SSL_set1_host");
        find(f.parameters, "SSL_get0_param");
        find(f.setAddress, "X509_VERIFY_PARAM_set1_ip_asc");
        find(f.control, "SSL_ctrl");
        find(f.write, "SSL_write");
        find(f.read, "SSL_read");
        find(f.verifyText, "X509_verify_cert_error_string");
        return f;
    }();
    return functions;
}

// A connection of the probe: a socket, and TLS over it once begun; every
// wait bounded by one deadline.
class Channel {
public:
    explicit Channel(QDeadlineTimer deadline) : deadline_(deadline) {}
    // The session goes before its context and the socket last: SSL_set_fd leaves the descriptor to
    // its caller, so freeing the session does not close it.
    ~Channel()
    {
        if (session_)
            tls().freeSession(session_);
        if (context_)
            tls().freeContext(context_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Waits until the socket may be read (or written); false once the
    // deadline passed.
    bool wait(bool forWriting)
    {
        for (;;) {
            // Negative means a deadline that never expires, and 0 one already past.
            const qint64 left = deadline_.remainingTime();
            if (left == 0)
                return false;
            pollfd p{fd_, short(forWriting ? POLLOUT : POLLIN), 0};
            // A single poll lasts at most a minute and the loop then measures again: with 90000 ms
            // left it polls for 60000, then for the rest. An interrupted poll goes round the same
            // way. An error or hang-up on the socket also counts as ready, so that the caller's
            // next operation finds the cause.
            const int n = ::poll(&p, 1, left < 0 ? -1 : int(qMin<qint64>(left, 60000)));
            if (n > 0)
                return true;
            if (n < 0 && errno != EINTR)
                return false;
        }
    }

    // Connects to one address; false with errno's cause.
    bool connectTo(const sockaddr* address, socklen_t length, int family)
    {
        // The socket of an address that failed before is given up here, so one Channel can try
        // several addresses in turn.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0)
            return false;
        // The socket does not block, so a TCP connect normally returns EINPROGRESS and its outcome
        // is awaited below; a local socket may connect at once.
        if (::connect(fd_, address, length) == 0)
            return true;
        if (errno != EINPROGRESS)
            return false;
        if (!wait(true)) {
            // wait() leaves no cause of its own, and the caller words its message by errno.
            errno = ETIMEDOUT;
            return false;
        }
        // A socket that became writable has finished connecting, but not necessarily well:
        // SO_ERROR holds the real result, 0 for success.
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
        errno = error;
        return error == 0;
    }

    bool send(const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // After a wait the same pointer and length are passed again, since sent has not moved;
            // OpenSSL requires this of a repeated SSL_write. On the bare socket MSG_NOSIGNAL turns
            // a closed peer into an error instead of SIGPIPE.
            const int n = session_
                              ? tls().write(session_, bytes.constData() + sent, int(bytes.size() - sent))
                              : int(::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL));
            if (n > 0) {
                sent += n;
                continue;
            }
            if (!again(n, true))
                return false;
        }
        return true;
    }

    // Exactly `count` bytes, or nothing (closed, failed or too late).
    QByteArray receive(int count)
    {
        QByteArray bytes;
        char block[512];
        while (bytes.size() < count) {
            // Never asks for more than is still missing, so bytes that follow stay unread for the
            // next call. For a count of 600 it asks for 512 at first and, if they all come, for 88
            // next.
            const int want = int(qMin<qsizetype>(sizeof block, count - bytes.size()));
            const int n = session_ ? tls().read(session_, block, want) : int(::recv(fd_, block, size_t(want), 0));
            if (n > 0) {
                bytes.append(block, n);
                continue;
            }
            // On the bare socket 0 means the peer closed. Under TLS the meaning of 0 has to be
            // asked of SSL_get_error, which again() does.
            if (n == 0 && !session_)
                return {};
            if (!again(n, false))
                return {};
        }
        return bytes;
    }

    // TLS begun over the socket, the server's certificate checked as the
    // mode asks. Empty when the handshake went through; otherwise why not.
    QString beginTls(const WorkshopConfig& config, bool verify, bool byName)
    {
        const Tls& f = tls();
        if (!f.usable())
            return QStringLiteral("la libreria OpenSSL non può essere caricata");
        context_ = f.newContext(f.clientMethod());
        if (!context_)
            return QStringLiteral("il collegamento cifrato non può essere preparato");
        if (verify) {
            // Without a configured file the authority is looked for where libpq keeps it by
            // default, in the user's home folder.
            const QString authority = config.sslrootcert.isEmpty()
                                          ? QDir::home().filePath(QStringLiteral(".postgresql/root.crt"))
                                          : config.sslrootcert;
            if (f.loadAuthority(context_, QFile::encodeName(authority).constData(), nullptr) != 1) {
                return QStringLiteral("il certificato dell'autorità \"%1\" non può essere letto").arg(authority);
            }
            // Makes a bad certificate stop the handshake. Without it a client's handshake
            // completes anyway, and the loop below would return success before looking at the
            // verification result.
            f.setVerify(context_, SSL_VERIFY_PEER, nullptr);
        }
        session_ = f.newSession(context_);
        if (!session_ || f.setSocket(session_, fd_) != 1)
            return QStringLiteral("il collegamento cifrato non può essere preparato");
        const QByteArray host = config.host.toUtf8();
        // Only a buffer for inet_pton, large enough for either family; what counts is whether the
        // host parses as an IP address.
        in6_addr address{};
        const bool numeric = ::inet_pton(AF_INET, host.constData(), &address) == 1
                             || ::inet_pton(AF_INET6, host.constData(), &address) == 1;
        // The server name extension carries host names, not IP literals. It is set through
        // SSL_ctrl because the usual SSL_set_tlsext_host_name is a macro, with no symbol to look
        // up.
        if (!numeric)
            f.control(session_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                      const_cast<char*>(host.constData()));
        // Must be set before the handshake, which checks the name along with the chain. An IP
        // address is compared with the certificate's address entries, a name with its host names.
        if (verify && byName) {
            const bool set = numeric ? f.setAddress(f.parameters(session_), host.constData()) == 1
                                     : f.setHost(session_, host.constData()) == 1;
            if (!set)
                return QStringLiteral("il nome del server non può essere verificato");
        }
        for (;;) {
            const int n = f.handshake(session_);
            if (n == 1)
                return {};
            // Stays X509_V_OK while the handshake is merely waiting for data, so an unfinished
            // round passes on to again(); a rejected certificate is reported with its own reason
            // instead of the general one.
            const long verified = f.verifyResult(session_);
            if (verify && verified != X509_V_OK) {
                return QStringLiteral("il certificato del server non è stato verificato (%1)")
                    .arg(QString::fromUtf8(f.verifyText(verified)));
            }
            if (!again(n, false))
                return QStringLiteral("il collegamento cifrato non è stato stabilito");
        }
    }

private:
    // After a call that did not go through: whether to try again once the
    // socket is ready.
    bool again(int result, bool writing)
    {
        // TLS may need to read in order to write, or the reverse, so OpenSSL's answer decides the
        // direction and the caller's is used for the bare socket alone.
        if (session_) {
            const int e = tls().error(session_, result);
            if (e == SSL_ERROR_WANT_READ)
                return wait(false);
            if (e == SSL_ERROR_WANT_WRITE)
                return wait(true);
            return false;
        }
        if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return wait(writing);
        return false;
    }

    QDeadlineTimer deadline_;
    int fd_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* session_ = nullptr;
};

// Big-endian, as the protocol sends its integers: 8 becomes the bytes 0, 0, 0, 8.
QByteArray int32(quint32 v)
{
    const quint32 big = htonl(v);
    return QByteArray(reinterpret_cast<const char*>(&big), 4);
}

// The caller must pass at least four bytes; no length is checked here.
quint32 readInt32(const QByteArray& bytes)
{
    quint32 v = 0;
    std::memcpy(&v, bytes.constData(), 4);
    return ntohl(v);
}

QString systemUser()
{
    // The entry lies in storage that a later lookup may overwrite, so the name is copied out at
    // once. An account without an entry gives an empty name.
    if (const passwd* me = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(me->pw_name);
    return {};
}

// The server's first answer to the start of a session: an authentication
// asked (it knows the role and lets it try), or an error with its SQLSTATE.
Diagnosis startOfSession(Channel& channel, const WorkshopConfig& config)
{
    QString user = config.user;
    if (user.isEmpty())
        user = qEnvironmentVariable("PGUSER", systemUser());
    QString database = config.database;
    // Falls back on the user as resolved above, so the user has to be settled first: with both
    // settings empty, PGUSER=lab and no PGDATABASE, both become "lab".
    if (database.isEmpty())
        database = qEnvironmentVariable("PGDATABASE", user);
    // The major version sits in the upper 16 bits: 3 * 65536 = 196608.
    QByteArray body = int32(196608);  // protocol 3.0
    // Names and values alternate, each ended by a zero byte, and one more zero closes the list.
    body += QByteArray("user") + '\0' + user.toUtf8() + '\0' + QByteArray("database") + '\0' + database.toUtf8() + '\0'
            + '\0';
    const QString silent = QStringLiteral("il server non ha risposto all'avvio del collegamento");
    // The length counts its own four bytes, and this message has no type letter before it. With
    // user and database "lab" the body is 4 + 9 + 13 + 1 = 27 bytes, and the length sent is 31.
    if (!channel.send(int32(quint32(body.size() + 4)) + body))
        return {ServerFault::Unreachable, silent};
    // One type letter and a four-byte length.
    const QByteArray head = channel.receive(5);
    if (head.size() != 5)
        return {ServerFault::Unreachable, silent};
    // No password is ever sent: a server that gets as far as asking has accepted the start, so
    // what remains to blame lies in the authentication or after it.
    if (head.at(0) != 'E')
        return {ServerFault::Refused, QStringLiteral("il server ha chiesto l'autenticazione: utente, password, "
                                                     "database o permessi non sono stati accettati")};
    // The length includes itself but not the type letter, so a length of 100 leaves 96 bytes to
    // read. One outside the accepted range is not read at all, and the code then stays empty.
    const quint32 length = readInt32(head.mid(1));
    const QByteArray fields = length > 4 && length < 65536 ? channel.receive(int(length - 4)) : QByteArray();
    QString state;
    // Each field is a letter followed by its text; the one marked C carries the SQLSTATE.
    for (const QByteArray& field : fields.split('\0'))
        if (field.startsWith('C'))
            state = QString::fromLatin1(field.mid(1));
    // The server starting up, shutting down or recovering is as good as none.
    if (state == QLatin1String("57P03") || state.startsWith(QLatin1String("08")))
        return {ServerFault::Unreachable, QStringLiteral("il server non accetta ancora collegamenti (%1)").arg(state)};
    // An error whose code could not be read ends here too, with empty brackets in the message.
    return {ServerFault::Refused, QStringLiteral("il server ha rifiutato il collegamento (%1)").arg(state)};
}

// SIGPIPE held back in this thread while the object lives: OpenSSL writes
// to a socket the server may have closed (as libpq does it, a pipe signal
// raised meanwhile is taken, not delivered).
class NoPipeSignal {
public:
    NoPipeSignal()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE already pending before the probe is not the probe's to take, so it is
        // remembered and left for the destructor to spare.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~NoPipeSignal()
    {
        sigset_t pending;
        sigpending(&pending);
        // Takes the signal with a zero timeout, so it never blocks. This must come before the old
        // mask is restored, or the signal would be delivered at that moment.
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    NoPipeSignal(const NoPipeSignal&) = delete;
    NoPipeSignal& operator=(const NoPipeSignal&) = delete;

private:
    sigset_t pipe_{}, previous_{};
    bool wasPending_ = false;
};

}  // namespace

// Has no result for success: even a server that answers properly yields Refused, because the
// caller comes here with a connection that has already failed.
Diagnosis diagnoseConnection(const WorkshopConfig& config)
{
    // Declared before the channel, so it is destroyed after it and SIGPIPE stays blocked for as
    // long as the TLS session exists.
    const NoPipeSignal noPipe;
    // The time starts running here, so what the name lookup takes is subtracted from the
    // connection, the handshake and the replies.
    Channel channel(QDeadlineTimer(qint64(config.timeoutSeconds) * 1000));
    const QString port = QString::number(config.port);
    // A folder: the server's socket in it, without TLS (libpq uses none there).
    if (config.host.startsWith(QLatin1Char('/'))) {
        const QByteArray path = QFile::encodeName(QDir(config.host).filePath(QStringLiteral(".s.PGSQL.") + port));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, so that the zeroed structure keeps a terminating zero after the path. A
        // longer path is reported as no server rather than cut short.
        const bool fits = size_t(path.size()) < sizeof address.sun_path;
        if (fits)
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (!fits || !channel.connectTo(reinterpret_cast<sockaddr*>(&address), sizeof address, AF_UNIX))
            return {ServerFault::Unreachable,
                    QStringLiteral("nessun server al socket \"%1\"").arg(QString::fromLocal8Bit(path))};
        return startOfSession(channel, config);
    }

    // 1. The name.
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are wanted; the socket type below keeps each from being listed
    // once per type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(config.host.toUtf8().constData(), port.toLatin1().constData(), &hints, &found) != 0 || !found)
        return {ServerFault::Unreachable, QStringLiteral("il nome del server \"%1\" non si trova").arg(config.host)};
    // 2. A TCP connection to one of its addresses.
    bool connected = false;
    int cause = 0;
    for (const addrinfo* a = found; a && !connected; a = a->ai_next) {
        connected = channel.connectTo(a->ai_addr, a->ai_addrlen, a->ai_family);
        // Read straight after the attempt, before freeaddrinfo can disturb errno. When every
        // address fails, the message tells the last one's cause.
        cause = errno;
    }
    ::freeaddrinfo(found);
    if (!connected)
        return {ServerFault::Unreachable,
                cause == ETIMEDOUT ? QStringLiteral("il server %1 non risponde sulla porta %2").arg(config.host, port)
                                   : QStringLiteral("il server %1 non accetta collegamenti sulla porta %2: %3")
                                         .arg(config.host, port, QString::fromLocal8Bit(std::strerror(cause)))};
    // 3. TLS, when the mode requires it: the server's answer to the request.
    const QString mode = config.sslmode;
    // With any other mode the probe goes on without TLS and sends the session start in clear.
    const bool required =
        mode == QLatin1String("require") || mode == QLatin1String("verify-ca") || mode == QLatin1String("verify-full");
    if (required) {
        // A length of 8, counting itself, and then the request code; like the session start, it
        // has no type letter.
        if (!channel.send(int32(8) + int32(80877103)))
            return {ServerFault::Unreachable, QStringLiteral("il server ha chiuso il collegamento")};
        // The reply is a single byte outside the usual message format. Reading just that one
        // leaves whatever follows to the handshake.
        const QByteArray answer = channel.receive(1);
        if (answer.isEmpty())
            return {ServerFault::Unreachable, QStringLiteral("il server non ha risposto alla richiesta di "
                                                             "collegamento cifrato")};
        if (answer.at(0) != 'S')
            return {ServerFault::NoTls, QStringLiteral("il server non offre il collegamento cifrato (SSL), che "
                                                       "sslmode=%1 richiede")
                                            .arg(mode)};
        // 4. The handshake, the certificate checked against sslrootcert.
        const QString failed =
            channel.beginTls(config, mode != QLatin1String("require"), mode == QLatin1String("verify-full"));
        // Whatever stopped beginTls is reported under this one fault, and the detail tells the
        // reasons apart.
        if (!failed.isEmpty())
            return {ServerFault::Certificate, failed};
    }
    // 5. The server's answer to the start of the session.
    return startOfSession(channel, config);
}
