// Puts the program together: every part makes its windows known and connects
// its handlers to the main window, and the parts are tied to each other.
#pragma once

class Shell;

void installParts(Shell& shell);

// What the program sets up once its QApplication exists and before its
// windows: the widgets' style, the windows' font family for Qt's own texts
// and those texts in the operator's language.
void setUpToolkit();
