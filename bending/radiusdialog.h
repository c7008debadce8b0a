// The bending-radius dialog, frmradius: the operator confirms a target radius
// and its OK writes the settings of the central roll into the main window.
#pragma once

class App;

// Makes the dialog known; every opening builds it afresh from its layout.
void defineRadiusDialog(App& app);

// "impostazione discesa rullo centrale": checks the base data, then opens the
// dialog with the current bending radius.
void openRadiusDialog(App& app);
