// Pictures of the main window's buttons and the window icon.
#pragma once

#include "form.h"

#include <QIcon>

Art buttonArt(const char* button);
QIcon windowIconArt();
