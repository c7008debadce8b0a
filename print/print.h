#pragma once

class App;

// Makes this part's windows known and connects its main-window handlers.
void installPrint(App& app);
