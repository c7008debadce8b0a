// Puts the program together: every part makes its windows known and connects
// its handlers to the main window, and the parts are tied to each other.
#pragma once

#include <QString>
#include <optional>

class Shell;

void installParts(Shell& shell);

// Once the program has started: the files later starts name open in the
// bending plan's window, and so does the file this start names, if any.
void takeFiles(Shell& shell, const std::optional<QString>& startFile);

// What the program sets up once its QApplication exists and before its
// windows: the widgets' style, the windows' font family for Qt's own texts
// and those texts in the operator's language.
void setUpToolkit();
