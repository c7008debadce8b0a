#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class Shell;
class QObject;
class QWidget;
class RecordStore;

// Makes this part's windows known and connects its main-window handlers.
void installSetup(Shell& shell);

// What every first store dialog of the process would do (loads the database
// driver, builds each store dialog's layout and picture off screen, paints a
// first grid and the glyphs of its fonts), as tasks a dialog each, to run
// once the main window is on screen, so that the first one opens nearly as
// quick as the next. They touch no file of the working folder and show no
// window.
std::vector<std::function<void()>> recordStoreWarmUp();

// For a part that keeps the record stores in step with other stations (the
// workshop's sync), which writes their files from outside the dialogs (the
// stores' files themselves are in storage/storefile.h).
// The dialog of an open store and its store; nullptr when it is not open.
QWidget* storeDialog(Shell& shell, const QString& file);
RecordStore* openRecordStore(Shell& shell, const QString& file);
// Runs `shown` each time a store dialog is shown, with its store's file,
// for as long as `owner` exists.
void whenStoreDialogShown(QObject* owner, std::function<void(const QString& file, QWidget* dialog)> shown);
