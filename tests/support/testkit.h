// Helpers for tests that drive the real windows the way the operator does:
// windows and controls are found by their names, buttons are clicked with the
// mouse and fields typed into with the keyboard, so focus events come in the
// toolkit's own order.
#pragma once

#include "shell/form.h"
#include "shell/shell.h"
#include "support/numberkit.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace testkit {

// The main window's name, and the bending-radius dialog's.
inline const QString kMain = QStringLiteral("Eingang");
inline const QString kRadiusDialog = QStringLiteral("frmradius");

// Before the application is made: on the offscreen platform, one screen of
// 1280 × 1024 pixels at 96 dpi, the operator's, instead of its 800 × 600.
void useOperatorScreen();

// A fresh working folder for the life of the object.
class WorkingFolder {
public:
    WorkingFolder() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~WorkingFolder() { QDir::setCurrent(previous_); }
    QString path(const QString& file) const { return dir_.filePath(file); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// A fresh program with its main window shown, as after start.
std::unique_ptr<Shell> startProgram();

// Lets windows closed by a handler be discarded.
void settle();

// The open top-level window with this name, shown or hidden; nullptr if none.
QWidget* window(const QString& name);
bool isOpen(const QString& name);
bool isShown(const QString& name);

// A control of an open window; the test fails if it is missing.
template <class T>
T* control(const QString& windowName, const QString& name)
{
    QWidget* w = window(windowName);
    if (!w) {
        qWarning("window %s is not open", qPrintable(windowName));
        return nullptr;
    }
    return w->findChild<T*>(name);
}
QLineEdit* field(const QString& windowName, const QString& name);
QLabel* label(const QString& windowName, const QString& name);
QPushButton* button(const QString& windowName, const QString& name);

QString text(const QString& windowName, const QString& name);
// Sets a field's text as a program would (the change event runs).
void setText(const QString& windowName, const QString& name, const QString& text);
// Chooses the entry of that text in a choice (QComboBox), as the operator would.
void choose(const QString& windowName, const QString& name, const QString& text);

// Clicks a button with the mouse, activating its window first.
void click(const QString& windowName, const QString& buttonName);
// Clicks into a field and types the text over what it held.
void type(const QString& windowName, const QString& fieldName, const QString& text);

// What the operator does on the main window: "impostazione discesa rullo
// centrale", the radius typed into its dialog and "OK"; a measured reading
// typed over the expected one and "rettifica rullo centrale".
void confirmRadius(const QString& radius);
void measure(const QString& reading);

// The main window's base data, as the set-up dialogs hand them over.
void fillBaseData(const QString& material, const QString& machine, const QString& rolls);
void chooseArcMeter(const QString& chord, const QString& thickness);

// A whole job through the windows (base data, a radius, a measured reading,
// a helix handed over), so that every result of the main window shows, and
// then every window the program can open that is not open yet. The set-up
// dialogs open their stores in the working folder.
void openEveryWindow(Shell& app);

// The program's own controls on an open window: every widget with a name,
// without Qt's inner parts and the windows the window owns.
QList<QWidget*> controlsOf(QWidget* window);

}  // namespace testkit
