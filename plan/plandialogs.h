// The questions the plan's window asks the operator in dialogs of their own:
// a file to open or to save to, the unit of a drawing that does not say its
// own, and which of a drawing's paths is the part. All in Italian; tests put
// answers of their own.
#pragma once

#include "dxf/dxfimport.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

struct PlanDialogs {
    // A file: to open (`save` false) or to save to; `proposed` is the file
    // or folder proposed. Empty when the operator cancels.
    std::function<QString(QWidget* parent, const QString& title, const QString& filter, const QString& proposed,
                          bool save)>
        file;
    // The unit to read a drawing in, millimetres proposed; nothing when the
    // operator cancels.
    std::function<std::optional<dxf::Unit>(QWidget* parent, const QString& question)> unit;
    // The path that is the part, from their descriptions, longest first; -1
    // when the operator cancels.
    std::function<int(QWidget* parent, const QStringList& paths)> path;
};

// The dialogs in use: the program's own, or a test's.
const PlanDialogs& planDialogs();

// Puts a test's answers; each question left empty keeps the program's dialog.
void setPlanDialogs(const PlanDialogs& dialogs);
