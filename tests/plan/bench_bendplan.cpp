// bench_bendplan [runs]
//
// Times the bending plan of a part of 200 segments (straights and arcs of
// ten radii turning either way), as the plan's window computes it on every
// change: with the geometric settings, and with the learned ones of a grade
// the table knows. Prints the fastest and the median run in milliseconds.
#include "core/bendplan.h"
#include "core/springbackmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {

Part part200()
{
    Part part;
    part.face = RadiusFace::Inner;
    for (int i = 0; i < 100; ++i) {
        part.segments.push_back(Segment::straight(350 + 10 * (i % 7)));
        part.segments.push_back(
            Segment::arc(300 + 70 * (i % 10), ArcGiven::Angle, 20 + i % 50, i % 3 ? Turn::Left : Turn::Right));
    }
    return part;
}

void time(const char* what, int runs, const std::function<BendPlan()>& plan)
{
    std::vector<double> ms;
    std::size_t notices = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        notices = plan().notices.size();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s fastest %7.3f ms   median %7.3f ms   (%zu notices)\n", what, ms.front(), ms[ms.size() / 2],
                notices);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const Part part = part200();
    const PlanInputs in{"40", "300", "60", "200", "2", "", "5"};
    SetupJob job{40, 300, 60, "S235JR", {}, {}};
    const SpringbackEstimate estimate = estimateSpringback(job, {}, {});
    std::printf("plan of %zu segments, %d runs\n", part.segments.size(), runs);
    time("geometric settings", runs, [&] { return computePlan(part, in); });
    time("learned settings (grade table)", runs,
         [&] { return computePlan(part, in, [&](const QString& r) { return learnedSetting(estimate, r, in); }); });
    Part distinct = part;
    for (std::size_t i = 1; i < distinct.segments.size(); i += 2)
        distinct.segments[i].radius += 0.37 * i;  // every arc a radius of its own: no setting asked twice
    time("learned, 100 different radii", runs,
         [&] { return computePlan(distinct, in, [&](const QString& r) { return learnedSetting(estimate, r, in); }); });
    return 0;
}
