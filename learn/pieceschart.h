// The chart `graficopezzi` of the journal window: the pieces of a set-up as
// points of springback over the radius reached, the curve the springback
// estimate learnt from them and its band. It is drawn with QPainter like the
// main window's drawing; the worker reads the pieces and makes the estimate,
// so the window never waits for it.
#pragma once

#include "core/springbackchart.h"
#include "journal/journal.h"
#include "journal/journalservice.h"

#include <QColor>
#include <QObject>
#include <QRectF>
#include <optional>

class Shell;
class Form;
class QPainter;

// The chart of a set-up as the worker reads it in one read of the journal:
// the set-up's newest kChartPieces pieces of this station, with the
// estimate the list and the panel make (`analyseSetup`: the set-up's own
// pieces and those of other set-ups of the grade). A chart that could not
// be read whole has only its fault.
constexpr int kChartPieces = 200;
struct ChartReading {
    JournalFault fault;
    SetupKey setup;
    QString grade;  // as the newest piece has it typed
    SpringbackChart chart;
};
ChartReading readSpringbackChart(Journal& journal, const SetupKey& setup);

// Every colour the chart uses; in high contrast the lines, marks and texts
// stand out from the background as the windows' texts do.
struct ChartColours {
    QColor background;
    QColor text;      // labels, axes, the newest pieces' rings
    QColor grid;      // the lines of the labelled values
    QColor used;      // pieces the curve rests on
    QColor excluded;  // pieces left out
    QColor unused;    // pieces too old to count
    QColor curve;
    QColor band;  // filled
};
ChartColours chartColours();

// The rectangle of the axes within the chart's rectangle, and where a value
// pair lies in it.
QRectF chartPlotArea(const QRectF& rect);
QPointF chartPlace(const SpringbackChart& chart, const QRectF& plot, double radius, double percent);

// Paints the chart into `rect` under its title; a text in place of the
// chart when `message` is not empty or the chart has no points.
void paintSpringbackChart(QPainter& p, const QRectF& rect, const SpringbackChart& chart, const QString& title,
                          const QString& message);

// What the chart says to a screen reader: how many pieces, how they count.
QString describeChart(const SpringbackChart& chart);

// The chart on the journal window (its picture `graficopezzi`): show() asks
// the worker for a set-up's chart, and the picture is painted anew when it
// comes; until then it keeps what it showed.
class PiecesChart : public QObject {
public:
    PiecesChart(Shell& shell, Form& window);
    // The chart of a set-up: the main window's, or (`ofChosenPiece`) that of
    // the piece chosen in the list of all pieces. Nothing: the main
    // window's set-up cannot be read.
    void show(const std::optional<SetupKey>& setup, bool ofChosenPiece = false);
    // The same, unless that chart is the one shown or asked for already (the
    // operator moving within one set-up's pieces in the list of all).
    void follow(const std::optional<SetupKey>& setup, bool ofChosenPiece);
    const SpringbackChart& chart() const { return chart_; }
    QString message() const { return message_; }

private:
    void showReading(int generation, const ChartReading& reading);
    void showMessage(const QString& text);

    Shell& shell_;
    Form& window_;
    SpringbackChart chart_;
    QString about_;  // what the layout says of the picture
    QString title_, message_;
    int generation_ = 0;
    bool ofChosenPiece_ = false;
    std::optional<SetupKey> asked_;  // the set-up of the last show()
    JournalService::Channel channel_;
};
