// Another running program, for tests where two programs work on one data
// folder or several stations on one server: a child process of the test
// program runs the whole program in its own working folder, on the same
// platform as the test, and carries out the commands the test sends it over
// its standard input, one line each, answering one line each.
//
// A test program that starts such processes uses VELMORA_TEST_MAIN instead
// of QTEST_MAIN, so that the same executable can run as the child.
#pragma once

#include <QApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>

namespace testkit {

class ProgramProcess {
public:
    // `folder`: the working folder (the data folder) of the program;
    // `environment`: variables set for it on top of the test's own.
    explicit ProgramProcess(const QString& folder, const QProcessEnvironment& environment = {});
    ~ProgramProcess();  // ends the process (killed if it does not end)
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Starts the program and waits until its main window is shown.
    bool start();
    bool isRunning() const { return process_.state() == QProcess::Running; }
    qint64 processId() const { return process_.processId(); }
    // Kills the process at once (SIGKILL), as a crash or a power cut would.
    void kill();
    // Ends the program by closing its windows the way "fine" does; false
    // when it does not end, or ends with a crash or a status other than 0.
    bool quit();
    // Waits for the program to end by itself (after a click on "fine");
    // false when it does not within the time, or ends with a crash or a
    // status other than 0.
    bool waitForEnd(int timeoutMs = 10000);

    // The commands. Each fails (false, empty text) when the child refused it
    // or did not answer within 10 s; `lastError()` tells why.
    //
    // As the operator: a click on a button (answered before the click runs,
    // so that a click that opens a modal message does not hold the next
    // command); typing over a field's text; a key on a control.
    bool click(const QString& window, const QString& button);
    bool type(const QString& window, const QString& field, const QString& text);
    bool key(const QString& window, const QString& control, const QString& keySequence);
    // As a program: a field's text set directly (its change event runs).
    bool setText(const QString& window, const QString& field, const QString& text);
    // The text of a field, memo or label; of a grid's cell.
    QString text(const QString& window, const QString& control);
    QString cell(const QString& window, const QString& grid, int row, int column);
    int rows(const QString& window, const QString& grid);
    bool selectRow(const QString& window, const QString& grid, int row);
    // Whether a control is shown on screen.
    bool isShown(const QString& window, const QString& control);
    // The names of the program's shown top-level windows.
    QStringList windows();
    // The texts of the message boxes shown, and a click on one's button by
    // its text (the first message box that has such a button).
    QStringList messages();
    bool answer(const QString& buttonText);
    // Lets the child's event loop run for `ms` milliseconds.
    bool wait(int ms);
    // The longest the program's thread took over one event since the last
    // call (or the start), in milliseconds, and which event it was: by the
    // clock on the wall (what the operator waits, with whatever else the
    // machine runs meanwhile), and by the thread's own processor time (the
    // handler's own work).
    struct EventTimes {
        double wallMs;
        QString wallEvent;
        double cpuMs;
        QString cpuEvent;
    };
    EventTimes slowestEvent();

    // Polls `text` until `accept` takes it or `timeoutMs` pass.
    bool waitForText(const QString& window, const QString& control, const std::function<bool(const QString&)>& accept,
                     int timeoutMs = 5000);

    QString lastError() const { return error_; }
    QByteArray output();  // what the child wrote on standard error so far

    // The generic form of the commands above.
    bool call(const QStringList& command, QStringList* answer = nullptr, int timeoutMs = 10000);

private:
    QString folder_;
    QProcessEnvironment environment_;
    QProcess process_;
    QByteArray pending_;
    QString error_;
};

// Whether this process was started as a driven program, and running it
// (until the test ends it).
bool isProgramProcess();
int runProgramProcess(int argc, char** argv);

}  // namespace testkit

// A test program's main: runs the tests, or the driven program when started
// as one.
#define VELMORA_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (testkit::isProgramProcess())                                                                               \
            return testkit::runProgramProcess(argc, argv);                                                             \
        QApplication application(argc, argv);                                                                          \
        application.setAttribute(Qt::AA_Use96Dpi, true);                                                               \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
