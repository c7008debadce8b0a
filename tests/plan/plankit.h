// What the tests of the bending plan's window do as the operator does: the
// window opened by "piano", a part typed segment by segment through its
// grid, cells typed and confirmed with Enter, and what the grid, the
// notices and the fields show.
#pragma once

#include "plan/segmenttable.h"
#include "support/testkit.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QRegularExpression>
#include <QTableView>

namespace plankit {

using testkit::kMain;
const QString kPlan = QStringLiteral("frmpiano");

// The grid's columns.
constexpr int Number = SegmentTable::Number, TypeColumn = SegmentTable::Kind, Length = SegmentTable::Length,
              Radius = SegmentTable::Radius, Angle = SegmentTable::Angle, ArcLength = SegmentTable::ArcLength,
              Chord = SegmentTable::Chord, Rise = SegmentTable::Rise, TurnColumn = SegmentTable::TurnColumn,
              Bending = SegmentTable::Bending, TurnOver = SegmentTable::TurnOver, Setting = SegmentTable::Setting,
              Source = SegmentTable::Source, Expected = SegmentTable::Expected, StartMark = SegmentTable::StartMark,
              EndMark = SegmentTable::EndMark, Reading = SegmentTable::Reading;

inline QTableView* grid() { return testkit::control<QTableView>(kPlan, QStringLiteral("gridsegmenti")); }
inline int rows() { return grid() ? grid()->model()->rowCount() : -1; }
inline QString cell(int row, int column) { return grid()->model()->index(row, column).data().toString(); }
inline QStringList column(int c)
{
    QStringList all;
    for (int r = 0; r < rows(); ++r)
        all << cell(r, c);
    return all;
}
inline QStringList notices()
{
    QListWidget* list = testkit::control<QListWidget>(kPlan, QStringLiteral("lstavvisi"));
    QStringList lines;
    for (int i = 0; list && i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}
inline bool noticeSays(const QString& part)
{
    for (const QString& line : notices())
        if (line.contains(part))
            return true;
    return false;
}

inline void activate(QWidget* w)
{
    w->window()->activateWindow();
    (void)QTest::qWaitForWindowActive(w->window(), 1000);
}

// "piano" on the main window.
inline void openPlan()
{
    testkit::click(kMain, QStringLiteral("piano"));
    if (QWidget* w = testkit::window(kPlan))
        (void)QTest::qWaitForWindowActive(w, 1000);
}

// The editor open in the grid, if any.
inline QWidget* editor()
{
    for (QWidget* w : grid()->findChildren<QWidget*>())
        if ((w->objectName() == QLatin1String("cella") || w->objectName() == QLatin1String("sceltacella"))
            && w->isVisible())
            return w;
    return nullptr;
}

// A cell chosen and F2 pressed, as the operator starts to type in it; the
// field already open on the cell ("aggiungi tratto" opens one) as it is.
inline QWidget* startEditing(int row, int column)
{
    QTableView* g = grid();
    if (QWidget* open = editor(); open && g->currentIndex() == g->model()->index(row, column))
        return open;
    activate(g);
    g->setFocus(Qt::MouseFocusReason);
    g->setCurrentIndex(g->model()->index(row, column));
    QTest::keyClick(g, Qt::Key_F2);
    return editor();
}

// Lets the grid take what Enter confirmed: the view commits it once the key
// has been handled.
inline void confirmed()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Types a text over a cell's and presses Enter; false when no editor opened.
inline bool typeCell(int row, int column, const QString& text, bool enter = true)
{
    auto* field = qobject_cast<QLineEdit*>(startEditing(row, column));
    if (!field)
        return false;
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    if (enter) {
        QTest::keyClick(field, Qt::Key_Return);
        confirmed();
    }
    return true;
}

// Chooses a kind or a turn in its cell's list and confirms it.
inline bool chooseCell(int row, int column, const QString& text)
{
    auto* choice = qobject_cast<QComboBox*>(startEditing(row, column));
    if (!choice || choice->findText(text) < 0)
        return false;
    choice->setCurrentIndex(choice->findText(text));
    QTest::keyClick(choice, Qt::Key_Return);
    confirmed();
    return true;
}

// Types a part, a segment at a time after the last, as the operator does
// with "aggiungi tratto": "S400" a straight of 400, "A600L90" an arc of
// radius 600 turning left by 90°, "A600R700s" one turning right with an arc
// length of 700 (c: chord, f: rise). False when a step could not be done.
inline bool typePart(const QString& part)
{
    static const QRegularExpression straight(QStringLiteral("^S([0-9.]+)$"));
    static const QRegularExpression arc(QStringLiteral("^A([0-9.]+)([LR])([0-9.]+)([scf]?)$"));
    const auto number = [](const QString& text) { return showNumber(Real(text.toDouble())); };
    for (const QString& token : part.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QTableView* g = grid();
        g->setCurrentIndex(g->model()->index(rows() - 1, TypeColumn));
        testkit::click(kPlan, QStringLiteral("aggiungi"));
        const int row = rows() - 1;
        if (const auto s = straight.match(token); s.hasMatch()) {
            if (cell(row, TypeColumn) != QLatin1String("diritto")
                && !chooseCell(row, TypeColumn, QStringLiteral("diritto")))
                return false;
            if (!typeCell(row, Length, number(s.captured(1))))
                return false;
        } else if (const auto a = arc.match(token); a.hasMatch()) {
            if (cell(row, TypeColumn) != QLatin1String("arco") && !chooseCell(row, TypeColumn, QStringLiteral("arco")))
                return false;
            const int given = a.captured(4) == QLatin1String("s")   ? ArcLength
                              : a.captured(4) == QLatin1String("c") ? Chord
                              : a.captured(4) == QLatin1String("f") ? Rise
                                                                    : Angle;
            if (!typeCell(row, Radius, number(a.captured(1))) || !typeCell(row, given, number(a.captured(3)))
                || !chooseCell(row, TurnColumn,
                               a.captured(2) == QLatin1String("L") ? QStringLiteral("sinistra")
                                                                   : QStringLiteral("destra")))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace plankit
