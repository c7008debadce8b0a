// A throw-away CUPS print server for the tests of one test program: cupsd
// run from a temporary folder with a configuration of its own, on a free
// loopback port and a socket in that folder, with one queue of Debian's
// cups-pdf printer: a PostScript printer that writes each job as a PDF file
// into a folder of the test's. What reaches that folder went through the
// same filters (pdftopdf, pdftops) as a job for an office printer.
//
// The cups-pdf backend runs only as root (CUPS runs a backend that only
// its owner may run as root) and reads its settings only from /etc/cups: a
// queue's own file there, cups-pdf-INSTANCE.conf, named after the queue's
// device. So the server can run only for a test run as root; start() says
// why not otherwise.
//
// The server is stopped, and its folder and the queue's settings file
// removed, when the object goes and also when the test program is killed:
// cupsd runs under a small shell that the kernel signals when the test
// program ends (parent-death signal).
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testkit {

class CupsServer {
public:
    CupsServer() = default;
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Starts the server with its queue; lastError() says why not.
    bool start();
    QString lastError() const { return error_; }

    // What CUPS_SERVER must say for a client to use this server.
    QString address() const;
    QString queue() const { return queue_; }
    // The folder the queue writes its PDF files into.
    QString outputFolder() const;
    // The server's log, for a test that failed.
    QString log() const;

private:
    bool run(const QString& program, const QStringList& arguments);

    std::unique_ptr<QTemporaryDir> base_;
    QProcess server_;
    QString queue_, settingsFile_, error_;
    int port_ = 0;
};

}  // namespace testkit
