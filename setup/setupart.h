// The pictures of the set-up dialogs: black line drawings on white that show
// which dimension the dialog asks for.
#pragma once

#include "shell/form.h"

Art machineRollsArt();  // the centre distance of the two lower rolls
Art rollSectionArt();   // the inner radius of a roll
Art arcMeterArt();      // the chord and the thickness of the arc meter
