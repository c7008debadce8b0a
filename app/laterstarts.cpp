#include "app/laterstarts.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

#include <unistd.h>

namespace {

const QByteArray kAsk = "velmora-apri\n";
const QByteArray kTaken = "aperto\n";
constexpr int kLargest = 64 * 1024;  // more than any path

// The file a later start's message names; empty until it is whole.
QString fileOf(const QByteArray& message)
{
    if (!message.startsWith(kAsk) || !message.endsWith('\n') || message.size() <= kAsk.size() + 1)
        return {};
    return QString::fromUtf8(message.mid(kAsk.size(), message.size() - kAsk.size() - 1));
}

// Reads what a later start sent so far; once its file is whole, answers and
// opens it.
void answer(QLocalSocket* socket, QByteArray& received, const std::function<void(const QString&)>& open, QObject* owner)
{
    received += socket->readAll();
    if (received.size() > kLargest) {
        socket->abort();
        return;
    }
    const QString file = fileOf(received);
    if (file.isEmpty())
        return;
    socket->write(kTaken);
    socket->flush();
    socket->disconnectFromServer();
    // Opened once the answer is on its way.
    QTimer::singleShot(0, owner, [open, file] { open(file); });
}

}  // namespace

QString laterStartsSocket()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("velmora-%1").arg(::getuid()));
}

bool handOverToRunningProgram(const QString& file)
{
    QLocalSocket socket;
    socket.connectToServer(laterStartsSocket());
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(kAsk + QFileInfo(file).absoluteFilePath().toUtf8() + '\n');
    if (!socket.waitForBytesWritten(3000))
        return false;
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    reply += socket.readAll();
    return reply.startsWith(kTaken);
}

void takeLaterStarts(QObject* owner, std::function<void(const QString& file)> open)
{
    const QString name = laterStartsSocket();
    auto* server = new QLocalServer(owner);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        // A socket that answers is another program's, which takes the files;
        // one that does not was left by a program that did not end cleanly.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500) || !QLocalServer::removeServer(name) || !server->listen(name)) {
            delete server;
            return;
        }
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, open, owner] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [socket, received, open, owner] { answer(socket, *received, open, owner); });
            if (socket->bytesAvailable() > 0)
                answer(socket, *received, open, owner);
        }
    });
}
