// What belonging to a workshop costs a station at start: whole fresh program
// processes, each started in a data folder of its own and left 3 s to do
// its idle work, without a workshop, with one whose server cannot be
// reached, and with one connected to a throw-away cluster. For each: the
// median time from starting the process to its main window shown, and the
// median peak memory (VmHWM) after the 3 s, with their ratios to the
// station without a workshop measured in the same run.
//
//   QT_QPA_PLATFORM=offscreen build/tests/bench_workshop [runs]
#include "support/pgcluster.h"
#include "support/programprocess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace testkit;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The process's peak resident memory, in MB.
double peakMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

struct Kind {
    const char* name;
    std::function<QProcessEnvironment(const QString& folder)> prepare;
    std::vector<double> ready, memory;
};

}  // namespace

class Bench : public QObject {
public:
    int run(int runs)
    {
        PgCluster cluster;
        if (!cluster.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(cluster.lastError()));
            return 1;
        }
        const PgCluster::Login login = cluster.createDatabase(QStringLiteral("bench"));
        std::vector<Kind> kinds = {
            {"without a workshop", [](const QString&) { return QProcessEnvironment(); }, {}, {}},
            {"server out of reach",
             [&](const QString& folder) {
                 StationSettings s;
                 s.station = QStringLiteral("bench");
                 s.port = freePort();
                 return joinWorkshop(folder, cluster, login, s);
             },
             {},
             {}},
            {"connected",
             [&](const QString& folder) {
                 StationSettings s;
                 s.station = QStringLiteral("bench");
                 return joinWorkshop(folder, cluster, login, s);
             },
             {},
             {}},
        };
        for (int r = 0; r < runs; ++r) {
            for (Kind& kind : kinds) {
                QTemporaryDir folder;
                ProgramProcess program(folder.path(), kind.prepare(folder.path()));
                QElapsedTimer clock;
                clock.start();
                if (!program.start()) {
                    std::fprintf(stderr, "%s: %s\n", kind.name, qPrintable(program.lastError()));
                    return 1;
                }
                kind.ready.push_back(double(clock.nsecsElapsed()) / 1e6);
                program.wait(3000);
                kind.memory.push_back(peakMb(program.processId()));
                program.quit();
            }
        }
        const double readyBase = median(kinds[0].ready), memoryBase = median(kinds[0].memory);
        std::printf("%d runs each, medians\n", runs);
        for (const Kind& kind : kinds)
            std::printf("%-22s main window shown %7.1f ms (%.2fx)   peak memory %6.1f MB (%.2fx)\n", kind.name,
                        median(kind.ready), median(kind.ready) / readyBase, median(kind.memory),
                        median(kind.memory) / memoryBase);
        return 0;
    }
};

int main(int argc, char** argv)
{
    if (isProgramProcess())
        return runProgramProcess(argc, argv);
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    return Bench().run(runs);
}
