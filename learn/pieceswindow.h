// The journal window, frmpezzi: the measured pieces of the main window's
// set-up or of all, newest first; a wrong piece can be deleted, and the list
// exported for a spreadsheet.
#pragma once

class App;

// Makes the window known; every opening builds it afresh.
void definePiecesWindow(App& app);

// "elenco pezzi": opens the window, or brings it to the front.
void openPiecesWindow(App& app);

// The main window's set-up changed: an open window listing one set-up
// lists the new one.
void followSetup(App& app);
