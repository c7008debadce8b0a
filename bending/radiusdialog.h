// The bending-radius dialog, frmradius: the operator confirms a target radius
// and its OK writes the settings of the central roll into the main window.
#pragma once

#include <QString>

class Shell;

// Makes the dialog known; every opening builds it afresh from its layout.
void defineRadiusDialog(Shell& shell);

// "impostazione discesa rullo centrale": checks the base data, then opens the
// dialog with the current bending radius.
void openRadiusDialog(Shell& shell);

// The helix hand-over: opens the dialog with the bending radius the helix
// window wrote into txtradius, locked, and shows beside it the helix radius
// it was computed for.
void openRadiusDialogForHelix(Shell& shell, const QString& helixRadius);
