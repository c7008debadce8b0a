// The plan's window, frmpiano ("piano di curvatura").
#pragma once

#include "core/bendplan.h"
#include "core/springbackmodel.h"
#include "dxf/dxfimport.h"
#include "plan/plan.h"
#include "shell/form.h"

#include <QJsonObject>
#include <optional>
#include <vector>

class Aside;
class SegmentTable;
class Shell;

class PlanWindow : public Form {
    Q_OBJECT
public:
    PlanWindow(Shell& shell, const PlanLinks& links);
    ~PlanWindow() override;

    // Opens a plan file (.piano) or imports a DXF drawing (any other name).
    void openFile(const QString& path);

    // The part and the plan shown.
    const Part& part() const;
    const BendPlan& plan() const { return plan_; }

private:
    PlanInputs inputs() const;
    void askEstimate();
    void recompute();
    void showResults();
    void showNotices();
    void showDrawing();
    void tell(const QStringList& notes);  // what the last file, import or print did
    void noticeChosen(int line);          // a line of lstavvisi: its segment chosen in the grid

    // The part from a file or a drawing, replacing the one shown.
    struct Loaded {
        Part part;
        QString origin;  // as the window names it
        std::optional<double> ends, trim;
        QJsonObject kept;
        QStringList notes;
    };
    void showLoaded(const Loaded& loaded);

    void addSegment();     // "aggiungi tratto"
    void deleteSegment();  // "elimina tratto"
    void invert();         // "inverti verso"
    void importDrawing();  // "importa DXF"
    void openMenu();       // "apri piano"
    void chooseAndOpen();
    void openPlan(const QString& path);
    void save();   // "salva piano"
    void print();  // "stampa piano"
    void conventionChosen();
    void readDrawing(const QString& path, std::optional<dxf::Unit> unit);
    void drawingRead(const QString& path, const dxf::Import& result);

    QString readingRefusal(int row, const QString& text) const;
    void takeReading(int row, const QString& text);
    void remember(const QString& path);  // among the last plans, and its folder

    Shell& shell_;
    PlanLinks links_;
    SegmentTable* table_ = nullptr;
    Aside* aside_ = nullptr;
    BendPlan plan_;
    BendPlan shape_;  // the plan the drawing is drawn from
    std::optional<SpringbackEstimate> estimate_;
    QString estimateFor_;          // the set-up the estimate was asked for
    QString origin_;               // the file or drawing of the part
    QJsonObject kept_;             // fields of the plan file this program does not know
    QString refusal_;              // the reason of the last cell refused, until the next edit
    QStringList told_;             // what the last file, import or print did
    std::vector<int> noticeRows_;  // the segment of each line of lstavvisi; -1 for none
};
