// Main-window handlers of the bending calculations that other handlers run.
#pragma once

class Shell;

// Change of txtdz (a new setting, or the operator typing in it): the reading
// for the target radius, which also becomes the radius of the reading; the
// correction of the setting before is emptied.
void settingChanged(Shell& shell);
