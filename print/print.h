#pragma once

#include "print/printpage.h"

class App;

// Makes this part's windows known and connects its main-window handlers.
// `notes` tells the printed page what other parts know of the job.
void installPrint(App& app, PageNotesSource notes = {});
