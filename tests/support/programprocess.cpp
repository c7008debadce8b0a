/*
 * Runs a second copy of the test's own executable as the program under test and drives its windows
 * from the test through pipes. The parent writes one encoded command line to the child's standard
 * input, then blocks until one answer line, "ok" with its payload or "err" with a reason, comes
 * back on standard output. In the child, a socket notifier feeds those lines into the Qt event
 * loop, so commands are carried out between the program's own events, even while a modal message
 * is open. The child first says "ready", and commands can be sent only after that. The child's
 * application object also times events, which a command can ask for.
 */
#include "support/programprocess.h"

#include "support/testkit.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSocketNotifier>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <time.h>
#include <unistd.h>

namespace testkit {

namespace {

// Environment variable that tells the child from the test: start() sets it and isProgramProcess()
// looks only at whether it is set, not at its value.
const char kMarker[] = "VELMORA_TEST_PROGRAM_PROCESS";

// A line carries fields separated by tabs, each percent-encoded, so that any
// text (tabs, line ends, quotes) passes unchanged.
QByteArray encodeLine(const QStringList& fields)
{
    // The encoded bytes hold no tab or line end, so these can serve as separators: the field
    // "a<tab>b" travels as "a%09b". An empty field survives too, since its tab is still written.
    QByteArrayList parts;
    for (const QString& f : fields)
        parts << f.toUtf8().toPercentEncoding();
    return parts.join('\t') + '\n';
}

QStringList decodeLine(const QByteArray& line)
{
    // Expects the line without its line end. Splitting comes before decoding, so an encoded tab
    // inside a field cannot split it. An empty line gives one empty field, not an empty list.
    QStringList fields;
    for (const QByteArray& part : line.split('\t'))
        fields << QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    return fields;
}

// The child's application: times every event it delivers on the program's
// thread (a handler, a timer, a queued call, a paint), each whole with
// whatever it sends on, to find the longest the window thread was kept from
// its events. The test's own commands are not timed as a whole (a command
// may wait for a window to become active); what they make the program do
// is, event by event.
class TimedApplication : public QApplication {
public:
    // QApplication keeps the reference to argc, so the caller's variable must outlive this object.
    TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    // The test driver's objects, whose events are the test's own.
    void setDriver(const QObject* driver, const QObject* input)
    {
        driver_ = driver;
        input_ = input;
    }

    // Only the outermost event is timed, with depth_ counting how deep the delivery is nested.
    // Events sent on from a handler are already within the time of the outer one.
    bool notify(QObject* receiver, QEvent* event) override
    {
        // Events of other threads pass untimed; depth_ and the two records have no lock and belong
        // to the application's thread alone.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        // A command starts again at depth 0, so the events it causes are timed one by one. This
        // matters inside a modal message: the click that opened it is still being delivered at
        // depth 1, and without the reset nothing a later command triggers would be timed.
        if (receiver == driver_ || receiver == input_) {
            const int outer = depth_;
            depth_ = 0;
            const bool result = QApplication::notify(receiver, event);
            // Puts back the depth of the interrupted delivery, whose own decrement would otherwise
            // take the count below zero and make later nested events look outermost.
            depth_ = outer;
            return result;
        }
        if (depth_ > 0)
            return QApplication::notify(receiver, event);
        // Named before it runs: an event may delete its receiver.
        const int type = event->type();
        const char* className = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        ++depth_;
        QElapsedTimer timer;
        timer.start();
        // Processor time is taken beside wall time because a handler that sleeps or waits is long
        // on the clock but uses little of the processor. The two records may therefore name
        // different events.
        const qint64 cpuBefore = threadCpuNs();
        const bool result = QApplication::notify(receiver, event);
        const qint64 cpu = threadCpuNs() - cpuBefore;
        const qint64 ns = timer.nsecsElapsed();
        --depth_;
        if (ns > slowest_.ns)
            slowest_ = {ns, QStringLiteral("event %1 to %2 %3").arg(type).arg(QString::fromLatin1(className), name)};
        if (cpu > busiest_.ns)
            busiest_ = {cpu, QStringLiteral("event %1 to %2 %3").arg(type).arg(QString::fromLatin1(className), name)};
        return result;
    }

    struct Longest {
        qint64 ns = 0;
        QString event;
    };
    void resetTiming() { slowest_ = busiest_ = {}; }
    Longest slowest() const { return slowest_; }  // by the clock on the wall
    Longest busiest() const { return busiest_; }  // by the thread's processor time

private:
    static qint64 threadCpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        // Widened to 64 bits before multiplying: 2 s and 5000000 ns give 2005000000 ns, which
        // still fits 32 bits, but 3 s would not.
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    int depth_ = 0;
    const QObject* driver_ = nullptr;
    const QObject* input_ = nullptr;
    Longest slowest_, busiest_;
};

// The child: carries out each command line from its standard input on the
// program's event loop and answers on its standard output.
class Driver : public QObject {
public:
    // Must be made after the application object, which the notifier needs for its event loop and
    // which is told here whose events are the test's own.
    Driver() : notifier_(STDIN_FILENO, QSocketNotifier::Read)
    {
        setObjectName(QStringLiteral("testDriver"));
        if (auto* timed = dynamic_cast<TimedApplication*>(QCoreApplication::instance()))
            timed->setDriver(this, &notifier_);
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { readCommands(); });
    }

private:
    void send(const QStringList& fields)
    {
        const QByteArray line = encodeLine(fields);
        qsizetype done = 0;
        // A pipe may take only part of a line. If 4 of 10 bytes go out, the next round writes the
        // remaining 6 from offset 4.
        while (done < line.size()) {
            const ssize_t n = ::write(STDOUT_FILENO, line.constData() + done, size_t(line.size() - done));
            if (n <= 0)
                return;
            done += n;
        }
    }
    void ok(const QStringList& payload = {}) { send(QStringList{QStringLiteral("ok")} + payload); }
    void refuse(const QString& why) { send({QStringLiteral("err"), why}); }

    void readCommands()
    {
        char chunk[4096];
        // Called when the notifier reports input, and reads once per call; more input simply wakes
        // the notifier again.
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {  // the test ended: so does the program
            notifier_.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        buffer_.append(chunk, n);
        qsizetype end;
        // One read may bring several commands or part of one. After "rows%20\nte" the first line
        // is run and "te" stays in buffer_ until its line end arrives.
        while ((end = buffer_.indexOf('\n')) >= 0) {
            const QStringList command = decodeLine(buffer_.left(end));
            // Removed before it runs, because a command may enter an event loop that calls
            // readCommands() again, and that call must not find the same line.
            buffer_.remove(0, end + 1);
            run(command);
        }
    }

    static QWidget* control(const QString& window, const QString& name)
    {
        QWidget* w = testkit::window(window);
        if (!w)
            return nullptr;
        // An empty name means the window itself. A null result covers both a missing window and a
        // missing child, and callers turn it into a refusal.
        return name.isEmpty() ? w : w->findChild<QWidget*>(name);
    }

    static QString textOf(QWidget* w)
    {
        if (auto* f = qobject_cast<QLineEdit*>(w))
            return f->text();
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            return m->toPlainText();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->text();
        if (auto* c = qobject_cast<QComboBox*>(w))
            return c->currentText();
        // A widget of none of these kinds answers with its window title, which is how the text of
        // a window itself is read.
        return w->windowTitle();
    }

    static QList<QMessageBox*> messageBoxes()
    {
        QList<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                boxes << box;
        return boxes;
    }

    // Each command gets exactly one answer, since the parent pairs answers with commands by order
    // alone. Missing fields read as empty strings, so a short command ends in an ordinary refusal
    // or default, not in an access out of range.
    void run(const QStringList& c)
    {
        const QString verb = c.value(0);
        const auto arg = [&](int i) { return c.value(i); };
        if (verb == QLatin1String("click") || verb == QLatin1String("key")) {
            QWidget* w = control(arg(1), arg(2));
            if (!w)
                return refuse(QStringLiteral("no control %1 on %2").arg(arg(2), arg(1)));
            ok();
            // After the answer: a click may open a modal message whose own
            // event loop must go on taking commands.
            const QPointer<QWidget> target = w;
            // Copied, because the command list belongs to readCommands() and is gone when the
            // posted call runs. The QPointer likewise turns null if the control is deleted in
            // between.
            const QString window = arg(1), name = arg(2), sequence = arg(3);
            const bool isClick = verb == QLatin1String("click");
            QTimer::singleShot(0, this, [target, window, name, sequence, isClick] {
                if (!target)
                    return;
                if (isClick) {
                    testkit::click(window, name);
                } else {
                    // Only the first combination of a sequence is sent: "Ctrl+K, Ctrl+S" presses
                    // just Ctrl+K.
                    const QKeyCombination k = QKeySequence(sequence)[0];
                    QTest::keyClick(target, k.key(), k.keyboardModifiers());
                }
            });
        } else if (verb == QLatin1String("type")) {
            if (!qobject_cast<QLineEdit*>(control(arg(1), arg(2))))
                return refuse(QStringLiteral("no field %1 on %2").arg(arg(2), arg(1)));
            testkit::type(arg(1), arg(2), arg(3));
            ok();
        } else if (verb == QLatin1String("setText")) {
            auto* f = qobject_cast<QLineEdit*>(control(arg(1), arg(2)));
            if (!f)
                return refuse(QStringLiteral("no field %1 on %2").arg(arg(2), arg(1)));
            // Sets the text in one step without key events, so textChanged is emitted but
            // textEdited is not.
            f->setText(arg(3));
            ok();
        } else if (verb == QLatin1String("text")) {
            QWidget* w = control(arg(1), arg(2));
            if (!w)
                return refuse(QStringLiteral("no control %1 on %2").arg(arg(2), arg(1)));
            ok({textOf(w)});
        } else if (verb == QLatin1String("shown")) {
            QWidget* w = control(arg(1), arg(2));
            if (!w)
                return refuse(QStringLiteral("no control %1 on %2").arg(arg(2), arg(1)));
            // isVisible() is also false for a control whose parent window or page is hidden.
            ok({w->isVisible() ? QStringLiteral("1") : QStringLiteral("0")});
        } else if (verb == QLatin1String("cell") || verb == QLatin1String("rows") || verb == QLatin1String("select")) {
            auto* grid = qobject_cast<QTableView*>(control(arg(1), arg(2)));
            if (!grid || !grid->model())
                return refuse(QStringLiteral("no grid %1 on %2").arg(arg(2), arg(1)));
            QAbstractItemModel* model = grid->model();
            if (verb == QLatin1String("rows"))
                return ok({QString::number(model->rowCount())});
            const int row = arg(3).toInt();
            // With 3 rows, 0 to 2 are accepted. The model is asked at this moment, so rows still
            // being loaded are refused.
            if (row < 0 || row >= model->rowCount())
                return refuse(QStringLiteral("no row %1 in %2").arg(row).arg(arg(2)));
            if (verb == QLatin1String("select")) {
                grid->setFocus();
                grid->selectRow(row);
                return ok();
            }
            ok({model->index(row, arg(4).toInt()).data(Qt::DisplayRole).toString()});
        } else if (verb == QLatin1String("windows")) {
            QStringList names;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !w->objectName().isEmpty())
                    names << w->objectName();
            ok(names);
        } else if (verb == QLatin1String("messages")) {
            QStringList texts;
            for (QMessageBox* box : messageBoxes())
                texts << box->text();
            ok(texts);
        } else if (verb == QLatin1String("answer")) {
            // The mnemonic mark is dropped before comparing, so "Yes" finds a button labelled
            // "&Yes". The first match among the visible messages is the one clicked.
            for (QMessageBox* box : messageBoxes())
                for (QAbstractButton* b : box->buttons())
                    if (b->text().remove(QLatin1Char('&')) == arg(1)) {
                        ok();
                        // Posted after the answer, as for a click, because the button's handler
                        // may open another message. With the button as context, the call is
                        // dropped if the button is destroyed first.
                        QTimer::singleShot(0, b, [b] { b->click(); });
                        return;
                    }
            refuse(QStringLiteral("no message with a button %1").arg(arg(1)));
        } else if (verb == QLatin1String("wait")) {
            // Answers from a timer, so the program goes on handling its events during the wait
            // while the parent stays blocked.
            QTimer::singleShot(arg(1).toInt(), this, [this] { ok(); });
        } else if (verb == QLatin1String("timing")) {
            // The slowest event since the last "timing".
            auto* timed = static_cast<TimedApplication*>(QCoreApplication::instance());
            // Copied before the reset below. Times go out as milliseconds with three decimals:
            // 12345678 ns becomes "12.346".
            const TimedApplication::Longest wall = timed->slowest(), cpu = timed->busiest();
            ok({QString::number(wall.ns / 1e6, 'f', 3), wall.event, QString::number(cpu.ns / 1e6, 'f', 3), cpu.event});
            timed->resetTiming();
        } else if (verb == QLatin1String("quit")) {
            ok();
            // Posted, so that the answer is already written when the event loop is told to end.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        } else {
            refuse(QStringLiteral("unknown command %1").arg(verb));
        }
    }

    QSocketNotifier notifier_;
    QByteArray buffer_;
};

}  // namespace

bool isProgramProcess() { return qEnvironmentVariableIsSet(kMarker); }

// The order matters: the application comes before any widget, and the driver after the program, so
// that "ready" is sent only when startProgram() has returned and commands can be taken.
int runProgramProcess(int argc, char** argv)
{
    TimedApplication application(argc, argv);
    std::unique_ptr<Shell> app = startProgram();
    app->setEnding(endAtOnce);  // "fine" ends the process as the program's does
    Driver driver;
    const QByteArray ready = encodeLine({QStringLiteral("ready")});
    if (::write(STDOUT_FILENO, ready.constData(), size_t(ready.size())) != ready.size())
        return 1;
    const int status = QApplication::exec();
    // Destroys the program while the application object still exists, which its widgets need.
    app.reset();
    return status;
}

ProgramProcess::ProgramProcess(const QString& folder, const QProcessEnvironment& environment)
    : folder_(folder), environment_(environment)
{
}

// Asks first and forces later: closing the pipe makes the child's read return 0, which quits its
// event loop. A child that has not ended after 5 seconds is killed.
ProgramProcess::~ProgramProcess()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel();  // the child ends on the end of its input
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

bool ProgramProcess::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The given variables override those inherited from the test, and the marker goes in last so
    // that neither can replace it.
    for (const QString& name : environment_.keys())
        environment.insert(name, environment_.value(name));
    environment.insert(QString::fromLatin1(kMarker), QStringLiteral("1"));
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(folder_);
    // The blocking waits for input watch the current read channel, so only answers wake them;
    // standard error is kept apart for output().
    process_.setReadChannel(QProcess::StandardOutput);
    // The same executable without arguments: the marker alone makes it act as the program.
    process_.start(QCoreApplication::applicationFilePath(), {});
    if (!process_.waitForStarted(10000)) {
        error_ = QStringLiteral("the program did not start: ") + process_.errorString();
        return false;
    }
    QString answer;
    pending_.clear();
    // The first line the child writes is "ready", once its main window is shown.
    QDeadlineTimer deadline(20000);
    // One limit of 20 seconds covers all reads: if the first takes 5 seconds, the next may wait at
    // most 15. Output can arrive in pieces, so it is gathered until a whole line is there.
    while (!pending_.contains('\n') && !deadline.hasExpired()) {
        if (!process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        pending_ += process_.readAllStandardOutput();
    }
    const qsizetype end = pending_.indexOf('\n');
    if (end < 0 || decodeLine(pending_.left(end)).value(0) != QLatin1String("ready")) {
        error_ = QStringLiteral("the program did not become ready: ") + QString::fromLocal8Bit(output());
        return false;
    }
    pending_.remove(0, end + 1);
    return true;
}

// Gives the child no chance to clean up, unlike quit(). Waiting afterwards lets the destructor
// find the process already ended.
void ProgramProcess::kill()
{
    process_.kill();
    process_.waitForFinished();
}

bool ProgramProcess::quit()
{
    if (!call({QStringLiteral("quit")}))
        return false;
    return waitForEnd();
}

// Succeeds only for a normal exit with status 0. A process that has already ended is not waited
// for, but its status is still checked.
bool ProgramProcess::waitForEnd(int timeoutMs)
{
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(timeoutMs)) {
        error_ = QStringLiteral("the program did not end");
        return false;
    }
    if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
        error_ = QStringLiteral("the program ended with a crash or the status %1").arg(process_.exitCode());
        return false;
    }
    return true;
}

// Takes what has arrived on standard error since the last call; text returned once is not returned
// again.
QByteArray ProgramProcess::output() { return process_.readAllStandardError(); }

// Sends one command and blocks for its answer. `answer` is written only on success, so on failure
// the caller's list stays as it was and error_ holds the reason.
bool ProgramProcess::call(const QStringList& command, QStringList* answer, int timeoutMs)
{
    error_.clear();
    if (process_.state() != QProcess::Running) {
        error_ = QStringLiteral("the program is not running");
        return false;
    }
    process_.write(encodeLine(command));
    // QProcess buffers writes, and no event loop need be running here to send them, so the wait
    // does it.
    process_.waitForBytesWritten(timeoutMs);
    QDeadlineTimer deadline(timeoutMs);
    while (!pending_.contains('\n')) {
        if (deadline.hasExpired() || !process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            error_ = QStringLiteral("no answer to %1").arg(command.value(0));
            return false;
        }
        pending_ += process_.readAllStandardOutput();
    }
    const qsizetype end = pending_.indexOf('\n');
    QStringList fields = decodeLine(pending_.left(end));
    pending_.remove(0, end + 1);
    // "ok<tab>abc" leaves the payload "abc"; for "err" the second field becomes the error text.
    if (fields.value(0) != QLatin1String("ok")) {
        error_ = fields.value(1);
        return false;
    }
    fields.removeFirst();
    if (answer)
        *answer = fields;
    return true;
}

// True means the button was found and the click accepted. The click itself runs after the answer,
// so its effects must be waited for.
bool ProgramProcess::click(const QString& window, const QString& button)
{
    return call({QStringLiteral("click"), window, button});
}

bool ProgramProcess::type(const QString& window, const QString& field, const QString& text)
{
    return call({QStringLiteral("type"), window, field, text});
}

bool ProgramProcess::key(const QString& window, const QString& control, const QString& keySequence)
{
    return call({QStringLiteral("key"), window, control, keySequence});
}

bool ProgramProcess::setText(const QString& window, const QString& field, const QString& text)
{
    return call({QStringLiteral("setText"), window, field, text});
}

// An empty result means either an empty text or a failed call; error_ is cleared by each call and
// tells them apart.
QString ProgramProcess::text(const QString& window, const QString& control)
{
    QStringList answer;
    call({QStringLiteral("text"), window, control}, &answer);
    return answer.value(0);
}

QString ProgramProcess::cell(const QString& window, const QString& grid, int row, int column)
{
    QStringList answer;
    call({QStringLiteral("cell"), window, grid, QString::number(row), QString::number(column)}, &answer);
    return answer.value(0);
}

// -1 marks a failed call, so that it differs from an empty grid, which gives 0.
int ProgramProcess::rows(const QString& window, const QString& grid)
{
    QStringList answer;
    return call({QStringLiteral("rows"), window, grid}, &answer) ? answer.value(0).toInt() : -1;
}

bool ProgramProcess::selectRow(const QString& window, const QString& grid, int row)
{
    return call({QStringLiteral("select"), window, grid, QString::number(row)});
}

// False also when the call fails, for instance because there is no such control.
bool ProgramProcess::isShown(const QString& window, const QString& control)
{
    QStringList answer;
    return call({QStringLiteral("shown"), window, control}, &answer) && answer.value(0) == QLatin1String("1");
}

QStringList ProgramProcess::windows()
{
    QStringList answer;
    call({QStringLiteral("windows")}, &answer);
    return answer;
}

QStringList ProgramProcess::messages()
{
    QStringList answer;
    call({QStringLiteral("messages")}, &answer);
    return answer;
}

bool ProgramProcess::answer(const QString& buttonText) { return call({QStringLiteral("answer"), buttonText}); }

// Asking also starts a new measurement in the child. A failed call gives times of -1, with the
// error in place of the event names.
ProgramProcess::EventTimes ProgramProcess::slowestEvent()
{
    QStringList answer;
    if (!call({QStringLiteral("timing")}, &answer))
        return {-1, lastError(), -1, lastError()};
    return {answer.value(0).toDouble(), answer.value(1), answer.value(2).toDouble(), answer.value(3)};
}

// The child answers only after `ms`, so the limit must be longer than the wait: wait(15000) allows
// 25 seconds.
bool ProgramProcess::wait(int ms) { return call({QStringLiteral("wait"), QString::number(ms)}, nullptr, ms + 10000); }

bool ProgramProcess::waitForText(const QString& window, const QString& control,
                                 const std::function<bool(const QString&)>& accept, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The text is tested at least once, even with a limit of 0. A failed read hands `accept` an
    // empty string, so a condition that accepts empty text is met by a missing control too.
    do {
        if (accept(text(window, control)))
            return true;
        // Pauses in the child's event loop, which lets the program work towards the expected text
        // between two looks.
        wait(20);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

}  // namespace testkit
