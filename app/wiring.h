// Puts the program together: every part makes its windows known and connects
// its handlers to the main window, and the parts are tied to each other.
#pragma once

class App;

void installParts(App& app);
