/*
 * Learns from measured pieces how much curvature a bend gives back and turns that into the next
 * roll setting. estimateSpringback makes rows of a Gaussian model from the usable pieces and
 * certificates, fits it, drops outlying pieces one by one, and hands the finished fit to the
 * estimate. SpringbackEstimate::at reads value and spread from that fit at a given bend, and
 * suggestNextSetting searches over it for the bend that springs back to the target. Within a fit
 * the order matters: linearise needs the previous round's coefficients, solve needs the rows
 * linearise wrote, and worstOutlier and at need the factor and weights solve leaves. Inside the
 * fit, bends and springbacks are dimensionless: curvature of the middle fibre times the section's
 * size.
 */
#include "core/springbackmodel.h"

#include "core/correction.h"
#include "core/reading.h"
#include "core/steps.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

using namespace springbackModel;

namespace {

// A symmetric positive definite matrix, factorised once, for its solutions.
class Cholesky {
public:
    Cholesky() = default;
    // `a`: n × n, row by row. A matrix that is not quite positive definite
    // from rounding gets a little more on its diagonal.
    Cholesky(std::vector<double> a, int n) : n_(n), l_(std::move(a))
    {
        // The largest diagonal entry sets the scale of the jitter, so the correction stays
        // relative to the matrix's own units.
        double largest = 0;
        for (int i = 0; i < n_; ++i)
            largest = std::max(largest, l_[i * n_ + i]);
        // factorise overwrites l_ in place even when it fails halfway, so each retry has to start
        // from this copy.
        const std::vector<double> original = l_;
        double jitter = largest * 1e-12;
        // The factorisation sits first in the condition, so valid_ also reflects the attempt made
        // after the last jitter. The jitter grows tenfold from 1e-12 to 0.1 of the largest
        // diagonal entry.
        for (int attempt = 0; !(valid_ = factorise()) && attempt < 12; ++attempt, jitter *= 10) {
            l_ = original;
            for (int i = 0; i < n_; ++i)
                l_[i * n_ + i] += jitter;
        }
    }

    // Whether the matrix could be factorised (always, for a covariance of
    // finite values with a noise on its diagonal).
    bool valid() const { return valid_; }

    int size() const { return n_; }

    // Forward substitution with L, then backward with its transpose; `b` is taken by value because
    // it serves as the work array.
    std::vector<double> solve(std::vector<double> b) const
    {
        for (int i = 0; i < n_; ++i) {
            for (int k = 0; k < i; ++k)
                b[i] -= l_[i * n_ + k] * b[k];
            b[i] /= l_[i * n_ + i];
        }
        // The indices are swapped here (k, i instead of i, k) because this pass uses the transpose
        // of L, of which only the lower triangle is stored.
        for (int i = n_ - 1; i >= 0; --i) {
            for (int k = i + 1; k < n_; ++k)
                b[i] -= l_[k * n_ + i] * b[k];
            b[i] /= l_[i * n_ + i];
        }
        return b;
    }

    // The diagonal of the inverse.
    std::vector<double> inverseDiagonal() const
    {
        std::vector<double> d(n_);
        // Column j of the inverse is the solution for the unit vector j, of which just entry j is
        // kept. That is one full solve per row, so the cost grows with the cube of the size.
        for (int j = 0; j < n_; ++j) {
            std::vector<double> e(n_, 0.0);
            e[j] = 1;
            d[j] = solve(e)[j];
        }
        return d;
    }

private:
    // Turns l_ into its lower factor column by column. Entries above the diagonal keep the input's
    // values, and solve does not read them.
    bool factorise()
    {
        for (int j = 0; j < n_; ++j) {
            double d = l_[j * n_ + j];
            for (int k = 0; k < j; ++k)
                d -= l_[j * n_ + k] * l_[j * n_ + k];
            // Written as a negation so that a NaN fails here too instead of spreading through the
            // factor.
            if (!(d > 0))
                return false;
            l_[j * n_ + j] = std::sqrt(d);
            for (int i = j + 1; i < n_; ++i) {
                double s = l_[i * n_ + j];
                for (int k = 0; k < j; ++k)
                    s -= l_[i * n_ + k] * l_[j * n_ + k];
                l_[i * n_ + j] = s / l_[j * n_ + j];
            }
        }
        return true;
    }

    int n_ = 0;
    std::vector<double> l_;
    // True for the empty factor too: a matrix of size 0 factorises trivially, so a fit without
    // rows, resting on the priors alone, counts as fitted.
    bool valid_ = true;
};

// Lengths enter the keys as whole ten-thousandths, so that rounding noise does not split a group:
// 40 and 40.00004 both give 400000.
qint64 tenThousandths(double v) { return std::llround(v * 1e4); }

QString folded(const QString& text) { return text.trimmed().toCaseFolded(); }

// The grade a piece is compared by: the table grade, or its own text for a
// grade the table does not know; empty when nothing is known.
QString family(const QString& grade)
{
    if (const Grade* g = matchGrade(grade))
        return QString::fromLatin1(g->name);
    const QString text = folded(grade);
    // The question mark keeps a grade known just by its text apart from the names of the table.
    return text.isEmpty() ? QString() : QStringLiteral("?") + text;
}

}  // namespace

QString gradeFamily(const QString& grade) { return family(grade); }

namespace {

// Uses the grade's text, not its family: two spellings of one grade make two set-ups, which can
// still learn from each other through the family.
QString setupKey(const QString& station, double material, double span, double roll, const QString& grade)
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(station)
        .arg(tenThousandths(material))
        .arg(tenThousandths(span))
        .arg(tenThousandths(roll))
        .arg(folded(grade));
}

// The same station with another span or roll radius counts as another machine and gets its own
// departure coefficient.
QString machineKey(const QString& station, double span, double roll)
{
    return QStringLiteral("%1|%2|%3").arg(station).arg(tenThousandths(span)).arg(tenThousandths(roll));
}

// One piece as the fit sees it: bent to x (geometric curvature of the middle
// fibre times the size), springing back y (the same units).
struct PieceValues {
    double x = 0, y = 0;
    double gauge = 0;  // one gauge step in y
};

// Nothing for a piece without a setting, with a radius not above half its size, or with values
// that are not finite. The caller then skips it, and it takes no place in the window.
std::optional<PieceValues> valuesOf(const MeasuredPiece& p)
{
    if (!p.setting || !(p.material > 0))
        return std::nullopt;
    const std::optional<double> geometric = geometricRadius(*p.setting, p.roll, p.span);
    const double half = p.material / 2;
    if (!geometric || !(*geometric > half) || !(p.radiusReached > half) || !std::isfinite(p.radiusReached))
        return std::nullopt;
    PieceValues v;
    // For size 40, geometric radius 480 and reached radius 520, bent is 1/460 and left is 1/500.
    // That gives x = 0.0870 and y = 0.0070, a springback of 8 % of the bend.
    const double bent = 1 / (*geometric - half), left = 1 / (p.radiusReached - half);
    v.x = bent * p.material;
    v.y = (bent - left) * p.material;
    // Without a chord or a reading the gauge step stays 0, and the row's noise then has no gauge
    // part.
    if (p.chord && p.netReading > 0) {
        // gaugeResolution is of the outer fibre; the middle fibre's curvature
        // changes by that times (R / (R - M/2))².
        const double ratio = p.radiusReached / (p.radiusReached - half);
        v.gauge = gaugeResolution(p.material, *p.chord, p.netReading) * ratio * ratio * p.material;
    }
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.gauge))
        return std::nullopt;
    return v;
}

}  // namespace

// A row of the fit: a measured piece, or a lot's certificate.
struct FitRow {
    bool certificate = false;
    int setup = 0, lot = 0, machine = 0, shape = 0;
    double x = 0, y = 0, u = 0;  // piece: see PieceValues; u = ln x
    double psi = 0;              // the machine's departure, per unit of its coefficient
    double gauge = 0;            // variance of the reading, y²
    double age = 1;              // variance factor of the piece's age
    double amplitude = 0;        // of the residual at its radius
    double z = 0;                // the value fitted (linearised for a piece)
    double slope = 0;            // d springback / d log yield
    double noise = 0;            // variance of the row
    int own = -1;                // the index among the set-up's pieces given
    bool active = true;
};

// The model and its fitted state. Set-up 0 and machine 0 are the job's own, which `at` relies on
// when it predicts the next piece.
struct SpringbackFit {
    MaterialLaw law;  // the grade's, at the table's yield
    std::vector<SectionShape> shapes;
    int jobShape = 0;
    double material = 0, span = 0;
    int setups = 0, lots = 0, machines = 0, jobLot = 0;
    // Laid out in the order the index functions below assume: shape, grade, set-ups, lots,
    // machines.
    std::vector<double> prior;  // variance of each coefficient, mean 0
    std::vector<FitRow> rows;
    std::vector<double> beta;  // the coefficients' estimate
    // Entry i of alpha and row i of the factor belong to rows[used[i]], not to rows[i].
    std::vector<int> used;     // rows in the factorised matrix
    std::vector<double> alpha;
    Cholesky cholesky;

    // Coefficient 0 belongs to the shape and 1 to the grade, both common to the pieces; the groups
    // follow. With 2 set-ups and 3 lots, machineCoef(0) is 2 + 2 + 3 = 7.
    int setupCoef(int s) const { return 2 + s; }
    int lotCoef(int l) const { return 2 + setups + l; }
    int machineCoef(int m) const { return 2 + setups + lots + m; }
    int coefficients() const { return 2 + setups + lots + machines; }

    // The coefficients add up in logarithms, so they multiply the yield: a sum of 0.1 raises it by
    // a factor of 1.105. The machine's coefficient is missing on purpose, since it adds to the
    // springback directly instead of scaling the yield.
    double logYield(int setup, int lot) const
    {
        return beta[0] + beta[1] + beta[setupCoef(setup)] + beta[lotCoef(lot)];
    }
    // Springback times size at x for the log yield scale t; `slope`, when
    // given, its derivative by t.
    double springback(int shape, double x, double t, double* slope = nullptr) const
    {
        // A copy is scaled, because the stored law has to stay at the table's yield, which is
        // where t = 0 lies.
        MaterialLaw l = law;
        l.yieldStrain *= std::exp(t);
        return shapes[shape].springback(x, l, slope);
    }
    // Taken at the table's yield (t = 0), so it does not change from round to round and can be
    // computed once when a row is made.
    double amplitude(int shape, double x) const { return kResidual * std::abs(springback(shape, x, 0)); }

    // The coefficients a row depends on, with their factors.
    std::vector<std::pair<int, double>> design(const FitRow& r) const
    {
        // A certificate speaks of the material alone: its log yield is the grade's coefficient
        // plus the lot's. Leaving out shape, set-up and machine is what lets the fit tell a strong
        // lot from a set-up that bends differently.
        if (r.certificate)
            return {{1, 1.0}, {lotCoef(r.lot), 1.0}};
        return {{0, r.slope},
                {1, r.slope},
                {setupCoef(r.setup), r.slope},
                {lotCoef(r.lot), r.slope},
                {machineCoef(r.machine), r.psi}};
    }
    // The coefficients are independent beforehand, so just those that both rows share contribute.
    // Two pieces of different set-ups, lots and machines are still tied through shape and grade.
    double priorCovariance(const std::vector<std::pair<int, double>>& a,
                           const std::vector<std::pair<int, double>>& b) const
    {
        double sum = 0;
        for (const auto& [i, u] : a)
            for (const auto& [j, v] : b)
                if (i == j)
                    sum += u * v * prior[i];
        return sum;
    }
    // What the shape misses, shared by pieces of one set-up at nearby radii.
    static double residualCovariance(const FitRow& a, const FitRow& b)
    {
        if (a.certificate || b.certificate || a.setup != b.setup)
            return 0;
        // Distance is measured in ln x, so it counts ratios of bends. At equal bends the full
        // product remains; one kResidualLength apart it falls to e^-0.5, about 0.61 of it.
        const double d = (a.u - b.u) / kResidualLength;
        return a.amplitude * b.amplitude * std::exp(-d * d / 2);
    }

    // Replaces the curved law by its tangent at the present log yield, so that solve faces a
    // linear problem. It also refreshes the slopes and the noise, which depend on that yield.
    void linearise()
    {
        for (FitRow& r : rows) {
            if (r.certificate) {
                r.noise = kCertificateSpread * kCertificateSpread;
                continue;
            }
            const double t = logYield(r.setup, r.lot);
            const double value = springback(r.shape, r.x, t, &r.slope);
            // Adding slope · t back makes z the value that slope times the whole log yield must
            // explain. With y = 0.0070, value = 0.0060, slope = 0.005 and t = 0.1, z is 0.0015,
            // which a log yield of 0.3 would meet. The machine's part is linear already and stays
            // in z for its own coefficient.
            r.z = r.y - value + r.slope * t;
            const double piece = kPieceSpread * r.slope, floor = 0.2 * r.amplitude;
            // Piece scatter, gauge and an independent share of the residual add as variances. The
            // age multiplies the sum, so an older piece loses weight while its value stays as
            // measured.
            r.noise = (piece * piece + r.gauge + floor * floor) * r.age;
        }
    }

    // Solves in the space of rows, not of coefficients: the matrix is the covariance of the fitted
    // values, which has room for the residual that links nearby pieces. alpha holds the rows'
    // weights, and the coefficients follow from them.
    void solve()
    {
        used.clear();
        for (int i = 0; i < int(rows.size()); ++i)
            if (rows[i].active)
                used.push_back(i);
        const int n = int(used.size());
        std::vector<std::vector<std::pair<int, double>>> h(n);
        for (int i = 0; i < n; ++i)
            h[i] = design(rows[used[i]]);
        std::vector<double> c(size_t(n) * n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) {
                double v = priorCovariance(h[i], h[j]) + residualCovariance(rows[used[i]], rows[used[j]]);
                if (i == j)
                    v += rows[used[i]].noise;
                c[i * n + j] = c[j * n + i] = v;
            }
        cholesky = Cholesky(std::move(c), n);
        std::vector<double> z(n);
        for (int i = 0; i < n; ++i)
            z[i] = rows[used[i]].z;
        alpha = cholesky.solve(z);
        // A coefficient that no active row touches stays at its prior mean of 0.
        beta.assign(coefficients(), 0.0);
        for (int i = 0; i < n; ++i)
            for (const auto& [k, v] : h[i])
                beta[k] += prior[k] * v * alpha[i];
    }

    // Whether the last fit could be made.
    bool fitted() const { return cholesky.valid(); }

    // Repeats linearise and solve until the tangent point settles, at most 12 rounds.
    void fit()
    {
        // Starts again from the table's yield each time, so a fit after an outlier is dropped does
        // not depend on the fit that included it.
        beta.assign(coefficients(), 0.0);
        for (int iteration = 0; iteration < 12; ++iteration) {
            const std::vector<double> before = beta;
            linearise();
            solve();
            if (!fitted())
                return;
            double change = 0;
            for (size_t k = 0; k < beta.size(); ++k)
                change = std::max(change, std::abs(beta[k] - before[k]));
            // The rows stay linearised at the coefficients of the round before, by now less than
            // 1e-6 away.
            if (change < 1e-6)
                break;
        }
    }

    // The own piece farthest from the curve fitted to the others at its own
    // radius, when it is far enough to be left out; -1 when none is.
    int worstOutlier() const
    {
        // Counts the set-up's own active pieces; rows of other set-ups and certificates are
        // neither counted nor ever left out.
        int active = 0;
        for (const FitRow& r : rows)
            active += r.own >= 0 && r.active;
        if (active < kOutlierMinimum)
            return -1;
        // The inverse's diagonal gives the leave-one-out results without a new fit per piece: the
        // residual is alpha / inverse, and its variance is 1 / inverse.
        const std::vector<double> inverse = cholesky.inverseDiagonal();
        int worst = -1;
        double worstScore = 0;
        for (size_t i = 0; i < used.size(); ++i) {
            const FitRow& r = rows[used[i]];
            if (r.own < 0)
                continue;
            // Left out, the piece's value lies this far from what the rest predict.
            const double residual = alpha[i] / inverse[i];
            // The residual over its standard deviation. With alpha = 50 and inverse = 100 the
            // residual is 0.5, its deviation 0.1 and the score 5.
            const double score = std::abs(alpha[i]) / std::sqrt(inverse[i]);
            // r.gauge is the square of kGauge steps, so this recovers one step. For a piece
            // without a reading it is 0, and the score alone decides.
            const double step = std::sqrt(r.gauge) / kGauge;
            if (score > kOutlierSpread && std::abs(residual) > kOutlierResolution * step && score > worstScore) {
                worst = int(used[i]);
                worstScore = score;
            }
        }
        return worst;
    }

    // Predicts the next piece of the job at bend x: its mean, and a standard deviation that
    // includes that piece's own scatter.
    SpringbackAt at(double x) const
    {
        FitRow target;
        target.setup = 0;
        target.lot = jobLot;
        target.machine = 0;
        target.shape = jobShape;
        target.x = x;
        target.u = std::log(x);
        // Must match the expression in addPiece, or the machine's coefficient would mean something
        // else here. For span 400, size 40 and x = 0.05 it is -10 · 0.0025 = -0.025.
        target.psi = -(span / material) * x * x;
        target.amplitude = amplitude(jobShape, x);
        const double t = logYield(0, jobLot);
        // This call also fills target.slope, which design(target) and the scatter below need, so
        // it has to come first.
        double value = springback(jobShape, x, t, &target.slope) + target.psi * beta[machineCoef(0)];
        const auto h = design(target);

        // Starts from the uncertainty before any piece is seen; the rows then take away what they
        // explain. Without rows, this prior variance stands.
        double variance = priorCovariance(h, h) + target.amplitude * target.amplitude;
        const int n = int(used.size());
        std::vector<double> cross(n);
        for (int i = 0; i < n; ++i) {
            const FitRow& r = rows[used[i]];
            const double residual = residualCovariance(r, target);
            value += residual * alpha[i];
            cross[i] = priorCovariance(design(r), h) + residual;
        }
        if (n > 0) {
            const std::vector<double> solved = cholesky.solve(cross);
            for (int i = 0; i < n; ++i)
                variance -= cross[i] * solved[i];
        }
        const double piece = kPieceSpread * target.slope, floor = 0.2 * target.amplitude;
        // Rounding can push the explained part slightly past the prior, hence the clamp. The gauge
        // is not included; suggestNextSetting adds it for the chord in use.
        variance = std::max(variance, 0.0) + piece * piece + floor * floor;
        return {value, std::sqrt(variance)};
    }
};

SpringbackAt SpringbackEstimate::at(double x) const
{
    // A default result for an estimate without a fit, or for a bend that has no logarithm.
    return fit_ && x > 0 && std::isfinite(x) ? fit_->at(x) : SpringbackAt{};
}

double SpringbackEstimate::material() const { return fit_ ? fit_->material : 0; }

SpringbackEstimate estimateSpringback(const SetupJob& job, const std::vector<MeasuredPiece>& setupPieces,
                                      const std::vector<MeasuredPiece>& otherPieces)
{
    SpringbackEstimate e;
    e.grade = matchGrade(job.grade);
    e.ignored = job.fields.ignored;
    // Sized before the first return, so that the flags match the set-up's pieces even when nothing
    // can be estimated.
    e.used.assign(setupPieces.size(), false);
    e.outlier.assign(setupPieces.size(), false);
    if (!(job.material > 0) || !(job.span > 0) || !(job.roll >= 0))
        return e;

    auto fit = std::make_shared<SpringbackFit>();
    const Grade* grade = e.grade;
    // A grade outside the table gets general values: 300 / 200000 puts its yield strain at 0.0015.
    // The wider kUnknownGrade prior below lets the pieces move it.
    const double modulus = grade ? grade->modulus : 200000, yield = grade ? grade->yield : 300;
    fit->law = {yield / modulus, grade ? grade->plateau : 1, grade ? grade->hardening : 0.1};
    fit->material = job.material;
    fit->span = job.span;
    e.lotSpread = grade ? grade->lotSpread : 0.10;

    // Shapes, by section and wall over size.
    std::map<std::pair<int, qint64>, int> shapeIndex;
    // Shapes are shared by section and relative wall: a 2 mm wall on 40 and a 3 mm wall on 60 both
    // give 500. The key holds -1 where the wall is not usable.
    const auto shapeOf = [&](Section section, std::optional<double> wall, double size) {
        const std::optional<double> w = usableWall(section, wall, size);
        const std::pair<int, qint64> key{int(section), w ? std::llround(*w / size * 1e4) : -1};
        const auto found = shapeIndex.find(key);
        if (found != shapeIndex.end())
            return found->second;
        fit->shapes.emplace_back(section, w ? std::optional<double>(*w / size) : std::nullopt);
        return shapeIndex[key] = int(fit->shapes.size()) - 1;
    };
    // A hollow section counts as known only with a usable wall. An unknown shape gets a wider
    // prior instead of being refused.
    const auto shapeKnown = [](Section section, std::optional<double> wall, double size) {
        return section != Section::Unknown && section != Section::Profile
               && (!isHollow(section) || usableWall(section, wall, size));
    };
    fit->jobShape = shapeOf(job.fields.section, job.fields.wall, job.material);

    // Coefficient groups: set-ups, lots and machines, the job's first.
    QHash<QString, int> machines, lots;
    std::vector<double> setupVariance, lotVariance;
    const QString jobFamily = family(job.grade);
    const auto machineOf = [&](const QString& station, double span, double roll) {
        const QString key = machineKey(station, span, roll);
        // The size is read before the insertion, so indices run from 0 in order of first use.
        if (!machines.contains(key))
            machines.insert(key, int(machines.size()));
        return machines.value(key);
    };
    // The standard deviation of a value spread evenly over ± lotSpread: 0.10 gives about 0.058.
    const double lotSd = e.lotSpread / std::sqrt(3.0);
    const auto lotOf = [&](const QString& lot, double material, int setup) {
        // A blank lot becomes a lot of its set-up alone, so unnamed lots of different set-ups are
        // not taken for the same material. A named lot is shared across set-ups and machines of
        // the same grade and size.
        const QString key =
            folded(lot).isEmpty()
                ? QStringLiteral("#%1").arg(setup)
                : QStringLiteral("%1|%2|%3").arg(jobFamily).arg(tenThousandths(material)).arg(folded(lot));
        if (!lots.contains(key)) {
            lots.insert(key, int(lots.size()));
            lotVariance.push_back(lotSd * lotSd);
        }
        return lots.value(key);
    };
    // Without a known shape the extra variance is added to the set-up's own, so such a set-up says
    // less about the others.
    const auto addSetup = [&](bool known) {
        setupVariance.push_back(kSetupSpread * kSetupSpread + (known ? 0 : kUnknownShape * kUnknownShape));
        return int(setupVariance.size()) - 1;
    };
    // The job's machine, set-up and lot are registered before any piece so that they receive index
    // 0.
    machineOf(job.station, job.span, job.roll);
    addSetup(shapeKnown(job.fields.section, job.fields.wall, job.material));
    fit->jobLot = lotOf(job.fields.lot, job.material, 0);

    // Certificates: the job's for its lot, else the newest piece's of a lot.
    std::map<int, double> certificates;
    // Bounds for the certificates taken from pieces: with a table yield of 300, values from 150 to
    // 600 pass.
    const double rpLow = grade ? grade->yield / 2 : 50, rpHigh = grade ? grade->yield * 2 : 2000;
    // Entered before the pieces, so that the count check in addPiece keeps a piece from replacing
    // it.
    if (job.fields.rp02)
        certificates[fit->jobLot] = *job.fields.rp02;

    // `place` is the piece's rank by age among the usable ones of its set-up, and `own` its index
    // in setupPieces, or -1 for another set-up's piece.
    const auto addPiece = [&](const MeasuredPiece& p, const PieceValues& v, int setup, int place, Section section,
                              std::optional<double> wall, int own) {
        FitRow r;
        r.setup = setup;
        r.lot = lotOf(p.lot, p.material, setup);
        r.machine = machineOf(p.station, p.span, p.roll);
        r.shape = shapeOf(section, wall, p.material);
        r.x = v.x;
        r.y = v.y;
        r.u = std::log(v.x);
        r.psi = -(p.span / p.material) * v.x * v.x;
        r.gauge = (kGauge * v.gauge) * (kGauge * v.gauge);
        // A piece kHalfLife places back has its noise variance doubled, which halves its weight.
        r.age = std::pow(2.0, place / kHalfLife);
        r.amplitude = fit->amplitude(r.shape, v.x);
        r.own = own;
        fit->rows.push_back(r);
        if (p.rp02 && *p.rp02 >= rpLow && *p.rp02 <= rpHigh && !certificates.count(r.lot))
            certificates[r.lot] = *p.rp02;
    };

    // The set-up's own pieces: a piece recorded without a section or wall
    // is of the set-up's material all the same.
    const QString jobKey = setupKey(job.station, job.material, job.span, job.roll, job.grade);
    // `place` moves on for usable pieces only, so a skipped one neither fills the window nor ages
    // those after it.
    for (int i = 0, place = 0; i < int(setupPieces.size()) && place < kWindow; ++i) {
        const MeasuredPiece& p = setupPieces[i];
        const std::optional<PieceValues> v = valuesOf(p);
        if (!v || !(v->x > 0))
            continue;
        const bool described = p.section != Section::Unknown;
        // The section and the wall fall back separately: a piece with its own section but no
        // usable wall still borrows the job's wall.
        addPiece(p, *v, 0, place, described ? p.section : job.fields.section,
                 described && usableWall(p.section, p.wall, p.material) ? p.wall : job.fields.wall, i);
        e.used[i] = true;
        ++place;
    }

    // Other set-ups of the grade, of a section not known to differ: this
    // machine's first, then this station's other machines, then other
    // stations'; the most recently bent first within each.
    struct Group {
        int rank = 0, first = 0;
        std::vector<int> pieces;
    };
    QHash<QString, int> groupIndex;
    std::vector<Group> groups;
    // Without a known grade nothing says which other set-ups are of like material, so none are
    // used.
    if (!jobFamily.isEmpty()) {
        for (int i = 0; i < int(otherPieces.size()); ++i) {
            const MeasuredPiece& p = otherPieces[i];
            const QString key = setupKey(p.station, p.material, p.span, p.roll, p.grade);
            if (key == jobKey || family(p.grade) != jobFamily)
                continue;
            // Two known and different sections rule a piece out; an unknown one on either side
            // does not.
            if (job.fields.section != Section::Unknown && p.section != Section::Unknown
                && p.section != job.fields.section)
                continue;
            if (!groupIndex.contains(key)) {
                Group g;
                const bool station = p.station == job.station;
                const bool machine =
                    station && machineKey(p.station, p.span, p.roll) == machineKey(job.station, job.span, job.roll);
                g.rank = machine ? 0 : station ? 1 : 2;
                g.first = i;
                groupIndex.insert(key, int(groups.size()));
                groups.push_back(g);
            }
            groups[groupIndex.value(key)].pieces.push_back(i);
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return std::tie(a.rank, a.first) < std::tie(b.rank, b.first);
    });
    for (const Group& g : groups) {
        if (e.otherSetups == kOtherSetups)
            break;
        int setup = -1, place = 0;
        for (int index : g.pieces) {
            if (place == kOtherPieces)
                break;
            const MeasuredPiece& p = otherPieces[index];
            const std::optional<PieceValues> v = valuesOf(p);
            if (!v || !(v->x > 0))
                continue;
            // The set-up is created at its first usable piece, so a group without one leaves no
            // idle coefficient and does not count towards kOtherSetups.
            if (setup < 0)
                setup = addSetup(shapeKnown(p.section, p.wall, p.material));
            addPiece(p, *v, setup, place, p.section, p.wall, -1);
            ++place;
            ++e.othersUsed;
        }
        e.otherSetups += setup >= 0;
    }

    for (const auto& [lot, rp02] : certificates) {
        FitRow r;
        r.certificate = true;
        r.lot = lot;
        // The certificate as a log ratio to the yield the law starts from: 330 against 300 gives
        // ln 1.1 = 0.095.
        r.z = std::log(rp02 / yield);
        fit->rows.push_back(r);
    }
    if (certificates.count(fit->jobLot))
        e.lotRp02 = certificates[fit->jobLot];

    // The group sizes are final only now that the rows exist. The coefficient indices depend on
    // them, so the prior and the fit have to come after.
    fit->setups = int(setupVariance.size());
    fit->lots = int(lotVariance.size());
    fit->machines = int(machines.size());
    const double shapeSd = shapeKnown(job.fields.section, job.fields.wall, job.material) ? kShapeSpread : kUnknownShape;
    const double gradeSd = grade ? kGradeSpread : kUnknownGrade;
    fit->prior = {shapeSd * shapeSd, gradeSd * gradeSd};
    fit->prior.insert(fit->prior.end(), setupVariance.begin(), setupVariance.end());
    fit->prior.insert(fit->prior.end(), lotVariance.begin(), lotVariance.end());
    fit->prior.insert(fit->prior.end(), size_t(fit->machines), kDeparture * kDeparture);

    fit->fit();
    // Outliers one at a time, the farthest first, each fit again without it.
    for (int left = 0; left < 5 && fit->fitted(); ++left) {
        const int worst = fit->worstOutlier();
        if (worst < 0)
            break;
        // The row stays in place, just inactive, so the indices of the other rows still hold.
        fit->rows[worst].active = false;
        e.outlier[fit->rows[worst].own] = true;
        e.used[fit->rows[worst].own] = false;
        fit->fit();
    }

    for (const FitRow& r : fit->rows)
        if (r.own >= 0 && r.active) {
            ++e.ownUsed;
            e.ownOfLot += r.lot == fit->jobLot;
        }
    // The set-up has pieces in the fit, but none of the lot in use.
    e.newLot = e.ownUsed > 0 && e.ownOfLot == 0;
    e.lotGiven = !job.fields.lot.trimmed().isEmpty();
    if (!fit->fitted())
        return e;
    // The nearest evidence names the source: own pieces first, even if others helped, then other
    // set-ups, then the table alone.
    if (e.ownUsed > 0)
        e.source = EstimateSource::OwnPieces;
    else if (e.othersUsed > 0)
        e.source = EstimateSource::OtherSetups;
    else if (grade)
        e.source = EstimateSource::GradeTable;
    if (e.valid())
        e.fit_ = std::move(fit);
    return e;
}

QStringList SpringbackEstimate::describe() const
{
    QStringList lines;
    const QString gradeName = grade ? QString::fromLatin1(grade->name) : QString();
    switch (source) {
    case EstimateSource::None:
        lines << QStringLiteral("Nessun pezzo misurato per questo attrezzaggio: vale l'impostazione geometrica.");
        break;
    case EstimateSource::OwnPieces:
        lines << (othersUsed > 0 ? QStringLiteral("Stima da %1 pezzi di questo attrezzaggio e %2 di altri attrezzaggi.")
                                       .arg(ownUsed)
                                       .arg(othersUsed)
                  : ownUsed == 1 ? QStringLiteral("Stima da 1 pezzo di questo attrezzaggio.")
                                 : QStringLiteral("Stima da %1 pezzi di questo attrezzaggio.").arg(ownUsed));
        // Inserted before the closing full stop, as in "Stima da 5 pezzi di questo attrezzaggio, 2
        // del lotto in uso."
        if (ownOfLot > 0 && ownOfLot < ownUsed)
            lines.last().insert(lines.last().size() - 1, QStringLiteral(", %1 del lotto in uso").arg(ownOfLot));
        break;
    case EstimateSource::OtherSetups:
        lines << (othersUsed == 1
                      ? QStringLiteral("Nessun pezzo di questo attrezzaggio: stima da 1 pezzo di altri attrezzaggi.")
                      : QStringLiteral("Nessun pezzo di questo attrezzaggio: stima da %1 pezzi di altri attrezzaggi.")
                            .arg(othersUsed));
        break;
    case EstimateSource::GradeTable:
        lines << QStringLiteral("Nessun pezzo di questo attrezzaggio: stima teorica dalla qualità %1.").arg(gradeName);
        break;
    }
    if (grade && source != EstimateSource::GradeTable)
        lines << QStringLiteral("Qualità %1 dalla tabella.").arg(gradeName);
    // A certificate takes the place of the new-lot warning, since it already tells the lot's
    // yield.
    if (valid() && lotRp02)
        lines << QStringLiteral("Stima riportata all'Rp0,2 del lotto, %1 N/mm².").arg(showNumber(Real(*lotRp02)));
    else if (newLot)
        lines << (lotGiven
                      ? QStringLiteral("Lotto nuovo senza Rp0,2: banda allargata della differenza tra lotti (± %1 %).")
                      : QStringLiteral("Lotto non indicato: banda allargata della differenza tra lotti (± %1 %)."))
                     .arg(showNumber(Real(std::round(lotSpread * 100))));
    const int outliers = int(std::count(outlier.begin(), outlier.end(), true));
    if (outliers == 1)
        lines << QStringLiteral("1 pezzo lontano dalla curva al suo raggio non è usato.");
    else if (outliers > 1)
        lines << QStringLiteral("%1 pezzi lontani dalla curva al loro raggio non sono usati.").arg(outliers);
    lines << ignored;
    return lines;
}

// Finds the bend by search, rounds it to a setting, then predicts afresh from that rounded
// setting. The early returns leave `valid` false.
SuggestedSetting suggestNextSetting(const SpringbackEstimate& estimate, const SuggestionTexts& texts)
{
    SuggestedSetting s;
    if (!estimate.valid())
        return s;
    Steps step;
    double target = 0, roll = 0, span = 0;
    if (!step([&] {
            target = readNumber(texts.target).value();
            roll = readNumber(texts.roll).value();
            span = readNumber(texts.span).value();
        }))
        return s;
    const double size = estimate.material(), half = size / 2;
    if (!(target > size))
        return s;

    // The geometric curvature (middle fibre) whose piece springs back to the
    // target's: bracketed, then halved.
    const double wanted = 1 / (target - half);
    // The tightest bend tried: its radius stays at or above both span / 2 - roll and 0.6 of the
    // size. Span 400, roll 60 and size 40 give max(140, 24) - 20, so 1/120.
    const double deepest = 1 / (std::max(span / 2 - roll, 0.6 * size) - half);
    // The curvature kept after springback, less the one wanted: negative means the piece would
    // come out too open.
    const auto left = [&](double bent) { return bent - estimate.at(bent * size).value / size - wanted; };
    double low = wanted, high = wanted;
    // With a positive springback, bending to the target itself falls short and the search
    // tightens. Otherwise it opens; if the target is met exactly, low and high stay equal.
    if (left(wanted) < 0) {
        while (left(high) < 0) {
            // Even the tightest bend springs back too far, so there is no setting to suggest.
            if (high >= deepest)
                return s;
            low = high;
            high = std::min(high * 1.25, deepest);
        }
    } else {
        while (left(low) > 0) {
            if (low < wanted / 100)
                return s;
            high = low;
            low /= 1.25;
        }
    }
    for (int i = 0; i < 60; ++i) {
        // The geometric mean halves the ratio's logarithm, so the precision is relative whatever
        // the size of the curvature.
        const double middle = std::sqrt(low * high);
        (left(middle) < 0 ? low : high) = middle;
    }
    const double bent = std::sqrt(low * high);
    // Back from the middle fibre to the radii the infeed works with. Target 520, size 40 and bent
    // = 1/460 give a geometric radius of 480 and a springback of 1/480 - 1/520 = 0.00016.
    const double springback = 1 / (1 / bent + half) - 1 / target;

    const std::optional<Fixed4> setting = settingWithSpringback(target, springback, texts.roll, texts.span);
    if (!setting)
        return s;
    // The setting has been rounded to one decimal, so the radius to expect is worked out from it
    // and not from the exact bend found above.
    const std::optional<double> geometric = geometricRadius(setting->toDouble(), roll, span);
    if (!geometric || !(*geometric > half))
        return s;
    const double x = size / (*geometric - half);
    const SpringbackAt back = estimate.at(x);
    const double reached = (x - back.value) / size;
    // At zero or below, the piece would spring back straight and have no radius.
    if (!(reached > 0))
        return s;
    s.setting = *setting;
    s.springback = springback;
    s.expected = 1 / reached + half;

    // The band of what the next piece's reading will say.
    double spread = back.spread / size;
    double chord = 0, net = 0;
    const bool gauge = step([&] { chord = readNumber(texts.chord).value(); });
    // The arc's height over the chord at the radius less the size, capped at a half circle. Radius
    // 520, size 40 and chord 200 give 480 - √(480² - 100²) = 10.53.
    const auto sagitta = [&](double radius) {
        const double g = radius - size;
        return g > chord / 2 ? g - std::sqrt(g * g - chord * chord / 4) : chord / 2;
    };
    if (gauge && (net = sagitta(s.expected)) > 0) {
        const double resolution = gaugeResolution(size, chord, net) * std::pow(s.expected / (s.expected - half), 2);
        // The gauge's error is independent of the piece's scatter, so the two add as squares.
        spread = std::sqrt(spread * spread + std::pow(kGauge * resolution, 2));
    }
    // More curvature means a smaller radius, so the upper edge of the curvature band gives the low
    // radius.
    s.expectedLow = 1 / (reached + kBand * spread) + half;
    s.expectedHigh =
        reached > kBand * spread ? 1 / (reached - kBand * spread) + half : std::numeric_limits<double>::infinity();
    s.valid = true;

    // The reading on a piece of the expected radius as txtatteso shows it.
    const Real shown = roundEven(Real(s.expected), 1);
    const ExpectedReading reading =
        computeExpectedReading({showNumber(shown), texts.material, texts.chord, texts.thickness});
    if (reading.complete && gauge) {
        const double middle = sagitta(shown.value());
        // An open band reaches a straight piece, whose height over the chord is 0.
        const double open = std::isfinite(s.expectedHigh) ? sagitta(s.expectedHigh) : 0;
        // The reading does not change evenly with the radius, so the wider side is used for both.
        const double width = std::max(sagitta(s.expectedLow) - middle, middle - open);
        s.reading = reading.e;
        // Rounded up to the gauge's 0.01 and never below one step: 0.123 becomes 0.13. The 1e-9
        // keeps an exact 0.03 from rising to 0.04 through rounding noise.
        s.readingBand = Real(std::max(0.01, std::ceil(width * 100 - 1e-9) / 100));
        s.readingValid = true;
    }
    return s;
}

QString showReadingBand(const SuggestedSetting& suggestion)
{
    if (!suggestion.readingValid)
        return {};
    return showNumber(suggestion.reading) + QStringLiteral(" ± ") + showNumber(suggestion.readingBand);
}

// Keeps in the set-up the pieces that name no station and moves the rest to the front of the
// others. Order is preserved within each part, which matters because estimateSpringback reads age
// from position.
void partByStation(std::vector<MeasuredPiece>& setupPieces, std::vector<MeasuredPiece>& otherPieces)
{
    std::vector<MeasuredPiece> own, elsewhere;
    for (MeasuredPiece& p : setupPieces)
        (p.station.isEmpty() ? own : elsewhere).push_back(std::move(p));
    setupPieces = std::move(own);
    elsewhere.insert(elsewhere.end(), std::make_move_iterator(otherPieces.begin()),
                     std::make_move_iterator(otherPieces.end()));
    otherPieces = std::move(elsewhere);
}
