// The four explanatory pictures of the helix window, as line drawings.
#pragma once

#include "shell/form.h"

// The drawing of Picture1 to Picture4; an empty Art for any other name.
Art helixArt(const char* picture);
