// The picture of the main window's button "arco e taglio".
#pragma once

#include "shell/form.h"

Art arcButtonArt();
