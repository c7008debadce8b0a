// The journal window, frmpezzi: the measured pieces of the main window's
// set-up or of all, newest first; a wrong piece can be deleted, the list
// exported for a spreadsheet, and the readable pieces of a damaged journal
// saved into a new one. The list comes from the journal's worker; until it
// has come, the window keeps what it showed, and a list that could not be
// read whole is not shown at all.
#pragma once

#include <QString>
#include <functional>

class Shell;
class QWidget;

// Makes the window known; every opening builds it afresh.
void definePiecesWindow(Shell& shell);

// "elenco pezzi": opens the window, or brings it to the front.
void openPiecesWindow(Shell& shell);

// The main window's set-up changed: an open window listing one set-up
// lists the new one.
void followSetup(Shell& shell);

// Asks the operator where to export the list, proposing `proposed` (a file
// in the folder last used, or in the documents folder the first time);
// empty when the operator cancels. Tests put a chooser of their own.
using ExportFileChooser = std::function<QString(QWidget* parent, const QString& proposed)>;
void setExportFileChooser(ExportFileChooser chooser);
