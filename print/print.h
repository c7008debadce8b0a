#pragma once

#include "print/printpage.h"

class Shell;

// Makes this part's windows known and connects its main-window handlers.
// `notes` tells the printed page what other parts know of the job.
void installPrint(Shell& shell, PageNotesSource notes = {});
